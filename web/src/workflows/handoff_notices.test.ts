import { describe, expect, it } from 'vitest';
import type { ModuleRecord } from '../data/types';
import { lead_conversion_notice, work_order_for_job_notice } from './handoff_notices';

const contact = (data: Record<string, string>): ModuleRecord => ({
  id: 'rec_c',
  workspace_id: 'ws',
  module_id: 'contacts',
  data_json: JSON.stringify(data),
  created_at: '',
  updated_at: '',
});

describe('hand-off notices', () => {
  it('says whether a lead made a customer or found one', () => {
    expect(lead_conversion_notice({ customer: contact({ name: 'Ada' }), created: true })).toEqual({
      heading: 'Customer created from lead',
      message:
        'Ada now has one customer record. Continue from Customer 360 instead of re-entering the same information.',
    });
    expect(lead_conversion_notice({ customer: contact({}), created: false })).toEqual({
      heading: 'Customer already linked',
      message:
        'This customer was already linked. Ostrabel opened the existing customer record instead of creating a duplicate.',
    });
  });

  it.each([
    [
      { created: true, repairedJobLink: false },
      { number: 'JOB-12' },
      'Job → Work Order prepared',
      'WO-1 is ready for JOB-12. Add the schedule, technician, and required parts before work begins.',
    ],
    [
      { created: false, repairedJobLink: true },
      { customer: 'Ada' },
      'Job → Work Order link repaired',
      'WO-1 was already present for Ada. Ostrabel repaired the job link and did not create a duplicate.',
    ],
    [
      { created: false, repairedJobLink: false },
      {},
      'Job → Work Order already linked',
      'WO-1 already exists for this job. Ostrabel did not create a duplicate.',
    ],
  ])('work order notice %#', (outcome, job, heading, message) => {
    expect(work_order_for_job_notice({ ...outcome, number: 'WO-1' }, job)).toEqual({ heading, message });
  });
});
