// The writing sections inside a small stand-in of the report editor: it holds the report and
// its local content, runs one operation at a time and shows the operation's notice or error.
import { useState } from 'react';
import { failure_message } from '../../../../ui';
import { ReportWritingSections } from '../ReportWritingSections';
import type { RecognitionEngine } from '../dictation';
import type { PhotoReport, ReportPhoto, RunOperation, VisionCall } from '../report_types';

export interface HarnessProps {
  report: PhotoReport;
  photos: ReportPhoto[];
  request: VisionCall;
  can_edit?: boolean;
  ai_available?: boolean;
  draft_waiting?: boolean;
  speech?: RecognitionEngine | null;
  fetcher?: typeof fetch;
}

export function WritingHarness(props: HarnessProps) {
  const [report, set_report] = useState(props.report);
  const [content, set_content] = useState(props.report.content);
  const [busy, set_busy] = useState('');
  const [notice, set_notice] = useState('');
  const [error, set_error] = useState('');
  const unsaved = JSON.stringify(content) !== JSON.stringify(report.content);

  const take = (next: PhotoReport) => {
    set_report(next);
    set_content(next.content);
  };

  const run: RunOperation = async (label, work) => {
    if (busy) return;
    set_busy(label);
    set_notice('');
    set_error('');
    try {
      const said = await work();
      if (said) set_notice(said);
    } catch (failure) {
      set_error(failure_message(failure, 'The request did not complete. Please try again.'));
    } finally {
      set_busy('');
    }
  };

  const save = async () => {
    const reply = (await props.request('command', {
      action: 'save',
      report_id: report.id,
      revision: report.revision,
      payload: { content },
    })) as { result: PhotoReport };
    take(reply.result);
    return reply.result;
  };

  return (
    <div>
      {busy && <p>{busy}…</p>}
      {notice && <p role="status">{notice}</p>}
      {error && <p role="alert">{error}</p>}
      <ReportWritingSections
        report={report}
        content={content}
        set_content={set_content}
        photos={props.photos}
        can_edit={props.can_edit ?? true}
        ai_available={props.ai_available ?? false}
        busy={busy !== ''}
        unsaved={unsaved}
        draft_waiting={props.draft_waiting ?? false}
        run={run}
        request={props.request}
        save={save}
        on_report={take}
        speech={props.speech}
        fetcher={props.fetcher}
      />
    </div>
  );
}
