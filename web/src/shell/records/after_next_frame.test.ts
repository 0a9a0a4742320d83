import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FRAME_WAIT_MS, after_next_frame } from './use_save_follow_ups';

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

describe('after_next_frame', () => {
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
