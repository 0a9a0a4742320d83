// The state of a reports list: the pages loaded so far, the business's jobs for the picker,
// and the creation of a report with an id kept until it succeeds.
import { useCallback, useEffect, useRef, useState } from 'react';
import { parse_record_data } from '../../data/catalogue/record_data';
import { list_module_records, watch_data_changes } from '../../data/store';
import { ReportCreation } from './report_creation';
import { has_older_reports, job_label, merge_reports_page, type JobChoice } from './report_list';
import type { PhotoReport } from './report_model';
import { list_reports } from './vision_request';
import { REQUEST_FAILED_MESSAGE } from './use_photo_report_editor';
import { failure_message } from '../../ui/failure_message';

export interface ReportsListScope {
  workspaceId: string;
  jobId?: string;
  workOrderId?: string;
  customerId?: string;
}

const message_of = (error: unknown) => failure_message(error, REQUEST_FAILED_MESSAGE);

export function usePhotoReportsList({ workspaceId, jobId = '', workOrderId = '', customerId = '' }: ReportsListScope) {
  const [reports, set_reports] = useState<PhotoReport[]>([]);
  const [page, set_page] = useState(0);
  const [older, set_older] = useState(false);
  const [can_edit, set_can_edit] = useState(false);
  const [loading, set_loading] = useState(true);
  const [error, set_error] = useState('');
  const [jobs, set_jobs] = useState<JobChoice[] | null>(null);
  const [creating, set_creating] = useState(false);
  const [reload_count, set_reload_count] = useState(0);
  const creation = useRef<ReportCreation | null>(null);
  creation.current ??= new ReportCreation();
  const generation = useRef(0);

  const load_page = useCallback(
    async (next_page: number) => {
      const mine = ++generation.current;
      set_loading(true);
      set_error('');
      try {
        const answer = await list_reports(workspaceId, { job: jobId, customer: customerId }, next_page);
        if (mine !== generation.current) return;
        set_reports((listed) => merge_reports_page(listed, next_page, answer.reports));
        set_page(next_page);
        set_older(has_older_reports(answer.reports.length));
        set_can_edit(answer.canEdit);
      } catch (failure) {
        if (mine === generation.current) set_error(message_of(failure));
      } finally {
        if (mine === generation.current) set_loading(false);
      }
    },
    [workspaceId, jobId, customerId],
  );

  useEffect(() => {
    void load_page(0);
  }, [load_page, reload_count]);

  // The picker's jobs, when the list is neither a job's nor a customer's; read again when the
  // business's records change (a synchronisation that brought jobs, a job added meanwhile).
  const [jobs_version, set_jobs_version] = useState(0);
  useEffect(
    () =>
      watch_data_changes((changed) => {
        if (changed === undefined || changed === workspaceId) set_jobs_version((value) => value + 1);
      }),
    [workspaceId],
  );
  useEffect(() => {
    if (jobId || customerId) {
      set_jobs(null);
      return undefined;
    }
    let live = true;
    list_module_records(workspaceId, 'jobs').then(
      (records) => {
        if (live)
          set_jobs(
            records.map((record) => ({
              id: record.id,
              label: job_label(record.id, parse_record_data(record.data_json)),
            })),
          );
      },
      () => {
        if (live) set_jobs([]);
      },
    );
    return () => {
      live = false;
    };
  }, [workspaceId, jobId, customerId, jobs_version]);

  const reload = useCallback(() => set_reload_count((value) => value + 1), []);
  const load_older = useCallback(() => void load_page(page + 1), [load_page, page]);

  /** Creates a report for the job; answers its id, or null after a failure (shown as the error). */
  const create = useCallback(
    async (job: string): Promise<string | null> => {
      if (creating || !job) return null;
      set_creating(true);
      set_error('');
      try {
        const report = await creation.current!.open(workspaceId, job, workOrderId);
        reload();
        return report.id;
      } catch (failure) {
        set_error(message_of(failure));
        return null;
      } finally {
        set_creating(false);
      }
    },
    [creating, workspaceId, workOrderId, reload],
  );

  return { reports, older, can_edit, loading, error, jobs, creating, reload, load_older, create };
}

export const use_photo_reports_list = usePhotoReportsList;
