// "Photo-linked findings": each finding with its observation, review priority and the photos
// that show it.
import { Field } from '../../../ui';
import {
  add_finding,
  change_finding,
  FINDING_DETAIL_LIMIT,
  FINDING_TITLE_LIMIT,
  MAX_FINDINGS,
  PRIORITIES,
  remove_finding,
  toggle_finding_photo,
} from './report_content';
import type { FindingPriority, ReportContent, ReportPhoto } from './report_types';

export interface FindingsEditorProps {
  content: ReportContent;
  photos: readonly ReportPhoto[];
  locked: boolean;
  edit: (next: ReportContent) => void;
}

export function FindingsEditor({ content, photos, locked, edit }: FindingsEditorProps) {
  return (
    <fieldset className="report-findings">
      <legend>Photo-linked findings</legend>
      {content.findings.map((finding, index) => (
        <div className="report-finding" key={index} role="group" aria-label={`Finding ${index + 1}`}>
          <Field label={`Finding ${index + 1}`}>
            {(id) => (
              <input
                id={id}
                value={finding.title}
                maxLength={FINDING_TITLE_LIMIT}
                disabled={locked}
                onChange={(event) => edit(change_finding(content, index, { title: event.target.value }))}
              />
            )}
          </Field>
          <Field label="Observation">
            {(id) => (
              <textarea
                id={id}
                value={finding.detail}
                maxLength={FINDING_DETAIL_LIMIT}
                rows={2}
                disabled={locked}
                onChange={(event) => edit(change_finding(content, index, { detail: event.target.value }))}
              />
            )}
          </Field>
          <Field label="Review priority">
            {(id) => (
              <select
                id={id}
                value={finding.priority}
                disabled={locked}
                onChange={(event) =>
                  edit(change_finding(content, index, { priority: event.target.value as FindingPriority }))
                }
              >
                {PRIORITIES.map((choice) => (
                  <option key={choice.value} value={choice.value}>
                    {choice.label}
                  </option>
                ))}
              </select>
            )}
          </Field>
          <fieldset className="report-finding-photos">
            <legend>Photo evidence</legend>
            {photos.map((photo, at) => (
              <label key={photo.id} className="report-check">
                <input
                  type="checkbox"
                  checked={finding.photo_ids.includes(photo.id)}
                  disabled={locked}
                  onChange={() => edit(toggle_finding_photo(content, index, photo.id))}
                />
                Photo {at + 1}
              </label>
            ))}
          </fieldset>
          {!locked && (
            <button type="button" className="button-ghost" onClick={() => edit(remove_finding(content, index))}>
              Remove finding
            </button>
          )}
        </div>
      ))}
      {!locked && (
        <button
          type="button"
          className="button-ghost"
          disabled={content.findings.length >= MAX_FINDINGS}
          onClick={() => edit(add_finding(content))}
        >
          + Add finding
        </button>
      )}
    </fieldset>
  );
}
