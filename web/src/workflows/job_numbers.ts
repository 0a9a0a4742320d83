// The numbers of the jobs that hand-offs make: "JOB-" and the last letters and digits of the id
// of the record a job is made from (a won deal or an appointment). Twelve of them as a rule; when
// another job of the business already holds that number, more of the id, up to all of it, so
// that a number never repeats within a business.
import { find_module_records } from '../data/store';
import { alnum_tail } from './handoff_records';

const JOB_NUMBER_TAIL = 12;
const LONGER_BY = 4;

/** "JOB-" and the last twelve letters and digits of the source record's id, upper case. */
export function job_number_for_source(source_id: string): string {
  return `JOB-${alnum_tail(source_id, JOB_NUMBER_TAIL)}`;
}

/** `job_number_for_source`, lengthened while another job of the business holds the number. */
export async function unrepeated_job_number(workspace_id: string, source_id: string): Promise<string> {
  const whole = alnum_tail(source_id, Number.MAX_SAFE_INTEGER).length;
  for (let length = JOB_NUMBER_TAIL; ; length += LONGER_BY) {
    const number = `JOB-${alnum_tail(source_id, length)}`;
    // Two different ids never end in the same letters and digits all the way through.
    if (length >= whole) return number;
    const holders = await find_module_records(workspace_id, 'jobs', [{ number }], 1);
    if (holders.length === 0) return number;
  }
}
