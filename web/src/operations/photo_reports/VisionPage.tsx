// The page "Vision · Job photos": what photo reports are for, and every report of the business
// with the start of a new one.
import { PageHeader } from '../../ui';
import { PhotoReportsList } from './PhotoReportsList';
import './photo_reports.css';

export interface VisionPageProps {
  workspaceId: string;
  /** Opens the jobs page. */
  onOpenJobs: () => void;
}

const STEPS = ['Choose the job', 'Take photos and add notes', 'Review and save'];

export function VisionPage({ workspaceId, onOpenJobs }: VisionPageProps) {
  return (
    <section className="records-page vision-page">
      <PageHeader
        eyebrow="OSTRABEL VISION"
        title="Vision · Job photos"
        subtitle="Capture the visit. Review the findings. Give your customer a clear record of the work."
      />
      <ol className="vision-steps">
        {STEPS.map((step, index) => (
          <li key={step}>
            <strong>{index + 1}</strong> {step}
          </li>
        ))}
      </ol>
      <PhotoReportsList workspaceId={workspaceId} onOpenJobs={onOpenJobs} />
    </section>
  );
}
