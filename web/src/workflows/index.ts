// The workflow engine, its run records and the hand-offs between modules.
export {
  run_workflow_engine,
  handoff_failure_notice,
  HANDOFF_FAILED_PREFIX,
  type WorkflowEngineOptions,
  type WorkflowEngineReport,
} from './engine';
export {
  workflow_matches_event,
  workflow_run_key,
  run_retry_exhausted,
  is_stale_running_run,
  run_is_recoverable,
  workflow_run_max_attempts,
  STALE_RUN_AFTER_MS,
} from './run_rules';
export { find_workflow_run_by_key, claim_workflow_run, INVALID_START_TIME_MESSAGE } from './run_store';
export { action_record_id } from './action_record_id';
export { fill_template } from './template';
export { execute_workflow_action, MISSING_MODULE_ID_MESSAGE, type WorkflowActionResult } from './actions';
export { run_system_handoffs, quote_pipeline_title, type SystemHandoffResult } from './handoffs';
export {
  pipeline_handoff_rule,
  pipeline_handoff_rule_for_pack,
  type PipelineHandoffRule,
} from './pipeline_handoff_rule';
export {
  prepare_work_order_for_job,
  create_job_from_appointment,
  propagate_appointment_schedule,
  prepare_invoice_for_job,
  APPOINTMENT_NOT_BOOKABLE_MESSAGE,
  JOB_NOT_COMPLETED_MESSAGE,
  JOB_HAS_WORK_ORDER_MESSAGE,
  type PreparedWorkOrder,
} from './job_operations';
export {
  convert_lead_to_customer,
  record_belongs_to_customer,
  activity_date,
  customer_activity_kinds,
  lead_customer_name,
  type LeadConversion,
  type ActivityRow,
} from './customer_links';
export { read_record_data, RECORD_UNAVAILABLE_MESSAGE } from './handoff_records';
export { lead_conversion_notice, work_order_for_job_notice, type HandoffNotice } from './handoff_notices';
export {
  retry_workflow_run,
  type WorkflowRetryResult,
  RETRY_LIMIT_MESSAGE,
  RETRY_NOT_RECOVERABLE_MESSAGE,
  RETRY_WORKFLOW_GONE_MESSAGE,
  RETRY_WORKFLOW_PAUSED_MESSAGE,
  RETRY_SOURCE_GONE_MESSAGE,
  RETRY_SOURCE_INVALID_MESSAGE,
  RETRY_AUDIT_MISSING_MESSAGE,
} from './retry';
export {
  begin_record_save,
  end_record_save,
  finish_left_over_saves,
  finish_left_over_saves_in_turn,
  id_for_noted_create,
  save_intents_kept,
  SAVE_INTENT_KEY_PREFIX,
  type RecordSave,
  type SaveIntent,
  type LeftOverSaves,
} from './save_intents';
