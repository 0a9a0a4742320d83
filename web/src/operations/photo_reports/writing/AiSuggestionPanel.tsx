// "Draft from the photos": an AI suggestion of the findings and the customer summary, shown for
// review before anything of it enters the report.
import type { AiSuggestion } from './report_reply';

export const AI_NOT_ENABLED = 'AI drafting is not enabled yet. You can complete and approve this report manually.';

export interface AiSuggestionPanelProps {
  available: boolean;
  has_photos: boolean;
  disabled: boolean;
  suggestion: AiSuggestion | null;
  generate: () => void;
  accept: () => void;
  discard: () => void;
}

export function AiSuggestionPanel({
  available,
  has_photos,
  disabled,
  suggestion,
  generate,
  accept,
  discard,
}: AiSuggestionPanelProps) {
  return (
    <section className="report-ai" aria-label="Draft from the photos">
      <h4>Draft from the photos</h4>
      <p className="muted">
        AI can suggest visible findings and a customer summary. Review every suggestion before adding it.
      </p>
      {available ? (
        <>
          <p className="muted">
            Your saved photos, notes, and selected history sources will be sent to Anthropic to draft this report.
          </p>
          <button type="button" className="button-ghost" disabled={disabled || !has_photos} onClick={generate}>
            Generate AI draft
          </button>
        </>
      ) : (
        <p className="muted">{AI_NOT_ENABLED}</p>
      )}
      {suggestion && (
        <div className="report-ai-review" role="group" aria-label="Review the AI suggestion">
          <h5>Review the AI suggestion</h5>
          <h6>History sources cited by this suggestion</h6>
          {suggestion.sources.length ? (
            <ul>
              {suggestion.sources.map((source) => (
                <li key={source.source_key}>
                  {source.label} · {source.source_key} · version {source.version}
                </li>
              ))}
            </ul>
          ) : (
            <p className="muted">No history records cited by this suggestion.</p>
          )}
          <p>{suggestion.draft.customer_summary}</p>
          <ul>
            {suggestion.draft.findings.map((finding, index) => (
              <li key={index}>
                {finding.title} — {finding.detail}
              </li>
            ))}
          </ul>
          <p>
            <strong>Limitations:</strong>{' '}
            {suggestion.draft.limitations.trim() || 'None suggested; confirm this yourself.'}
          </p>
          <p>
            <strong>Follow-up:</strong> {suggestion.draft.follow_up.trim() || 'None suggested.'}
          </p>
          <p className="muted">
            Adding this draft replaces the findings, summary, follow-up, limitations, and materials below. Your
            work-performed notes stay intact.
          </p>
          <div className="button-row">
            <button type="button" className="button-primary" disabled={disabled} onClick={accept}>
              Add draft for editing
            </button>
            <button type="button" className="button-ghost" disabled={disabled} onClick={discard}>
              Discard suggestion
            </button>
          </div>
        </div>
      )}
    </section>
  );
}
