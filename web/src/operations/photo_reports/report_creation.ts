// Creating a report with an id proposed by this page: the id is kept until the service
// confirms the report, so pressing again after a failure cannot create a second report.
import { create_report } from './vision_request';
import type { PhotoReport } from './report_model';

type CreateReport = typeof create_report;

export class ReportCreation {
  private next_id: string;

  constructor(
    private readonly new_id: () => string = () => crypto.randomUUID(),
    private readonly create: CreateReport = create_report,
  ) {
    this.next_id = new_id();
  }

  /** The id the next creation sends. */
  get id(): string {
    return this.next_id;
  }

  async open(workspace_id: string, job_id: string, work_order_id: string): Promise<PhotoReport> {
    const report = await this.create(workspace_id, this.next_id, job_id, work_order_id);
    this.next_id = this.new_id();
    return report;
  }
}
