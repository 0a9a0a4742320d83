// Which operations record a won deal becomes, per industry pack: a job for home
// services, a project for consulting, a transaction for real estate, nothing for a
// general business.
import type { RecordData } from '../data/types';
import { industry_pack } from '../data/catalogue';
import { local_date_text } from '../operations/local_date';
import { first_text, text } from './handoff_records';
import { job_number_for_source, unrepeated_job_number } from './job_numbers';

export interface PipelineHandoffRule {
  triggerStage: string;
  targetModuleId: 'jobs' | 'projects' | 'transactions';
  targetLabel: 'job' | 'project' | 'transaction';
  /** The data of the operations record made from a pipeline record's data and id. */
  build(deal: RecordData, deal_id: string): RecordData;
}

function with_quote_source(deal: RecordData, data: RecordData): RecordData {
  if (text(deal, 'source_quote_id')) data.source_quote_id = text(deal, 'source_quote_id');
  if (text(deal, 'source_quote_number')) data.source_quote_number = text(deal, 'source_quote_number');
  return data;
}

const RULES: Record<string, PipelineHandoffRule> = {
  'Home Services': {
    triggerStage: 'Won',
    targetModuleId: 'jobs',
    targetLabel: 'job',
    build: (deal, deal_id) =>
      with_quote_source(deal, {
        number: job_number_for_source(deal_id),
        customer: first_text(text(deal, 'contact'), text(deal, 'record')) || 'New customer',
        contact_id: text(deal, 'contact_id'),
        location: '',
        service: first_text(text(deal, 'record'), text(deal, 'lead')) || 'Service work',
        crew: text(deal, 'owner'),
        status: 'New',
        estimate: text(deal, 'value'),
        balance: text(deal, 'value'),
        source_pipeline_id: deal_id,
        source_pipeline_stage: first_text(text(deal, 'stage')) || 'Won',
      }),
  },
  Consulting: {
    triggerStage: 'Won',
    targetModuleId: 'projects',
    targetLabel: 'project',
    build: (deal, deal_id) =>
      with_quote_source(deal, {
        project: first_text(text(deal, 'record'), text(deal, 'lead')) || 'New client project',
        client: text(deal, 'contact'),
        contact_id: text(deal, 'contact_id'),
        status: 'New',
        start_date: local_date_text(),
        due_date: text(deal, 'close_date'),
        budget: text(deal, 'value'),
        owner: text(deal, 'owner'),
        source_pipeline_id: deal_id,
        source_pipeline_stage: first_text(text(deal, 'stage')) || 'Won',
      }),
  },
  'Real Estate': {
    triggerStage: 'Under Contract',
    targetModuleId: 'transactions',
    targetLabel: 'transaction',
    build: (deal, deal_id) =>
      with_quote_source(deal, {
        property: first_text(text(deal, 'record'), text(deal, 'lead')),
        client: text(deal, 'contact'),
        contact_id: text(deal, 'contact_id'),
        offer: text(deal, 'value'),
        contract_date: local_date_text(),
        inspection: 'Pending',
        financing: 'Pending',
        closing: text(deal, 'close_date'),
        source_pipeline_id: deal_id,
        source_pipeline_stage: first_text(text(deal, 'stage')) || 'Under Contract',
      }),
  },
};

/** The hand-off rule of an industry pack; null for "General Business". */
export function pipeline_handoff_rule_for_pack(pack: string): PipelineHandoffRule | null {
  return Object.prototype.hasOwnProperty.call(RULES, pack) ? RULES[pack] : null;
}

/** The hand-off rule of a business's industry; null when its pack has none. */
export function pipeline_handoff_rule(industry: string): PipelineHandoffRule | null {
  return pipeline_handoff_rule_for_pack(industry_pack(industry));
}

/** What the operations record of a deal is made from, for its create-once id. */
export function operations_source(deal_id: string): string {
  return `operations-from-deal:${deal_id}`;
}

/** The data of the operations record made from a deal; a job's number repeats no other job's. */
export async function operations_record_from_deal(
  workspace_id: string,
  rule: PipelineHandoffRule,
  deal: RecordData,
  deal_id: string,
): Promise<RecordData> {
  const data = rule.build(deal, deal_id);
  if (rule.targetModuleId !== 'jobs') return data;
  return { ...data, number: await unrepeated_job_number(workspace_id, deal_id) };
}
