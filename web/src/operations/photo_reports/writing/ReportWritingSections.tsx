// The writing half of the photo report editor: step "02" (the written report, dictation and the
// AI suggestion), step "03" (approval of a draft, or the customer hand-off of an approved
// report), the reviewed history, and the operational hand-off of an approved report. The
// editor owns the report, its local content, the one-at-a-time operation gate and the call to
// the photo service, and hands them in.
import { useState } from 'react';
import { AiSuggestionPanel } from './AiSuggestionPanel';
import { ApprovalStep } from './ApprovalStep';
import { CustomerHandoff } from './CustomerHandoff';
import { HistoryReview } from './HistoryReview';
import { append_to_notes, apply_suggestion, may_approve } from './report_content';
import { report_of, result_of, suggestion_of, type AiSuggestion } from './report_reply';
import type { PhotoReport, ReportContent, ReportPhoto, RunOperation, VisionCall } from './report_types';
import { ReviewedWorkPanel } from './ReviewedWorkPanel';
import { VoiceNotes } from './VoiceNotes';
import { WritingStep } from './WritingStep';
import type { RecognitionEngine } from './dictation';
import './writing.css';

export const DRAFT_SAVED = 'Draft saved. You can return to this visit later.';
export const REPORT_APPROVED = 'Report approved and saved to the job history.';

export interface ReportWritingSectionsProps {
  report: PhotoReport;
  content: ReportContent;
  set_content: (content: ReportContent) => void;
  photos: readonly ReportPhoto[];
  can_edit: boolean;
  ai_available: boolean;
  /** An editor operation runs. */
  busy: boolean;
  /** The local content differs from the saved report. */
  unsaved: boolean;
  /** A recovered local draft waits for the user to restore or discard it. */
  draft_waiting: boolean;
  run: RunOperation;
  request: VisionCall;
  /** Saves the local content (`save`) and answers the saved report. */
  save: () => Promise<PhotoReport>;
  /** A report the service answered (approved, or with new sources) replaces the local one and its content. */
  on_report: (report: PhotoReport) => void | Promise<void>;
  /** Speech recognition for dictation; the browser's when not given. */
  speech?: RecognitionEngine | null;
  /** Fetches photo links for the customer report; the browser's fetch when not given. */
  fetcher?: typeof fetch;
}

export function ReportWritingSections(props: ReportWritingSectionsProps) {
  const { report, content, photos, can_edit, busy, unsaved, draft_waiting, run, request } = props;
  const [confirmed, set_confirmed] = useState(false);
  const [suggestion, set_suggestion] = useState<AiSuggestion | null>(null);
  const approved = report.status === 'approved';
  const editable = can_edit && !approved;
  const locked = busy || draft_waiting;

  // Any edit of the written report asks for the approval confirmation again.
  const edit = (next: ReportContent) => {
    set_confirmed(false);
    props.set_content(next);
  };

  const generate = () =>
    void run('Drafting from photos', async () => {
      const saved = unsaved ? await props.save() : report;
      set_suggestion(suggestion_of(await request('draft', { report_id: saved.id, revision: saved.revision })));
    });

  const accept = () => {
    if (!suggestion) return;
    edit(apply_suggestion(content, suggestion.draft));
    set_suggestion(null);
  };

  const save_draft = () =>
    void run('Saving draft', async () => {
      await props.save();
      return DRAFT_SAVED;
    });

  const approve = () =>
    void run('Approving report', async () => {
      const reply = await request('command', {
        action: 'approve',
        report_id: report.id,
        revision: report.revision,
        payload: { content, reviewed: true },
      });
      await props.on_report(report_of(result_of(reply)));
      set_confirmed(false);
      return REPORT_APPROVED;
    });

  const sources_saved = async (next: PhotoReport) => {
    set_confirmed(false);
    set_suggestion(null);
    await props.on_report(next);
  };

  return (
    <div className="report-writing">
      <WritingStep
        report={report}
        content={content}
        photos={photos}
        editable={editable}
        locked={locked}
        unsaved={unsaved}
        edit={edit}
        voice_notes={
          <VoiceNotes
            disabled={locked}
            engine={props.speech}
            insert={(text) => edit({ ...content, technician_notes: append_to_notes(content.technician_notes, text) })}
          />
        }
        ai_panel={
          <AiSuggestionPanel
            available={props.ai_available}
            has_photos={photos.length > 0}
            disabled={locked}
            suggestion={suggestion}
            generate={generate}
            accept={accept}
            discard={() => set_suggestion(null)}
          />
        }
      />
      {approved ? (
        <CustomerHandoff
          report={report}
          can_edit={can_edit}
          disabled={busy}
          run={run}
          request={request}
          fetcher={props.fetcher}
        />
      ) : (
        <ApprovalStep
          can_edit={can_edit}
          photos={photos}
          confirmed={confirmed}
          set_confirmed={set_confirmed}
          approvable={may_approve(content, photos, confirmed)}
          disabled={locked}
          save={save_draft}
          approve={approve}
        />
      )}
      <HistoryReview
        key={report.id}
        report={report}
        editable={editable}
        blocked={busy || unsaved || draft_waiting}
        request={request}
        on_saved={sources_saved}
      />
      {approved && <ReviewedWorkPanel report={report} can_edit={can_edit} busy={busy} request={request} />}
    </div>
  );
}
