import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FRAME_WAIT_MS, after_next_frame, use_value_after_frame } from './after_next_frame';

// The frames the page would draw, handed out by the test.
let frames: FrameRequestCallback[] = [];

function set_visibility(state: DocumentVisibilityState) {
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
}

// Whether the wait has ended once the timers due by now have run.
async function ended(wait: Promise<void>): Promise<boolean> {
  let done = false;
  void wait.then(() => (done = true));
  await vi.advanceTimersByTimeAsync(0);
  return done;
}

// Every test's frames are handed out by the test, and its timers run when it says.
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  frames = [];
  vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
  set_visibility('visible');
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  set_visibility('visible');
});

describe('after_next_frame', () => {
  it('ends after the next frame of a window that draws', async () => {
    const wait = after_next_frame();
    expect(await ended(wait)).toBe(false);
    frames.shift()?.(0);
    expect(await ended(wait)).toBe(true);
  });

  it('ends at once in a hidden window, which draws no frames', async () => {
    set_visibility('hidden');
    const wait = after_next_frame();
    expect(frames).toHaveLength(0);
    expect(await ended(wait)).toBe(true);
  });

  it('ends without a frame when none comes in its time, and a late frame changes nothing', async () => {
    const wait = after_next_frame();
    await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS / 2);
    expect(await ended(wait)).toBe(false);
    await vi.advanceTimersByTimeAsync(FRAME_WAIT_MS);
    expect(await ended(wait)).toBe(true);
    frames.shift()?.(0);
    expect(await ended(wait)).toBe(true);
  });
});

describe('use_value_after_frame', () => {
  // Draws the frames asked for so far, then runs the timers due by now.
  async function draw(): Promise<void> {
    await act(async () => {
      for (const frame of frames.splice(0)) frame(0);
      await vi.advanceTimersByTimeAsync(0);
    });
  }

  it('gives the first value at once and a later one only after the frame after next', async () => {
    const { result, rerender } = renderHook(({ value }) => use_value_after_frame(value), {
      initialProps: { value: 'settings' },
    });
    expect(result.current).toBe('settings');
    rerender({ value: 'reports' });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(result.current).toBe('settings');
    await draw();
    expect(result.current).toBe('settings');
    await draw();
    expect(result.current).toBe('reports');
  });

  it('shows the last of values changed before a frame, once', async () => {
    const seen: string[] = [];
    const { rerender } = renderHook(
      ({ value }) => {
        const shown = use_value_after_frame(value);
        if (seen.at(-1) !== shown) seen.push(shown);
        return shown;
      },
      { initialProps: { value: 'home' } },
    );
    rerender({ value: 'invoices' });
    rerender({ value: 'reports' });
    for (let frame = 0; frame < 4; frame += 1) await draw();
    expect(seen).toEqual(['home', 'reports']);
  });

  it('follows without a frame when none comes in its time', async () => {
    const { result, rerender } = renderHook(({ value }) => use_value_after_frame(value), {
      initialProps: { value: 1 },
    });
    rerender({ value: 2 });
    for (const wait of [FRAME_WAIT_MS, FRAME_WAIT_MS]) {
      await act(async () => {
        await vi.advanceTimersByTimeAsync(wait + 1);
      });
    }
    expect(result.current).toBe(2);
  });
});
