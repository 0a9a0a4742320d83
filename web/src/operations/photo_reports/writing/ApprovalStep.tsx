// Step "03" of a draft report: the technician's confirmation, saving and approval.
import { captions_complete, CAPTION_NEEDED_MESSAGE } from './report_content';
import type { ReportPhoto } from './report_types';

export const CONFIRMATION_TEXT =
  'I reviewed the photos and findings, confirmed the work performed, reviewed the proposed parts/materials, and checked the customer summary.';
export const VIEWER_TEXT = 'Your account can view this report. A company editor must review and approve it.';

export interface ApprovalStepProps {
  can_edit: boolean;
  photos: readonly ReportPhoto[];
  confirmed: boolean;
  set_confirmed: (confirmed: boolean) => void;
  /** Whether "Approve report" may be pressed now. */
  approvable: boolean;
  disabled: boolean;
  save: () => void;
  approve: () => void;
}

export function ApprovalStep({
  can_edit,
  photos,
  confirmed,
  set_confirmed,
  approvable,
  disabled,
  save,
  approve,
}: ApprovalStepProps) {
  return (
    <section className="report-step" aria-labelledby="report-step-03">
      <header className="report-step-head">
        <span className="report-step-number">03</span>
        <h3 id="report-step-03">Technician approval</h3>
      </header>
      {can_edit ? (
        <>
          <label className="report-check">
            <input
              type="checkbox"
              checked={confirmed}
              disabled={disabled}
              onChange={(event) => set_confirmed(event.target.checked)}
            />
            {CONFIRMATION_TEXT}
          </label>
          {!captions_complete(photos) && (
            <p className="alert" role="alert">
              {CAPTION_NEEDED_MESSAGE}
            </p>
          )}
          <div className="button-row">
            <button type="button" className="button-ghost" disabled={disabled} onClick={save}>
              Save draft
            </button>
            <button type="button" className="button-primary" disabled={disabled || !approvable} onClick={approve}>
              Approve report
            </button>
          </div>
          <p className="muted">
            Approval preserves this documentation. It does not approve an invoice, collect payment, reserve or consume
            stock, or confirm that proposed parts were used. Review those actions separately in the work order and
            billing. Start a new visit report for later work.
          </p>
        </>
      ) : (
        <p className="muted">{VIEWER_TEXT}</p>
      )}
    </section>
  );
}
