import { afterEach, describe, expect, it, vi } from 'vitest';
import { renderHook } from '@testing-library/react';
import type { ModuleRecord } from '../../data/types';
import { to_record_row, type RecordRow } from './record_rows';
import { use_save_follow_ups } from './use_save_follow_ups';

// The store as the follow-up left it: the rule wrote a link into the quote.
const stored = new Map<string, ModuleRecord>();
vi.mock('../../data/store', () => ({
  get_module_record: async (_workspace: string, _module: string, id: string) => stored.get(id) ?? null,
}));

const quote = (data: Record<string, string>, updated_at: string): ModuleRecord => ({
  id: 'q1',
  workspace_id: 'ws',
  module_id: 'quotes',
  data_json: JSON.stringify(data),
  created_at: '2026-01-01T00:00:00.000Z',
  updated_at,
});

function follow_ups() {
  const mounted = { current: true };
  const shown: string[] = [];
  const { result } = renderHook(() =>
    use_save_follow_ups(mounted, async (id) => {
      shown.push(id);
    }),
  );
  return { hook: result.current, shown };
}

// What a row action acted on, once it has acted.
function action(hook: ReturnType<typeof follow_ups>['hook'], row: RecordRow) {
  return new Promise<RecordRow>((resolve, reject) => hook.when_settled(row, () => true, resolve, reject));
}

describe('row actions and the follow-ups of saves', () => {
  afterEach(() => stored.clear());

  it('acts on the row as pressed when no follow-up ran', async () => {
    const { hook } = follow_ups();
    const row = to_record_row(quote({ number: 'Q-100', status: 'Draft' }, '2026-01-01T00:00:01.000Z'));
    expect(await action(hook, row)).toBe(row);
  });

  it.each([
    ['while the follow-up runs', true],
    ['after it ended, on a row not yet drawn anew', false],
  ])('acts on the record as stored %s', async (_when, press_while_running) => {
    const { hook, shown } = follow_ups();
    const pressed = to_record_row(quote({ number: 'Q-100', status: 'Accepted' }, '2026-01-01T00:00:01.000Z'));
    let finish_rule: () => void = () => undefined;
    hook.start(
      'q1',
      () =>
        new Promise<void>((resolve) => {
          finish_rule = () => {
            stored.set('q1', quote({ number: 'Q-100', status: 'Accepted', deal_id: 'd1' }, '2026-01-01T00:00:02.000Z'));
            resolve();
          };
        }),
      () => undefined,
    );
    let acted: Promise<RecordRow> | null = null;
    if (press_while_running) acted = action(hook, pressed);
    await vi.waitFor(() => expect(finish_rule).not.toBe(undefined));
    await vi.waitFor(() => {
      finish_rule();
      expect(shown).toEqual(['q1']);
    });
    acted ??= action(hook, pressed);
    const row = await acted;
    expect(row.data).toMatchObject({ deal_id: 'd1' });
    // The next press, once the row is drawn from the store, acts on that row at once.
    const drawn = to_record_row(stored.get('q1')!);
    expect(await action(hook, drawn)).toBe(drawn);
  });
});
