// "Add notes by voice or text": a transcript box filled by typing or by dictation on this
// device, added to the technician notes only when the user chooses to.
import { useEffect, useRef, useState } from 'react';
import { Field, failure_message, type ActionNotice, StatusNotice } from '../../../ui';
import {
  browser_recognition,
  dictation_language,
  DICTATION_FAILED_MESSAGE,
  LISTENING_MESSAGE,
  start_dictation,
  TRANSCRIPT_LIMIT_MESSAGE,
  VOICE_TRANSCRIPT_LIMIT,
  type DictationSession,
  type RecognitionEngine,
} from './dictation';

export const ADDED_MESSAGE = 'Added to technician notes for review. Save the report to confirm the changes.';
const NOT_ADDED_MESSAGE = 'The text was not added. Keep your transcript and retry.';

export interface VoiceNotesProps {
  disabled: boolean;
  /** Adds the reviewed text to the technician notes; throws the sentence to show when it cannot. */
  insert: (text: string) => void;
  /** The speech recognition to use; the browser's when not given. */
  engine?: RecognitionEngine | null;
}

export function VoiceNotes({ disabled, insert, engine }: VoiceNotesProps) {
  const [transcript, set_transcript] = useState('');
  const [checking, set_checking] = useState(false);
  const [listening, set_listening] = useState(false);
  const [notice, set_notice] = useState<ActionNotice | null>(null);
  const session = useRef<DictationSession | null>(null);

  const stop = () => {
    session.current?.stop();
    session.current = null;
  };

  // A busy editor takes the box away from dictation; so does closing it.
  useEffect(() => {
    if (disabled) stop();
  }, [disabled]);
  useEffect(() => stop, []);

  const start = async () => {
    set_checking(true);
    set_notice(null);
    try {
      const chosen = engine === undefined ? browser_recognition() : engine;
      session.current = await start_dictation(chosen, dictation_language(), transcript, {
        on_text: set_transcript,
        on_end: (message) => {
          session.current = null;
          set_listening(false);
          set_notice(
            message ? { kind: message === TRANSCRIPT_LIMIT_MESSAGE ? 'success' : 'error', text: message } : null,
          );
        },
      });
      set_listening(true);
      set_notice({ kind: 'success', text: LISTENING_MESSAGE });
    } catch (error) {
      set_notice({ kind: 'error', text: failure_message(error, DICTATION_FAILED_MESSAGE) });
    } finally {
      set_checking(false);
    }
  };

  const add = () => {
    try {
      insert(transcript);
      set_transcript('');
      set_notice({ kind: 'success', text: ADDED_MESSAGE });
    } catch (error) {
      set_notice({ kind: 'error', text: failure_message(error, NOT_ADDED_MESSAGE) });
    }
  };

  return (
    <details className="voice-notes">
      <summary>Add notes by voice or text</summary>
      <p className="muted">
        Dictation requires a browser with on-device speech recognition and an installed language pack. It starts only
        when you choose Start. Ostrabel does not upload or store an audio recording. Review the transcript before adding
        it to the report.
      </p>
      <div className="button-row">
        {listening ? (
          <button type="button" className="button-ghost" onClick={stop}>
            Stop dictation
          </button>
        ) : (
          <button type="button" className="button-ghost" disabled={disabled || checking} onClick={() => void start()}>
            {checking ? 'Checking dictation…' : 'Start on-device dictation'}
          </button>
        )}
      </div>
      <Field label="Editable transcript or typed notes">
        {(id) => (
          <textarea
            id={id}
            value={transcript}
            maxLength={VOICE_TRANSCRIPT_LIMIT}
            disabled={disabled || listening}
            onChange={(event) => set_transcript(event.target.value.slice(0, VOICE_TRANSCRIPT_LIMIT))}
            rows={4}
          />
        )}
      </Field>
      <button
        type="button"
        className="button-ghost"
        disabled={disabled || listening || transcript.trim() === ''}
        onClick={add}
      >
        Add reviewed text to technician notes
      </button>
      <StatusNotice notice={notice} />
    </details>
  );
}
