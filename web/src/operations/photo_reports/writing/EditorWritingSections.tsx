// The writing sections inside the photo report editor: the editor's report, text, operation
// gate and photo service handed to them.
import type { PhotoReportEditorSession } from '../use_photo_report_editor';
import { vision_request } from '../vision_request';
import { ReportWritingSections } from './ReportWritingSections';
import type { RunOperation, VisionCall } from './report_types';

export interface EditorWritingSectionsProps {
  workspace_id: string;
  editor: PhotoReportEditorSession;
}

export function EditorWritingSections({ workspace_id, editor }: EditorWritingSectionsProps) {
  const { state, actions, set_notice } = editor;
  if (!state.loaded) return null;
  const { report, photos, canEdit, aiAvailable } = state.loaded;

  const request: VisionCall = (operation, body) =>
    operation === 'report'
      ? vision_request(workspace_id, 'report', { method: 'GET' }, { id: (body as { id: string }).id })
      : vision_request(workspace_id, operation, { method: 'POST', body });

  const run: RunOperation = (label, work) =>
    actions.run(label, async () => {
      const said = await work();
      if (said) set_notice(said);
    });

  return (
    <ReportWritingSections
      report={report}
      content={state.draft.content}
      set_content={(content) => actions.edit({ content })}
      photos={photos}
      can_edit={canEdit}
      ai_available={aiAvailable}
      busy={state.busy !== ''}
      unsaved={state.unsaved}
      draft_waiting={!state.read_only && state.recovery.candidate !== null}
      run={run}
      request={request}
      save={actions.save_unsaved}
      on_report={() => actions.reload_report(true)}
    />
  );
}
