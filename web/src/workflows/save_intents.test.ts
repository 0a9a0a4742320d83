// Notes of saves in progress and the next start finishing what a stopped page left: against
// the desktop database of the fake host, with the real engine.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { to_json_text } from '../data/json';
import type { RecordData } from '../data/types';
import {
  type DesktopBusiness,
  add_record,
  add_rule,
  desktop_business,
  stored_records,
  stored_runs,
} from '../test/workflow_fixtures';
import { action_record_id } from './action_record_id';
import { claim_workflow_run } from './run_store';
import {
  PAGE_SESSION_ID,
  PAGE_STARTED_AT,
  SAVE_INTENT_KEY_PREFIX,
  end_record_save,
  finish_left_over_saves,
  id_for_noted_create,
  noted_create_once,
  noted_update,
} from './save_intents';
import { RecordChangedError } from '../data/store';

let biz: DesktopBusiness;
beforeEach(async () => {
  biz = await desktop_business();
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  biz.host.uninstall();
});

const OTHER_PAGE = 'a-page-that-is-gone';

function notes(): { setting_key: string; setting_value: string }[] {
  return biz.db
    .prepare('SELECT setting_key, setting_value FROM workspace_settings WHERE setting_key LIKE ? ORDER BY setting_key')
    .all(`${SAVE_INTENT_KEY_PREFIX}%`) as { setting_key: string; setting_value: string }[];
}

// The note a page left when it stopped after writing it.
function left_note(fields: {
  record_id: string;
  module_id?: string;
  before: RecordData | null;
  after: RecordData;
  page?: string;
  at?: string;
}) {
  const value = {
    module_id: fields.module_id ?? 'pipeline',
    record_id: fields.record_id,
    before: fields.before === null ? null : to_json_text(fields.before),
    after: to_json_text(fields.after),
    page: fields.page ?? OTHER_PAGE,
    at: fields.at ?? '2026-01-01T00:00:00.000Z',
  };
  biz.db
    .prepare('INSERT INTO workspace_settings VALUES (?, ?, ?)')
    .run(biz.workspace_id, `${SAVE_INTENT_KEY_PREFIX}${crypto.randomUUID()}.v1`, JSON.stringify(value));
}

function set_data(id: string, data: RecordData) {
  biz.db.prepare('UPDATE module_records SET data_json = ? WHERE id = ?').run(to_json_text(data), id);
}

const won_rule = () =>
  add_rule(biz.workspace_id, {
    trigger_module: 'pipeline',
    trigger_field: 'stage',
    trigger_value: 'Won',
    action_config_json: JSON.stringify({ task: 'Schedule kickoff' }),
  });

describe('notes of saves in progress', () => {
  it('are written with the record and removed after; a new record gets a create-once id', async () => {
    const id = id_for_noted_create() as string;
    expect(id).toMatch(/^rec_recovery_[a-f0-9-]{36}$/);
    biz.host.calls.length = 0;
    const { record, created, intent } = await noted_create_once(biz.workspace_id, 'pipeline', { stage: 'Won' }, id);
    expect(biz.host.calls.map((call) => call.cmd)).toEqual(['sql.transaction']);
    expect({ id: record.id, created }).toEqual({ id, created: true });
    expect(notes()).toHaveLength(1);
    expect(notes()[0].setting_key).toBe(intent?.key);
    expect(JSON.parse(notes()[0].setting_value)).toEqual({
      module_id: 'pipeline',
      record_id: id,
      before: null,
      after: '{"stage":"Won"}',
      page: PAGE_SESSION_ID,
      at: intent?.at,
    });
    await end_record_save(intent);
    expect(notes()).toEqual([]);
  });

  it('are not kept in the browser, where saves work as before', async () => {
    biz.host.uninstall();
    expect(id_for_noted_create()).toBeUndefined();
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    const saved = await noted_update(deal, { stage: 'Won' }, deal.data_json);
    expect(saved).toMatchObject({ record: { data_json: '{"stage":"Won"}' }, intent: null });
    await expect(end_record_save(null)).resolves.toBeUndefined();
    expect(await finish_left_over_saves()).toEqual({ finished: 0, dropped: 0, kept: 0 });
    biz = await desktop_business();
  });
});

describe('a noted write', () => {
  const stored_text = (id: string) =>
    biz.db.prepare('SELECT data_json FROM module_records WHERE id = ?').pluck().get(id) as string;
  const noted_after = () => notes().map((note) => (JSON.parse(note.setting_value) as { after: string }).after);

  it('of an update stores the record, as answered, and its note in one call to the host', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    biz.host.calls.length = 0;
    const { record, intent } = await noted_update(deal, { stage: 'Won' }, deal.data_json);
    expect(biz.host.calls.map((call) => call.cmd)).toEqual(['sql.transaction']);
    expect(record).toMatchObject({ id: deal.id, data_json: '{"stage":"Won"}' });
    expect(notes().map((note) => note.setting_key)).toEqual([intent?.key]);
    expect(JSON.parse(notes()[0].setting_value)).toMatchObject({
      record_id: deal.id,
      before: '{"stage":"Proposal"}',
      after: '{"stage":"Won"}',
    });
  });

  it('of an update names the data before the save it is given, apart from the text it must find', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    await noted_update(deal, { stage: 'Won' }, deal.data_json, { before: '{"stage":"Lead"}' });
    expect(JSON.parse(notes()[0].setting_value)).toMatchObject({ before: '{"stage":"Lead"}' });
  });

  it('of an update that is refused stores neither the record nor its note', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    set_data(deal.id, { stage: 'Lost' });
    await expect(noted_update(deal, { stage: 'Won' }, deal.data_json)).rejects.toBeInstanceOf(RecordChangedError);
    expect(stored_text(deal.id)).toBe('{"stage":"Lost"}');
    expect(notes()).toEqual([]);
  });

  it('that takes the place of an earlier note writes over it in the same call', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    const first = await noted_update(deal, { stage: 'Won' }, deal.data_json);
    biz.host.calls.length = 0;
    const second = await noted_update(deal, { stage: 'Won', value: '900' }, first.record.data_json, {
      before: deal.data_json,
      replaces: first.intent,
    });
    expect(biz.host.calls.map((call) => call.cmd)).toEqual(['sql.transaction']);
    expect(second.intent?.key).toBe(first.intent?.key);
    expect(noted_after()).toEqual(['{"stage":"Won","value":"900"}']);
  });

  it('that takes the place of an earlier note and is refused leaves that note as it was', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    const first = await noted_update(deal, { stage: 'Won' }, deal.data_json);
    set_data(deal.id, { stage: 'Lost' });
    await expect(
      noted_update(deal, { stage: 'Won', value: '900' }, first.record.data_json, { replaces: first.intent }),
    ).rejects.toBeInstanceOf(RecordChangedError);
    expect(noted_after()).toEqual(['{"stage":"Won"}']);
  });

  it('of a create that meets a record stored under its id stores no note and answers none', async () => {
    const id = id_for_noted_create() as string;
    const first = await noted_create_once(biz.workspace_id, 'pipeline', { stage: 'Won' }, id);
    await end_record_save(first.intent);
    const again = await noted_create_once(biz.workspace_id, 'pipeline', { stage: 'Lost' }, id);
    expect(again).toMatchObject({ created: false, intent: null, record: { id, data_json: '{"stage":"Won"}' } });
    expect(notes()).toEqual([]);
  });
});

describe('finishing the saves a stopped page left', () => {
  it('runs the follow-up of a save that was written, exactly once', async () => {
    await won_rule();
    const deal = await add_record(biz.workspace_id, 'pipeline', { record: 'Roof', stage: 'Proposal' });
    set_data(deal.id, { record: 'Roof', stage: 'Won' });
    left_note({
      record_id: deal.id,
      before: { record: 'Roof', stage: 'Proposal' },
      after: { stage: 'Won', record: 'Roof' },
    });

    expect(await finish_left_over_saves()).toEqual({ finished: 1, dropped: 0, kept: 0 });
    expect(await finish_left_over_saves()).toEqual({ finished: 0, dropped: 0, kept: 0 });
    expect(stored_records(biz.db, 'tasks').map((task) => task.data.task)).toEqual(['Schedule kickoff']);
    expect(stored_runs(biz.db)).toMatchObject([{ status: 'success', attempts: 1, source_record_id: deal.id }]);
    expect(notes()).toEqual([]);
  });

  it.each([
    ['the record still holds the data before the save', { stage: 'Proposal' }],
    ['the record was overtaken by a later save', { stage: 'Lost' }],
    ['the new record was never created', null],
  ])('drops the note when %s', async (_case, stored) => {
    await won_rule();
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    if (stored) set_data(deal.id, stored);
    else biz.db.prepare('DELETE FROM module_records WHERE id = ?').run(deal.id);
    left_note({ record_id: deal.id, before: stored ? { stage: 'Proposal' } : null, after: { stage: 'Won' } });

    expect(await finish_left_over_saves()).toEqual({ finished: 0, dropped: 1, kept: 0 });
    expect(stored_runs(biz.db)).toEqual([]);
    expect(stored_records(biz.db, 'tasks')).toEqual([]);
    expect(notes()).toEqual([]);
  });

  it("drops a note that does not read, and leaves this page's own notes alone", async () => {
    biz.db
      .prepare('INSERT INTO workspace_settings VALUES (?, ?, ?)')
      .run(biz.workspace_id, `${SAVE_INTENT_KEY_PREFIX}broken.v1`, '{"module_id":3');
    const { intent: own } = await noted_create_once(biz.workspace_id, 'pipeline', {}, id_for_noted_create() as string);
    biz.db.prepare('INSERT INTO workspace_settings VALUES (?, ?, ?)').run(biz.workspace_id, 'currency', 'EUR');

    expect(await finish_left_over_saves()).toEqual({ finished: 0, dropped: 1, kept: 0 });
    expect(notes().map((note) => note.setting_key)).toEqual([own?.key]);
    expect(
      biz.db.prepare("SELECT setting_value FROM workspace_settings WHERE setting_key = 'currency'").pluck().get(),
    ).toBe('EUR');
  });

  it.each([
    ['before the action', false],
    ['after the action created its task', true],
  ])('takes over at once a run the stopped page left running %s', async (_case, task_created) => {
    const rule = await won_rule();
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Won' });
    const key = `${rule.id}:${deal.id}:stage:Won`;
    const page_start = Date.parse(PAGE_STARTED_AT);
    // The earlier page started the run a moment before this page began: far from stale.
    biz.db
      .prepare("INSERT INTO workflow_runs VALUES ('run_1', ?, ?, ?, ?, 'running', 1, NULL, NULL, ?, NULL)")
      .run(rule.id, biz.workspace_id, deal.id, key, new Date(page_start - 2_000).toISOString());
    if (task_created) {
      const id = action_record_id(biz.workspace_id, key);
      biz.db
        .prepare('INSERT INTO module_records VALUES (?, ?, \'tasks\', \'{"task":"Schedule kickoff"}\', ?, ?)')
        .run(id, biz.workspace_id, PAGE_STARTED_AT, PAGE_STARTED_AT);
    }
    left_note({ record_id: deal.id, before: { stage: 'Proposal' }, after: { stage: 'Won' } });
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(page_start + 10_000);

    expect(await finish_left_over_saves()).toEqual({ finished: 1, dropped: 0, kept: 0 });
    expect(stored_runs(biz.db)).toMatchObject([{ id: 'run_1', status: 'success', attempts: 2, error: null }]);
    expect(stored_records(biz.db, 'tasks')).toHaveLength(1);
    expect(notes()).toEqual([]);
  });

  it('keeps the note for the next start when the follow-up fails', async () => {
    await won_rule();
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Won' });
    left_note({ record_id: deal.id, before: { stage: 'Proposal' }, after: { stage: 'Won' } });
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    biz.db.exec('ALTER TABLE workflow_runs RENAME TO workflow_runs_away');

    expect(await finish_left_over_saves()).toEqual({ finished: 0, dropped: 0, kept: 1 });
    expect(logged).toHaveBeenCalledWith('Ostrabel could not finish an interrupted save:', expect.any(Error));
    expect(notes()).toHaveLength(1);

    biz.db.exec('ALTER TABLE workflow_runs_away RENAME TO workflow_runs');
    expect(await finish_left_over_saves()).toEqual({ finished: 1, dropped: 0, kept: 0 });
    expect(stored_records(biz.db, 'tasks')).toHaveLength(1);
  });
});

describe('taking over a run left by a page that is gone', () => {
  it('claims only runs that started before the given moment, unless stale', async () => {
    const rule = await won_rule();
    const insert = biz.db.prepare(
      "INSERT INTO workflow_runs VALUES (?, ?, ?, 'rec_a', ?, 'running', 1, NULL, NULL, ?, NULL)",
    );
    insert.run('run_before', rule.id, biz.workspace_id, 'k1', '2026-05-01T10:00:00.000Z');
    insert.run('run_after', rule.id, biz.workspace_id, 'k2', '2026-05-01T10:00:02.000Z');
    const [before, after] = stored_runs(biz.db);
    const now = '2026-05-01T10:00:10.000Z';
    const options = { abandonedBefore: '2026-05-01T10:00:01.000Z' };
    expect(await claim_workflow_run(after, now, options)).toBeNull();
    expect(await claim_workflow_run(before, now)).toBeNull();
    expect(await claim_workflow_run(before, now, { abandonedBefore: 'not a time' })).toBeNull();
    expect(await claim_workflow_run(before, now, options)).toMatchObject({
      status: 'running',
      attempts: 2,
      started_at: now,
    });
    // Five minutes on, the stale rule takes the other one over as before.
    expect(await claim_workflow_run(after, '2026-05-01T10:05:02.000Z', options)).toMatchObject({ attempts: 2 });
  });
});
