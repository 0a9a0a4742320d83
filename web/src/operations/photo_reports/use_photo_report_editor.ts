// The state of an open photo report: the saved report and its photos, the edited text, the
// photo waiting for upload, and the one operation running at a time. Screens render it and
// call its actions; the rules live in the plain modules beside it.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { draft_storage_key } from '../../records/drafts';
import { failure_message } from '../../ui/failure_message';
import { use_draft_recovery, type DraftRecovery } from '../../records/use_draft_recovery';
import { photo_digest } from './photo_digest';
import {
  delete_pending_photo,
  expired_photo_notice,
  pending_photo_key,
  read_pending_photo,
  write_pending_photo,
  NO_RECOVERY_KEY_MESSAGE,
  type PendingPhoto,
} from './pending_photo_store';
import { prepare_photo } from './prepare_photo';
import {
  EMPTY_CONTENT,
  caption_problem,
  same_content,
  type PhotoReport,
  type PhotoStage,
  type ReportContent,
} from './report_model';
import { upload_pending_photo } from './upload_pending_photo';
import { load_report, remove_photo, save_report, set_photo_caption, type LoadedReport } from './vision_request';

export const REQUEST_FAILED_MESSAGE = 'The request did not complete. Please try again.';
export const UPLOAD_CONFIRMED_NOTICE = 'Photo upload confirmed.';
export const PENDING_FIRST_MESSAGE = 'Finish or discard the pending photo first.';
export const RESTORE_BEFORE_EDITING = 'Restore or discard the recovered draft before editing.';
export const RESTORE_BEFORE_SAVING = 'Restore or discard the recovered draft before saving.';
export const RESTORE_BEFORE_RETRY = 'Restore or discard the recovered draft before retrying the photo.';
export const LOAD_FIRST_MESSAGE = 'Load the report first.';

/** The text kept as a local draft of the report. */
export interface EditorDraft {
  content: ReportContent;
  caption: string;
  stage: PhotoStage;
  follow_up_due: string;
  follow_up_owner: string;
}

const EMPTY_DRAFT: EditorDraft = {
  content: EMPTY_CONTENT,
  caption: '',
  stage: 'before',
  follow_up_due: '',
  follow_up_owner: '',
};

/** What the editor asks the person; tests answer for them. */
export interface EditorPrompts {
  confirm: (question: string) => boolean;
  prompt: (question: string, current: string) => string | null;
}

export const browser_prompts: EditorPrompts = {
  confirm: (question) => window.confirm(question),
  prompt: (question, current) => window.prompt(question, current),
};

export interface PhotoReportEditorState {
  loaded: LoadedReport | null;
  draft: EditorDraft;
  /** The name of the running operation, or "". */
  busy: string;
  error: string;
  notice: string;
  /** Said about the device's photo recovery (unavailable, or a photo the clean-up removed). */
  recovery_notice: string;
  pending: PendingPhoto | null;
  unsaved: boolean;
  read_only: boolean;
  /** The local text draft, with a recovered draft that may wait for a decision. */
  recovery: DraftRecovery<EditorDraft>;
  /** Fields are locked while a recovered draft waits or an operation runs. */
  locked: boolean;
}

const message_of = (error: unknown) => failure_message(error, REQUEST_FAILED_MESSAGE);

export function usePhotoReportEditor(
  workspace_id: string,
  report_id: string,
  prompts: EditorPrompts = browser_prompts,
) {
  const [loaded, set_loaded] = useState<LoadedReport | null>(null);
  const [draft, set_draft] = useState<EditorDraft>(EMPTY_DRAFT);
  const [busy, set_busy] = useState('');
  const [error, set_error] = useState('');
  const [notice, set_notice] = useState('');
  const [recovery_notice, set_recovery_notice] = useState('');
  const [pending, set_pending] = useState<PendingPhoto | null>(null);
  const [rebase, set_rebase] = useState(0);
  const running = useRef(false);

  const read_only = loaded === null || loaded.report.status !== 'draft' || !loaded.canEdit;
  const recovery = use_draft_recovery(
    draft_storage_key(workspace_id, 'vision', report_id),
    draft,
    set_draft,
    !read_only,
  );
  const unsaved = loaded !== null && !same_content(draft.content, loaded.report.content);
  const waiting_draft = !read_only && recovery.candidate !== null;
  const key = pending_photo_key(workspace_id, report_id);

  // After the saved report replaced the text, the local draft starts again from it.
  const { clear } = recovery;
  useEffect(() => {
    if (rebase > 0) clear();
  }, [rebase, clear]);

  const latest = useRef({ loaded, draft, unsaved, waiting_draft, pending });
  latest.current = { loaded, draft, unsaved, waiting_draft, pending };

  /** Runs one operation under its name; a second one while it runs is ignored. */
  const run = useCallback(async (name: string, act: () => Promise<void>): Promise<void> => {
    if (running.current) return;
    running.current = true;
    set_busy(name);
    set_error('');
    set_notice('');
    try {
      await act();
    } catch (failure) {
      set_error(message_of(failure));
    } finally {
      running.current = false;
      set_busy('');
    }
  }, []);

  const adopt = useCallback((next: LoadedReport, replace_text: boolean) => {
    set_loaded(next);
    if (replace_text) {
      set_draft((current) => ({ ...current, content: next.report.content }));
      set_rebase((value) => value + 1);
    }
  }, []);

  const reload_report = useCallback(
    async (replace_text: boolean) => {
      adopt(await load_report(workspace_id, report_id), replace_text);
    },
    [adopt, workspace_id, report_id],
  );

  /** Saves unsaved text first, so that the operation after it works on the saved report. */
  /** Answers the saved report. */
  const save_unsaved = useCallback(async (): Promise<PhotoReport> => {
    const now = latest.current;
    if (!now.loaded) throw new Error(LOAD_FIRST_MESSAGE);
    if (!now.unsaved) return now.loaded.report;
    if (now.waiting_draft) throw new Error(RESTORE_BEFORE_SAVING);
    const saved = await save_report(workspace_id, now.loaded.report, now.draft.content);
    set_loaded({ ...now.loaded, report: saved });
    set_draft((current) => ({ ...current, content: saved.content }));
    set_rebase((value) => value + 1);
    return saved;
  }, [workspace_id]);

  // Opening: the report, then the photo this device still holds for it.
  useEffect(() => {
    let live = true;
    void run('Loading', async () => {
      const next = await load_report(workspace_id, report_id);
      if (!live) return;
      adopt(next, true);
      try {
        const read = await read_pending_photo(pending_photo_key(workspace_id, report_id));
        if (!live) return;
        set_pending(read.photo);
        if (read.expired) set_recovery_notice(expired_photo_notice(read.expired));
      } catch (failure) {
        if (live) set_recovery_notice(message_of(failure));
      }
    });
    return () => {
      live = false;
    };
  }, [workspace_id, report_id, run, adopt]);

  const upload = useCallback(
    async (photo: PendingPhoto) => {
      await upload_pending_photo(key, workspace_id, report_id, photo, undefined, set_pending);
      set_pending(null);
      await reload_report(false);
    },
    [key, workspace_id, report_id, reload_report],
  );

  const add_photo = useCallback(
    (file: File) => {
      if (latest.current.pending) {
        set_notice('');
        set_error(PENDING_FIRST_MESSAGE);
        return Promise.resolve();
      }
      return run('Protecting photo', async () => {
        await save_unsaved();
        const prepared = await prepare_photo(file);
        const { caption, stage } = latest.current.draft;
        const photo: PendingPhoto = {
          blob: prepared,
          name: prepared.name,
          stage,
          caption: caption.trim(),
          digest: await photo_digest(prepared),
          createdAt: Date.now(),
          beforeIds: [],
          attempted: false,
        };
        set_pending(photo);
        if (!key) throw new Error(NO_RECOVERY_KEY_MESSAGE);
        await write_pending_photo(key, photo);
        await upload(photo);
        set_draft((current) => ({ ...current, caption: '' }));
        set_notice(UPLOAD_CONFIRMED_NOTICE);
      });
    },
    [run, save_unsaved, key, upload],
  );

  const retry_upload = useCallback(
    () =>
      run('Recovering photo', async () => {
        const photo = latest.current.pending;
        if (!photo) return;
        if (latest.current.waiting_draft) throw new Error(RESTORE_BEFORE_RETRY);
        await save_unsaved();
        await upload(photo);
        set_notice(UPLOAD_CONFIRMED_NOTICE);
      }),
    [run, save_unsaved, upload],
  );

  // Back online with a photo waiting and nothing running: try it again.
  useEffect(() => {
    const online = () => {
      if (latest.current.pending && !running.current) void retry_upload();
    };
    window.addEventListener('online', online);
    return () => window.removeEventListener('online', online);
  }, [retry_upload]);

  const discard_pending = useCallback(async () => {
    if (!latest.current.pending) return;
    if (!prompts.confirm('Discard the pending upload? Keep your original photo.')) return;
    await run('Recovering photo', async () => {
      await delete_pending_photo(key);
      set_pending(null);
    });
  }, [prompts, run, key]);

  const edit_caption = useCallback(
    async (photo_id: string, current: string) => {
      const answer = prompts.prompt('Describe what this photo shows:', current);
      if (answer === null) return;
      const problem = caption_problem(answer);
      if (problem) {
        set_notice('');
        set_error(problem);
        return;
      }
      await run('Saving photo description', async () => {
        await save_unsaved();
        await set_photo_caption(workspace_id, latest.current.loaded!.report, photo_id, answer.trim());
        await reload_report(false);
      });
    },
    [prompts, run, save_unsaved, workspace_id, reload_report],
  );

  const remove = useCallback(
    async (photo_id: string) => {
      if (!prompts.confirm('Remove this photo from the visit?')) return;
      await run('Removing photo', async () => {
        await save_unsaved();
        await remove_photo(workspace_id, latest.current.loaded!.report, photo_id);
        await reload_report(false);
      });
    },
    [prompts, run, save_unsaved, workspace_id, reload_report],
  );

  const save = useCallback(
    () =>
      run('Saving draft', async () => {
        if (!latest.current.loaded) throw new Error(LOAD_FIRST_MESSAGE);
        if (latest.current.waiting_draft) throw new Error(RESTORE_BEFORE_SAVING);
        const saved = await save_report(workspace_id, latest.current.loaded.report, latest.current.draft.content);
        set_loaded({ ...latest.current.loaded, report: saved });
        set_draft((current) => ({ ...current, content: saved.content }));
        set_rebase((value) => value + 1);
      }),
    [run, workspace_id],
  );

  const reload = useCallback(async () => {
    if (latest.current.unsaved && !prompts.confirm('Reload the saved report and discard your unsaved changes?')) return;
    await run('Reloading', () => reload_report(true));
  }, [prompts, run, reload_report]);

  /** Changes the local text; refused while a recovered draft waits or the report is read-only. */
  const edit = useCallback(
    (patch: Partial<EditorDraft>) => {
      if (read_only) return;
      if (latest.current.waiting_draft) {
        set_error(RESTORE_BEFORE_EDITING);
        return;
      }
      set_draft((current) => ({ ...current, ...patch }));
    },
    [read_only],
  );

  // Leaving the page while an operation runs asks first; unsaved text is asked by the draft recovery.
  useEffect(() => {
    if (!busy) return undefined;
    const before_unload = (event: BeforeUnloadEvent) => {
      event.preventDefault();
      event.returnValue = '';
    };
    window.addEventListener('beforeunload', before_unload);
    return () => window.removeEventListener('beforeunload', before_unload);
  }, [busy]);

  const state: PhotoReportEditorState = {
    loaded,
    draft,
    busy,
    error,
    notice,
    recovery_notice,
    pending,
    unsaved,
    read_only,
    recovery,
    locked: waiting_draft || busy !== '',
  };

  const actions = useMemo(
    () => ({
      run,
      save_unsaved,
      reload_report,
      add_photo,
      retry_upload,
      discard_pending,
      edit_caption,
      remove,
      save,
      reload,
      edit,
    }),
    [
      run,
      save_unsaved,
      reload_report,
      add_photo,
      retry_upload,
      discard_pending,
      edit_caption,
      remove,
      save,
      reload,
      edit,
    ],
  );

  /** Asks before closing with unsaved text; answers whether the editor may close. */
  const may_close = useCallback(
    () => !running.current && (!latest.current.unsaved || prompts.confirm('Discard your unsaved report changes?')),
    [prompts],
  );

  return { state, actions, may_close, set_error, set_notice };
}

// The name screens call it by; the hook itself is named as React's rules of hooks expect.
export const use_photo_report_editor = usePhotoReportEditor;
export type PhotoReportEditorSession = ReturnType<typeof usePhotoReportEditor>;
