import { describe, expect, it } from 'vitest';
import { SpareWorker } from './spare_worker';
import { InThreadWorker } from './test_support/in_thread_worker';

/** A worker that answers nothing and records what is done to it. */
class FakeWorker extends InThreadWorker {
  constructor() {
    super(() => null);
  }
  /** The worker's script failed: an error event as the platform fires it. */
  fail(): ErrorEvent {
    const event = new ErrorEvent('error', { cancelable: true });
    this.onerror?.(event);
    return event;
  }
}

function supply(failing = false) {
  const started: FakeWorker[] = [];
  const spare = new SpareWorker(() => {
    if (failing) throw new Error('no workers here');
    const worker = new FakeWorker();
    started.push(worker);
    return worker;
  });
  return { spare, started };
}

describe('SpareWorker', () => {
  it('starts one worker when held and hands it to the reading, without starting another', () => {
    const { spare, started } = supply();
    spare.hold();
    expect(started).toHaveLength(1);
    expect(spare.take()).toBe(started[0]);
    expect(started).toHaveLength(1);
    expect(started[0].terminated).toBe(false);
  });

  it('starts a new worker for each reading when nothing holds one', () => {
    const { spare, started } = supply();
    const first = spare.take();
    const second = spare.take();
    expect(started).toEqual([first, second]);
    expect(first).not.toBe(second);
    spare.ready_spare();
    expect(started).toHaveLength(2);
  });

  it.each([
    { name: 'one hold released', holds: 1, released: [0], stopped: true },
    { name: 'one of two holds released', holds: 2, released: [0], stopped: false },
    { name: 'the same hold released twice of two', holds: 2, released: [0, 0], stopped: false },
    { name: 'both of two holds released', holds: 2, released: [0, 1], stopped: true },
  ])('keeps the spare until the last hold is released: $name', ({ holds, released, stopped }) => {
    const { spare, started } = supply();
    const releases = Array.from({ length: holds }, () => spare.hold());
    expect(started).toHaveLength(1);
    for (const k of released) releases[k]();
    expect(started[0].terminated).toBe(stopped);
    // The next reading gets the spare when it is kept, a new worker when it was stopped.
    expect(spare.take() === started[0]).toBe(!stopped);
  });

  it('starts the next spare when asked while held and none waits, and only then', () => {
    const { spare, started } = supply();
    const release = spare.hold();
    spare.ready_spare();
    expect(started).toHaveLength(1);
    spare.take();
    spare.ready_spare();
    expect(started).toHaveLength(2);
    release();
    expect(started[1].terminated).toBe(true);
    expect(started[0].terminated).toBe(false); // the reading stops its own worker
    spare.ready_spare();
    expect(started).toHaveLength(2);
  });

  it('replaces a spare whose script failed before it was taken', () => {
    const { spare, started } = supply();
    spare.hold();
    const event = started[0].fail();
    expect(event.defaultPrevented).toBe(true);
    const taken = spare.take();
    expect(started[0].terminated).toBe(true);
    expect(taken).toBe(started[1]);
  });

  it("leaves a taken worker's failures to the reading", () => {
    const { spare, started } = supply();
    spare.hold();
    const taken = spare.take();
    expect(taken.onerror).toBeNull();
    expect(taken.onmessage).toBeNull();
    started[0].fail();
    spare.hold();
    expect(spare.take()).toBe(started[1]); // the earlier worker's failure does not touch the new spare
    expect(started[1].terminated).toBe(false);
  });

  it('holds nothing when no worker starts, and the reading gets the failure of its own start', () => {
    const { spare } = supply(true);
    const release = spare.hold();
    expect(() => spare.take()).toThrow(new Error('no workers here'));
    release();
  });
});
