// The actions of the customer pages, apart from the screen: saving the editor, moving a
// card to another stage, converting a lead, and a job's work order and invoice. Each answers
// the notice to show, or throws an error whose message is the sentence to show.
import type { ModuleRecord, RecordData, Workspace } from '../../data/types';
import { parse_record_data } from '../../data/catalogue/record_data';
import {
  run_new_record_follow_up,
  run_record_edit_follow_up,
  save_record_edit,
  start_edit_session,
  store_new_record_of_form,
  store_record_edit,
  type CreateAttempt,
  type EditSession,
} from '../../shell/records/record_saves';
import { convert_lead_to_customer } from '../../workflows/customer_links';
import { prepare_invoice_for_job, prepare_work_order_for_job } from '../../workflows/job_operations';
import { lead_conversion_notice, work_order_for_job_notice } from '../../workflows/handoff_notices';
import { failure_message } from '../../ui/failure_message';
import { handoff_pipeline_stage, pipeline_handoff_notice } from './pipeline_stage_handoff';

export interface PageNotice {
  heading: string;
  message: string;
  /** Shown with "!" and the alert role. */
  alert?: boolean;
}

export const HANDOFF_HEADING = 'Sales → Operations handoff complete';
export const STAGE_CHANGE_HEADING = 'Stage change needs attention';
export const STAGE_CHANGE_UNCONFIRMED = 'The stage change could not be confirmed. Reload the record before retrying.';
export const RECORD_UNAVAILABLE_HEADING = 'Record unavailable';
export const LINKED_RECORD_UNAVAILABLE = 'This linked record is unavailable. Refresh the business and try again.';
export const INVOICE_HEADING_FAILED = 'Next step for this job';
export const INVOICE_FAILED = 'The invoice could not be prepared. Retry to recover the existing invoice link.';

/** The alert notice of a failed action: its heading and the error's message (else the fallback). */
export function failure_notice(heading: string, error: unknown, fallback: string): PageNotice {
  return { heading, message: failure_message(error, fallback), alert: true };
}

export type EditorForm = { kind: 'new'; attempt: CreateAttempt } | { kind: 'edit'; session: EditSession };

export function new_form(id: number): EditorForm {
  return { kind: 'new', attempt: { id, record: null } };
}

export function edit_form(record: ModuleRecord): EditorForm {
  return { kind: 'edit', session: start_edit_session(record) };
}

/**
 * Saves the editor through the records page's save path (a new record once per opening of
 * the form, then the workflow engine), then the pipeline's own hand-off. Answers the saved
 * record's id and the hand-off's notice, if any.
 */
export async function save_editor(
  workspace: Workspace,
  module_id: string,
  form: EditorForm,
  values: RecordData,
): Promise<{ recordId: string; notice: PageNotice | null }> {
  const { record_id } = await store_editor(workspace.id, module_id, form, values);
  return { recordId: record_id, notice: await finish_editor_save(workspace, module_id, form, values) };
}

/**
 * The write of the editor, without its follow-up: the record stored (a new one once per opening
 * of the form). Answers the stored record's id and the record as the write stored it (null when
 * an edit's values were stored before and nothing was written now).
 */
export async function store_editor(
  workspace_id: string,
  module_id: string,
  form: EditorForm,
  values: RecordData,
): Promise<{ record_id: string; record: ModuleRecord | null }> {
  if (form.kind === 'new') {
    const record = await store_new_record_of_form(workspace_id, module_id, form.attempt, values);
    return { record_id: record.id, record };
  }
  return { record_id: form.session.record_id, record: await store_record_edit(form.session, values) };
}

/**
 * The follow-up of a stored editor save: the workflow engine, then the pipeline's own hand-off.
 * Answers the hand-off's notice, if any.
 */
export async function finish_editor_save(
  workspace: Workspace,
  module_id: string,
  form: EditorForm,
  values: RecordData,
): Promise<PageNotice | null> {
  let record_id: string;
  if (form.kind === 'new') {
    await run_new_record_follow_up(workspace.id, module_id, form.attempt);
    record_id = form.attempt.record?.id ?? '';
  } else {
    await run_record_edit_follow_up(form.session, values);
    record_id = form.session.record_id;
  }
  const handoff = await handoff_pipeline_stage(workspace, module_id, record_id, values);
  return pipeline_handoff_notice(handoff, values);
}

/** Writes the chosen stage on a card (compare-and-swap), then the workflow engine and the hand-off. */
export async function move_stage(
  workspace: Workspace,
  module_id: string,
  record: ModuleRecord,
  stage: string,
): Promise<PageNotice | null> {
  const session = start_edit_session(record);
  const after: RecordData = { ...parse_record_data(record.data_json), stage };
  try {
    await save_record_edit(session, after);
    const handoff = await handoff_pipeline_stage(workspace, module_id, record.id, after);
    return pipeline_handoff_notice(handoff, after);
  } catch (error) {
    return failure_notice(STAGE_CHANGE_HEADING, error, STAGE_CHANGE_UNCONFIRMED);
  }
}

/** "Create customer" / "Open customer" on a lead; answers the notice and the customer. */
export async function convert_lead(
  workspace_id: string,
  lead: ModuleRecord,
): Promise<{ notice: PageNotice; customer: ModuleRecord | null }> {
  try {
    const conversion = await convert_lead_to_customer(workspace_id, lead);
    return { notice: lead_conversion_notice(conversion), customer: conversion.customer };
  } catch (error) {
    return {
      notice: failure_notice('Customer not linked', error, 'The customer could not be created. Please retry.'),
      customer: null,
    };
  }
}

export async function build_work_order(workspace_id: string, job: ModuleRecord): Promise<PageNotice> {
  const data = parse_record_data(job.data_json);
  try {
    return work_order_for_job_notice(await prepare_work_order_for_job(workspace_id, job.id, data), data);
  } catch (error) {
    return failure_notice('Work order not prepared', error, 'The work order could not be prepared. Please retry.');
  }
}

export async function prepare_invoice(workspace_id: string, job: ModuleRecord): Promise<PageNotice> {
  try {
    const invoice = await prepare_invoice_for_job(workspace_id, job.id);
    return {
      heading: 'Invoice ready for review',
      message: `${invoice.number} is in Invoices. Review the price, tax, and due date before sending. Repeating this action reuses the same invoice.`,
    };
  } catch (error) {
    return failure_notice(INVOICE_HEADING_FAILED, error, INVOICE_FAILED);
  }
}
