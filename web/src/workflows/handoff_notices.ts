// What the screens say after a hand-off they started: created, or found and linked
// without creating a duplicate.
import type { RecordData } from '../data/types';
import { parse_record_data, record_text } from '../data/catalogue';
import type { LeadConversion } from './customer_links';
import type { PreparedWorkOrder } from './job_operations';
import { first_text } from './handoff_records';

export interface HandoffNotice {
  heading: string;
  message: string;
}

export function lead_conversion_notice(conversion: Pick<LeadConversion, 'customer' | 'created'>): HandoffNotice {
  const name = record_text(parse_record_data(conversion.customer.data_json), 'name').trim();
  return conversion.created
    ? {
        heading: 'Customer created from lead',
        message: `${name || 'The customer'} now has one customer record. Continue from Customer 360 instead of re-entering the same information.`,
      }
    : {
        heading: 'Customer already linked',
        message: `${name || 'This customer'} was already linked. Ostrabel opened the existing customer record instead of creating a duplicate.`,
      };
}

export function work_order_for_job_notice(
  prepared: Pick<PreparedWorkOrder, 'created' | 'repairedJobLink' | 'number'>,
  job: RecordData,
): HandoffNotice {
  const label = first_text(record_text(job, 'number'), record_text(job, 'customer')) || 'this job';
  if (prepared.created) {
    return {
      heading: 'Job → Work Order prepared',
      message: `${prepared.number} is ready for ${label}. Add the schedule, technician, and required parts before work begins.`,
    };
  }
  if (prepared.repairedJobLink) {
    return {
      heading: 'Job → Work Order link repaired',
      message: `${prepared.number} was already present for ${label}. Ostrabel repaired the job link and did not create a duplicate.`,
    };
  }
  return {
    heading: 'Job → Work Order already linked',
    message: `${prepared.number} already exists for ${label}. Ostrabel did not create a duplicate.`,
  };
}
