// Saves of the records page with the real engine on the desktop database: each save is noted
// before its write and the note goes once the engine has finished.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { to_json_text } from '../../data/json';
import { RecordChangedError } from '../../data/store';
import { add_record, add_rule, stored_records, stored_runs } from '../../test/workflow_fixtures';
import * as engine from '../../workflows/engine';
import { SAVE_INTENT_KEY_PREFIX } from '../../workflows/save_intents';
import {
  type CreateAttempt,
  save_new_record,
  save_record_edit,
  start_edit_session,
  store_new_record_of_form,
  store_record_edit,
} from './record_saves';
import { desktop_business_each_test } from '../../test/desktop_business';
import { host_writes } from '../../test/host_writes';

const biz = desktop_business_each_test();
beforeEach(async () => {
  await add_rule(biz.workspace_id, {
    trigger_module: 'pipeline',
    trigger_field: 'stage',
    trigger_value: 'Won',
    action_config_json: JSON.stringify({ task: 'Schedule kickoff' }),
  });
});

const note_count = () =>
  biz.db
    .prepare('SELECT count(*) FROM workspace_settings WHERE setting_key LIKE ?')
    .pluck()
    .get(`${SAVE_INTENT_KEY_PREFIX}%`);

// The order of the page's writes: the record with its note, the engine's run, the note's removal.
const writes = () => host_writes(biz.host);

describe('a noted save', () => {
  it('of an edit: record and note in one call, follow-up, then the note goes', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { record: 'Roof', stage: 'Proposal' });
    const session = start_edit_session(deal);
    biz.host.calls.length = 0;
    await save_record_edit(session, { record: 'Roof', stage: 'Won' });
    expect(writes()).toEqual([
      'UPDATE module_records + INSERT INTO workspace_settings',
      'INSERT INTO workflow_runs + INSERT INTO module_records + UPDATE workflow_runs',
      'DELETE FROM workspace_settings',
    ]);
    expect(note_count()).toBe(0);
    expect(stored_records(biz.db, 'tasks')).toHaveLength(1);
  });

  // What stands between the press and the row: one round trip to the host.
  const writes_of_forms: [string, () => Promise<unknown>][] = [
    [
      'an edit',
      async () => {
        const deal = await add_record(biz.workspace_id, 'pipeline', { record: 'Roof', stage: 'Proposal' });
        const session = start_edit_session(deal);
        biz.host.calls.length = 0;
        return store_record_edit(session, { record: 'Roof', stage: 'Won' });
      },
    ],
    [
      'a new record',
      () => {
        biz.host.calls.length = 0;
        return store_new_record_of_form(biz.workspace_id, 'pipeline', { id: 1, record: null }, { stage: 'Won' });
      },
    ],
    [
      'an edit of a form whose earlier save left its follow-up unfinished',
      async () => {
        const deal = await add_record(biz.workspace_id, 'pipeline', { record: 'Roof', stage: 'Proposal' });
        const session = start_edit_session(deal);
        vi.spyOn(engine, 'run_workflow_engine').mockRejectedValueOnce(new Error('database is locked'));
        await expect(save_record_edit(session, { record: 'Roof', stage: 'Won' })).rejects.toThrow();
        biz.host.calls.length = 0;
        // The earlier note is written over by this save's, in the same call.
        return store_record_edit(session, { record: 'Roof', stage: 'Won', value: '900' });
      },
    ],
  ];
  it.each(writes_of_forms)('of %s stores the record with its note in one call to the host', async (_name, write) => {
    const stored = await write();
    expect(biz.host.calls.map((call) => call.cmd)).toEqual(['sql.transaction']);
    expect(stored).toMatchObject({ data_json: expect.stringContaining('"stage":"Won"') as unknown });
    expect(note_count()).toBe(1);
  });

  it('of a new record: the record gets the create-once id its note names', async () => {
    const attempt: CreateAttempt = { id: 1, record: null };
    let noted: unknown = null;
    vi.spyOn(engine, 'run_workflow_engine').mockImplementationOnce(async () => {
      noted = JSON.parse(
        biz.db
          .prepare('SELECT setting_value FROM workspace_settings WHERE setting_key LIKE ?')
          .pluck()
          .get(`${SAVE_INTENT_KEY_PREFIX}%`) as string,
      );
      return { handoffFailures: [] };
    });
    await expect(save_new_record(biz.workspace_id, 'pipeline', attempt, { stage: 'Won' }, () => true)).resolves.toBe(
      true,
    );
    expect(attempt.record?.id).toMatch(/^rec_recovery_[a-f0-9-]{36}$/);
    expect(noted).toMatchObject({
      module_id: 'pipeline',
      record_id: attempt.record?.id,
      before: null,
      after: '{"stage":"Won"}',
    });
    expect(note_count()).toBe(0);
  });

  it('that is refused stores neither the record nor its note', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    const session = start_edit_session(deal);
    biz.db.prepare('UPDATE module_records SET data_json = ? WHERE id = ?').run('{"stage":"Lost"}', deal.id);
    await expect(save_record_edit(session, { stage: 'Won' })).rejects.toBeInstanceOf(RecordChangedError);
    expect(note_count()).toBe(0);
  });

  it('whose follow-up fails keeps its note until the retry of the same form finishes', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    const session = start_edit_session(deal);
    vi.spyOn(engine, 'run_workflow_engine').mockRejectedValueOnce(new Error('database is locked'));
    await expect(save_record_edit(session, { stage: 'Won' })).rejects.toThrow('database is locked');
    expect(note_count()).toBe(1);
    expect(
      JSON.parse(biz.db.prepare('SELECT data_json FROM module_records WHERE id = ?').pluck().get(deal.id) as string),
    ).toEqual({ stage: 'Won' });

    await save_record_edit(session, { stage: 'Won' });
    expect(note_count()).toBe(0);
    expect(stored_runs(biz.db)).toMatchObject([{ status: 'success' }]);
    expect(stored_records(biz.db, 'tasks')).toHaveLength(1);
  });

  it('whose follow-up failed goes with the later save of the same form that overtook it', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    const session = start_edit_session(deal);
    vi.spyOn(engine, 'run_workflow_engine').mockRejectedValueOnce(new Error('database is locked'));
    await expect(save_record_edit(session, { stage: 'Won' })).rejects.toThrow();
    expect(note_count()).toBe(1);
    await save_record_edit(session, { stage: 'Won', value: '900' });
    expect(note_count()).toBe(0);
    expect(session.expected_data_json).toBe(to_json_text({ stage: 'Won', value: '900' }));
  });

  it('whose follow-up failed stays when the later save of the same form is refused', async () => {
    const deal = await add_record(biz.workspace_id, 'pipeline', { stage: 'Proposal' });
    const session = start_edit_session(deal);
    vi.spyOn(engine, 'run_workflow_engine').mockRejectedValueOnce(new Error('database is locked'));
    await expect(save_record_edit(session, { stage: 'Won' })).rejects.toThrow();
    const noted = session.intent;
    biz.db.prepare('UPDATE module_records SET data_json = ? WHERE id = ?').run('{"stage":"Lost"}', deal.id);
    await expect(save_record_edit(session, { stage: 'Won', value: '900' })).rejects.toBeInstanceOf(RecordChangedError);
    expect(session.intent).toBe(noted);
    const kept = biz.db
      .prepare('SELECT setting_value FROM workspace_settings WHERE setting_key = ?')
      .pluck()
      .get(noted?.key) as string;
    expect(JSON.parse(kept)).toMatchObject({ after: '{"stage":"Won"}' });
  });
});

describe('a form that carries a recovery token', () => {
  it('creates its record under the token id, so a save from a restored draft finds it', async () => {
    const token = crypto.randomUUID();
    const values = { record: 'Roof', stage: 'Proposal', _recovery_token: token };
    const first: CreateAttempt = { id: 1, record: null };
    expect(await save_new_record(biz.workspace_id, 'pipeline', first, values, () => true)).toBe(true);
    expect(first.record?.id).toBe(`rec_recovery_${token}`);
    const again: CreateAttempt = { id: 2, record: null };
    expect(await save_new_record(biz.workspace_id, 'pipeline', again, values, () => true)).toBe(true);
    expect(stored_records(biz.db, 'pipeline')).toHaveLength(1);
    // The second save met the stored record: it stored no note of its own.
    expect(again).toMatchObject({ created: false, intent: null });
    expect(note_count()).toBe(0);
  });
});
