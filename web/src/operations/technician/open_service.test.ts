import { describe, expect, it } from 'vitest';
import type { ModuleRecord } from '../../data/types';
import { open_service_step, type OpenServiceOrder } from './open_service';
import { DISCARD_AND_REOPEN_QUESTION } from './stages';

const record = (id: string, data_json: string) => ({ id, data_json }) as ModuleRecord;
const open: OpenServiceOrder = { workspace_id: 'ws', record: record('wo-1', '{"a":"1"}'), opening: 1 };

describe('open_service_step', () => {
  it.each<[string, OpenServiceOrder | null, string, ModuleRecord, boolean, ReturnType<typeof open_service_step>]>([
    ['nothing open', null, 'ws', record('wo-1', '{}'), false, { kind: 'replace', question: null }],
    ['the same order as stored', open, 'ws', record('wo-1', '{"a":"1"}'), true, { kind: 'expand' }],
    [
      'the order changed, nothing typed',
      open,
      'ws',
      record('wo-1', '{"a":"2"}'),
      false,
      { kind: 'replace', question: null },
    ],
    [
      'the order changed while notes are unsaved',
      open,
      'ws',
      record('wo-1', '{"a":"2"}'),
      true,
      { kind: 'replace', question: DISCARD_AND_REOPEN_QUESTION },
    ],
    [
      'another order while notes are unsaved',
      open,
      'ws',
      record('wo-2', '{"a":"1"}'),
      true,
      { kind: 'replace', question: DISCARD_AND_REOPEN_QUESTION },
    ],
    [
      'the same id in another business',
      open,
      'ws-2',
      record('wo-1', '{"a":"1"}'),
      false,
      { kind: 'replace', question: null },
    ],
  ])('%s', (_case, current, workspace_id, incoming, unsaved, expected) => {
    expect(open_service_step(current, workspace_id, incoming, unsaved)).toEqual(expected);
  });
});
