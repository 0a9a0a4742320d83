// A stand-in for the browser's speech recognition: the test says what the device offers and
// then speaks final phrases or raises errors.
import type { RecognitionEngine, RecognitionEventLike, RecognitionLike } from '../dictation';

export interface FakeRecognitionOptions {
  /** What `available` answers; absent: the engine cannot report availability. */
  availability?: string;
  /** Whether an instance can be told to process on the device. */
  local?: boolean;
}

export interface FakeRecognition {
  engine: RecognitionEngine;
  /** The instances made, newest last. */
  instances: FakeInstance[];
  asked: Array<{ langs: string[]; processLocally: boolean }>;
}

export interface FakeInstance extends RecognitionLike {
  started: boolean;
  stopped: boolean;
  /** Adds final phrases as the next results. */
  say(...phrases: string[]): void;
  fail(error: string): void;
}

export function fake_recognition({
  availability = 'available',
  local = true,
}: FakeRecognitionOptions = {}): FakeRecognition {
  const instances: FakeInstance[] = [];
  const asked: FakeRecognition['asked'] = [];
  class Instance implements FakeInstance {
    lang = '';
    continuous = false;
    interimResults = true;
    onresult: RecognitionLike['onresult'] = null;
    onerror: RecognitionLike['onerror'] = null;
    onend: RecognitionLike['onend'] = null;
    started = false;
    stopped = false;
    private results: Array<{ isFinal: boolean; length: number; 0: { transcript: string } }> = [];
    constructor() {
      if (local) (this as RecognitionLike).processLocally = false;
      instances.push(this);
    }
    start() {
      this.started = true;
    }
    stop() {
      this.stopped = true;
      this.onend?.();
    }
    abort() {
      this.stopped = true;
      this.onend?.();
    }
    say(...phrases: string[]) {
      const first = this.results.length;
      for (const transcript of phrases) this.results.push({ isFinal: true, length: 1, 0: { transcript } });
      const event: RecognitionEventLike = { resultIndex: first, results: this.results };
      this.onresult?.(event);
    }
    fail(error: string) {
      this.onerror?.({ error });
    }
  }
  const engine = Instance as unknown as RecognitionEngine;
  if (availability !== undefined && availability !== 'none') {
    engine.available = async (options) => {
      asked.push(options);
      return availability;
    };
  }
  return { engine, instances, asked };
}
