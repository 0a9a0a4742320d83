// Reading what the reports page needs: the records of its modules, read in parallel.
import { list_module_records } from '../../data/store';
import { REPORT_MODULES, type ReportRecords } from './report_model';

export const REPORT_LOAD_FAILED = 'Could not build reports from local data.';

export async function load_report_records(workspace_id: string): Promise<ReportRecords> {
  const lists = await Promise.all(REPORT_MODULES.map((module_id) => list_module_records(workspace_id, module_id)));
  return Object.fromEntries(REPORT_MODULES.map((module_id, index) => [module_id, lists[index]]));
}
