// The hand-off to operations that the pipeline page runs itself after a save or a stage
// move: a deal at its pack's trigger stage gets one job, project or transaction. A deal that
// came from a quote was already handed off by the workflow engine, so it finds its record.
// The look and the creation run under the hand-offs' lock, and the record's id is derived from
// the deal, so two windows or copies of the program saving the same deal make one record; the
// deal is then linked to it as the quote-started hand-off links it.
import { normalize_pipeline_stage } from '../../data/catalogue';
import type { RecordData, Workspace } from '../../data/types';
import {
  find_or_create,
  find_stored,
  first_text,
  kept_or_now,
  patch_record,
  text,
} from '../../workflows/handoff_records';
import {
  operations_record_from_deal,
  operations_source,
  pipeline_handoff_rule,
} from '../../workflows/pipeline_handoff_rule';
import { save_new_record, store_new_record_under, type CreateAttempt } from '../../shell/records/record_saves';
import type { HandoffNotice } from '../../workflows/handoff_notices';

export interface PipelineStageHandoff {
  created: boolean;
  moduleId: string;
  label: string;
  id: string;
}

let attempts = 0;

/**
 * After a `pipeline` record was saved: its operations record when the deal stands at the
 * trigger stage (created when none links to it yet), else null.
 */
export async function handoff_pipeline_stage(
  workspace: Pick<Workspace, 'id' | 'industry'>,
  module_id: string,
  record_id: string,
  data: RecordData,
): Promise<PipelineStageHandoff | null> {
  if (module_id !== 'pipeline') return null;
  const rule = pipeline_handoff_rule(workspace.industry);
  if (!rule) return null;
  const stage = normalize_pipeline_stage(workspace.industry, typeof data.stage === 'string' ? data.stage : '');
  if (stage.trim().toLowerCase() !== rule.triggerStage.trim().toLowerCase()) return null;
  attempts += 1;
  const attempt: CreateAttempt = { id: attempts, record: null };
  const { stored: target, created } = await find_or_create(
    workspace.id,
    rule.targetModuleId,
    [{ source_pipeline_id: record_id }],
    () => operations_record_from_deal(workspace.id, rule, data, record_id),
    {
      source: operations_source(record_id),
      create: (values, id) => store_new_record_under(workspace.id, rule.targetModuleId, attempt, values, id),
    },
  );
  if (created) await save_new_record(workspace.id, rule.targetModuleId, attempt, target.data, () => true);
  const deal = await find_stored(workspace.id, 'pipeline', record_id);
  if (deal) {
    await patch_record(deal, {
      operations_id: target.record.id,
      operations_module: rule.targetModuleId,
      operations_label: rule.targetLabel,
      operations_handoff_at: kept_or_now(deal.data, 'operations_handoff_at'),
    });
  }
  return { created, moduleId: rule.targetModuleId, label: rule.targetLabel, id: target.record.id };
}

/** What the page says after a hand-off that created the operations record; null otherwise. */
export function pipeline_handoff_notice(handoff: PipelineStageHandoff | null, deal: RecordData): HandoffNotice | null {
  if (!handoff?.created) return null;
  return {
    heading: 'Sales → Operations handoff complete',
    message: `${first_text(text(deal, 'record'), text(deal, 'lead')) || 'This opportunity'} moved into operations automatically. Ostrabel created the linked ${handoff.label}.`,
  };
}
