// A panel's figures of its reads: a newer read's figures are never replaced by those of an
// older read that finish later, nor shown for another business.
import { describe, expect, it } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import type { DashboardRead } from './dashboard_loads';
import { input_of_records } from './dashboard_input';
import { use_read_figures } from './use_dashboard_read';

interface Held {
  read: DashboardRead;
  finish: (figures: string) => void;
  fail: (error: Error) => void;
}

// Figures worked out by hand: each read's are given when the test says so.
function held_work() {
  const held: Held[] = [];
  const work = (read: DashboardRead) =>
    new Promise<string>((resolve, reject) => {
      held.push({ read, finish: resolve, fail: reject });
    });
  const of = (read: DashboardRead) => {
    const entry = held.find((candidate) => candidate.read === read);
    if (!entry) throw new Error('that read was never worked out');
    return entry;
  };
  return { work, of, held };
}

const a_read = (): DashboardRead => ({ input: input_of_records({}), at: new Date(2025, 2, 6) });

function panel(work: (read: DashboardRead) => Promise<string>, workspace_id: string, read: DashboardRead | null) {
  return renderHook(
    (props: { workspace_id: string; read: DashboardRead | null }) =>
      use_read_figures(props.workspace_id, props.read, work),
    { initialProps: { workspace_id, read } },
  );
}

describe('use_read_figures', () => {
  it.each([
    ['the older read finishes after the newer', ['newer', 'older']],
    ['the older read finishes first', ['older', 'newer']],
  ] as const)('shows the newer read figures when %s', async (_name, order) => {
    const { work, of } = held_work();
    const older = a_read();
    const newer = a_read();
    const { result, rerender } = panel(work, 'ws_a', older);
    expect(result.current).toEqual({ figures: null, failed: null });
    rerender({ workspace_id: 'ws_a', read: newer });
    for (const which of order) {
      await act(async () => {
        if (which === 'older') of(older).finish('figures of the older read');
        else of(newer).finish('figures of the newer read');
        await Promise.resolve();
      });
    }
    expect(result.current).toEqual({ figures: 'figures of the newer read', failed: null });
  });

  it('keeps the last figures shown while a newer read is worked out', async () => {
    const { work, of } = held_work();
    const first = a_read();
    const second = a_read();
    const { result, rerender } = panel(work, 'ws_a', first);
    await act(async () => of(first).finish('first figures'));
    expect(result.current.figures).toBe('first figures');
    rerender({ workspace_id: 'ws_a', read: second });
    expect(result.current.figures).toBe('first figures');
    await act(async () => of(second).finish('second figures'));
    expect(result.current.figures).toBe('second figures');
  });

  it("never shows one business's figures for another", async () => {
    const { work, of } = held_work();
    const of_a = a_read();
    const of_b = a_read();
    const { result, rerender } = panel(work, 'ws_a', of_a);
    await act(async () => of(of_a).finish('figures of A'));
    rerender({ workspace_id: 'ws_b', read: null });
    expect(result.current.figures).toBeNull();
    rerender({ workspace_id: 'ws_b', read: of_b });
    await act(async () => of(of_b).finish('figures of B'));
    expect(result.current.figures).toBe('figures of B');
  });

  it("keeps a failure as the panel's message, and a newer read's figures replace it", async () => {
    const { work, of } = held_work();
    const failing = a_read();
    const next = a_read();
    const { result, rerender } = panel(work, 'ws_a', failing);
    await act(async () => of(failing).fail(new Error('figures went wrong')));
    expect(result.current).toEqual({ figures: null, failed: 'figures went wrong' });
    rerender({ workspace_id: 'ws_a', read: next });
    await act(async () => of(next).finish('figures'));
    expect(result.current).toEqual({ figures: 'figures', failed: null });
  });

  // Two panels of one page on the same read, each with its own figures.
  function two_panels(read: DashboardRead) {
    const pulse = held_work();
    const actions = held_work();
    const { result } = renderHook(() => ({
      pulse: use_read_figures('ws_a', read, pulse.work),
      actions: use_read_figures('ws_a', read, actions.work),
    }));
    return { result, pulse: pulse.of(read), actions: actions.of(read) };
  }

  it.each([
    ['the first panel', 'pulse', 'actions'],
    ['the second panel', 'actions', 'pulse'],
  ] as const)(
    'shows the figures of both panels of a read together when %s finishes first',
    async (_name, one, other) => {
      const read = a_read();
      const { result, ...held } = two_panels(read);
      await act(async () => held[one].finish(`${one} figures`));
      expect(result.current[one].figures).toBeNull();
      expect(result.current[other].figures).toBeNull();
      await act(async () => held[other].finish(`${other} figures`));
      expect(result.current.pulse).toEqual({ figures: 'pulse figures', failed: null });
      expect(result.current.actions).toEqual({ figures: 'actions figures', failed: null });
    },
  );

  it("shows a panel's figures beside the other's failure once both have come", async () => {
    const read = a_read();
    const { result, pulse, actions } = two_panels(read);
    await act(async () => actions.fail(new Error('actions went wrong')));
    expect(result.current.actions).toEqual({ figures: null, failed: null });
    await act(async () => pulse.finish('pulse figures'));
    expect(result.current.pulse).toEqual({ figures: 'pulse figures', failed: null });
    expect(result.current.actions).toEqual({ figures: null, failed: 'actions went wrong' });
  });

  it('works nothing out without a read, or before it may', () => {
    const { work, held } = held_work();
    renderHook(() => use_read_figures('ws_a', null, work));
    renderHook(() => use_read_figures('ws_a', a_read(), null));
    expect(held).toEqual([]);
  });
});
