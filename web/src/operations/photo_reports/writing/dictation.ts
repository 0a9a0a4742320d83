// Dictation that runs only on this device: the browser's speech recognition, forced to process
// locally, with final results only. No audio leaves the device or is kept; the transcript is
// text the user reviews before adding it to the report.

export const VOICE_TRANSCRIPT_LIMIT = 4_000;

export const DICTATION_UNAVAILABLE =
  'On-device dictation is unavailable in this browser. Type your notes below instead.';
export const DICTATION_NOT_GUARANTEED =
  'This browser cannot guarantee on-device dictation. Type your notes below instead.';
export const LANGUAGE_PACK_NOT_READY =
  'The on-device language pack is not ready. Enable it in your browser or type your notes below.';
export const LISTENING_MESSAGE = 'Listening on this device. Stop dictation to edit the transcript.';
export const TRANSCRIPT_LIMIT_MESSAGE =
  'The 4,000-character transcript limit was reached. Review and add these notes before continuing.';
export const MICROPHONE_REFUSED_MESSAGE =
  'Microphone permission was not granted. You can type or edit your transcript.';
export const DICTATION_STOPPED_MESSAGE = 'Dictation stopped. Review the captured text or type your notes.';
export const DICTATION_FAILED_MESSAGE = 'Dictation is unavailable. Type below instead.';

/** One recognised phrase and whether it is final. */
export interface RecognitionResultLike {
  readonly isFinal: boolean;
  readonly length: number;
  readonly [index: number]: { transcript: string };
}

export interface RecognitionEventLike {
  readonly resultIndex: number;
  readonly results: { readonly length: number; readonly [index: number]: RecognitionResultLike };
}

/** The part of the browser's speech recognition that dictation uses. */
export interface RecognitionLike {
  lang: string;
  continuous: boolean;
  interimResults: boolean;
  processLocally?: boolean;
  onresult: ((event: RecognitionEventLike) => void) | null;
  onerror: ((event: { error: string; message?: string }) => void) | null;
  onend: (() => void) | null;
  start(): void;
  stop(): void;
  abort(): void;
}

export interface RecognitionEngine {
  new (): RecognitionLike;
  /** Whether a language can be recognised on this device. */
  available?: (options: { langs: string[]; processLocally: boolean }) => Promise<string>;
}

/** The browser's speech recognition, or null. */
export function browser_recognition(): RecognitionEngine | null {
  if (typeof window === 'undefined') return null;
  const scope = window as unknown as {
    SpeechRecognition?: RecognitionEngine;
    webkitSpeechRecognition?: RecognitionEngine;
  };
  return scope.SpeechRecognition ?? scope.webkitSpeechRecognition ?? null;
}

export function dictation_language(): string {
  return (typeof navigator !== 'undefined' && navigator.language) || 'en-US';
}

/** The box's text: the text present at the start, then each final phrase, separated by blanks, capped at the limit. */
export function compose_transcript(base: string, phrases: readonly string[]): { text: string; full: boolean } {
  const joined = [base, ...phrases.map((phrase) => phrase.trim())].filter((part) => part !== '').join(' ');
  const full = joined.length >= VOICE_TRANSCRIPT_LIMIT;
  return { text: joined.slice(0, VOICE_TRANSCRIPT_LIMIT), full };
}

export interface DictationHandlers {
  /** The box's new text. */
  on_text: (text: string) => void;
  /** Dictation ended; with the sentence to show, or null when the user stopped it. */
  on_end: (message: string | null) => void;
}

export interface DictationSession {
  stop(): void;
}

/**
 * Starts dictation after `base`. Throws the sentence to show when the browser cannot recognise
 * speech on this device in `language`.
 */
export async function start_dictation(
  engine: RecognitionEngine | null,
  language: string,
  base: string,
  handlers: DictationHandlers,
): Promise<DictationSession> {
  if (!engine || typeof engine.available !== 'function') throw new Error(DICTATION_UNAVAILABLE);
  const recognition = new engine();
  if (!('processLocally' in recognition)) throw new Error(DICTATION_NOT_GUARANTEED);
  const availability = await engine.available({ langs: [language], processLocally: true });
  if (availability !== 'available') throw new Error(LANGUAGE_PACK_NOT_READY);

  recognition.lang = language;
  recognition.continuous = true;
  recognition.interimResults = false;
  recognition.processLocally = true;

  const phrases: string[] = [];
  let active = true;
  const finish = (message: string | null) => {
    if (!active) return;
    active = false;
    handlers.on_end(message);
  };
  recognition.onresult = (event) => {
    if (!active) return;
    for (let index = event.resultIndex; index < event.results.length; index += 1) {
      const result = event.results[index];
      if (result.isFinal) phrases[index] = result[0]?.transcript ?? '';
    }
    const { text, full } = compose_transcript(
      base,
      phrases.filter((phrase) => phrase !== undefined),
    );
    handlers.on_text(text);
    if (full) {
      finish(TRANSCRIPT_LIMIT_MESSAGE);
      recognition.abort();
    }
  };
  recognition.onerror = (event) => {
    if (!active) return;
    finish(event.error === 'not-allowed' ? MICROPHONE_REFUSED_MESSAGE : DICTATION_STOPPED_MESSAGE);
    recognition.abort();
  };
  recognition.onend = () => finish(null);
  recognition.start();
  return {
    stop() {
      if (!active) return;
      finish(null);
      recognition.stop();
    },
  };
}
