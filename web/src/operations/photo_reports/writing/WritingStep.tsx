// Step "02" of the report editor: the written report, its findings and, for an editable draft,
// the dictation box beside the technician notes.
import type { ReactNode } from 'react';
import { Field } from '../../../ui';
import { FindingsEditor } from './FindingsEditor';
import { field_limit, set_text, type TextField } from './report_content';
import type { PhotoReport, ReportContent, ReportPhoto } from './report_types';

interface TextSpec {
  field: TextField;
  label: string;
  hint?: string;
  rows: number;
}

const TITLE: TextSpec = { field: 'title', label: 'Report title', rows: 1 };
const NOTES: TextSpec = {
  field: 'technician_notes',
  label: 'Technician notes',
  hint: 'Describe the customer’s concern and what you observed. Type here or use the reviewed transcript below.',
  rows: 4,
};
const WORK: TextSpec = {
  field: 'work_performed',
  label: 'Work you performed',
  hint: 'Record the work you actually completed, or state “No work performed.” AI will not fill this field for you.',
  rows: 3,
};
const AFTER_FINDINGS: TextSpec[] = [
  {
    field: 'customer_summary',
    label: 'Customer summary',
    hint: 'The clear explanation your customer will receive.',
    rows: 3,
  },
  {
    field: 'limitations',
    label: 'What could not be verified',
    hint: 'Record inaccessible areas, missing tests, or questions needing follow-up.',
    rows: 3,
  },
  {
    field: 'materials',
    label: 'Parts / materials to review',
    hint: 'Reference notes only. Add confirmed parts to the work order to reserve stock or bill them.',
    rows: 2,
  },
  {
    field: 'follow_up',
    label: 'Recommended follow-up',
    hint: 'After approval, create a linked Ostrabel task for the next step.',
    rows: 2,
  },
];

export interface WritingStepProps {
  report: PhotoReport;
  content: ReportContent;
  photos: readonly ReportPhoto[];
  /** Whether the user may change this report at all (an editor's draft). */
  editable: boolean;
  /** Fields refuse input now (busy editor, or a recovered draft waiting). */
  locked: boolean;
  unsaved: boolean;
  edit: (next: ReportContent) => void;
  /** The dictation box, shown under the technician notes of an editable draft. */
  voice_notes?: ReactNode;
  /** The AI suggestion, above the fields it would replace. */
  ai_panel?: ReactNode;
}

export function WritingStep({
  report,
  content,
  photos,
  editable,
  locked,
  unsaved,
  edit,
  voice_notes,
  ai_panel,
}: WritingStepProps) {
  const read_only = !editable || locked;
  const text_field = ({ field, label, hint, rows }: TextSpec) => (
    <Field label={label} className="report-text" key={field}>
      {(id) => (
        <>
          <textarea
            id={id}
            value={content[field]}
            maxLength={field_limit(field)}
            rows={rows}
            readOnly={!editable}
            disabled={editable && locked}
            aria-describedby={hint ? `${id}-hint` : undefined}
            onChange={(event) => edit(set_text(content, field, event.target.value))}
          />
          {hint && (
            <small className="muted" id={`${id}-hint`}>
              {hint}
            </small>
          )}
        </>
      )}
    </Field>
  );
  return (
    <section className="report-step" aria-labelledby="report-step-02">
      <header className="report-step-head">
        <span className="report-step-number">02</span>
        <h3 id="report-step-02">Review &amp; write</h3>
        <small className="muted">{unsaved ? 'Unsaved changes' : `Saved · revision ${report.revision}`}</small>
      </header>
      {editable && ai_panel}
      {text_field(TITLE)}
      {editable && text_field(NOTES)}
      {editable && voice_notes}
      {text_field(WORK)}
      <FindingsEditor content={content} photos={photos} locked={read_only} edit={edit} />
      {AFTER_FINDINGS.map(text_field)}
    </section>
  );
}
