import { describe, expect, it, vi } from 'vitest';
import { compose_transcript, start_dictation } from './dictation';
import { fake_recognition } from './test_support/fake_recognition';

describe('on-device dictation', () => {
  it.each([
    {
      case: 'no speech recognition',
      make: () => null,
      message: 'On-device dictation is unavailable in this browser. Type your notes below instead.',
    },
    {
      case: 'no availability report',
      make: () => fake_recognition({ availability: 'none' }).engine,
      message: 'On-device dictation is unavailable in this browser. Type your notes below instead.',
    },
    {
      case: 'no on-device processing',
      make: () => fake_recognition({ local: false }).engine,
      message: 'This browser cannot guarantee on-device dictation. Type your notes below instead.',
    },
    {
      case: 'a language pack still downloadable',
      make: () => fake_recognition({ availability: 'downloadable' }).engine,
      message: 'The on-device language pack is not ready. Enable it in your browser or type your notes below.',
    },
  ])('refuses to start with $case', async ({ make, message }) => {
    await expect(start_dictation(make(), 'en-US', '', { on_text: () => {}, on_end: () => {} })).rejects.toThrow(
      message,
    );
  });

  it('listens continuously on the device for final results in the given language', async () => {
    const fake = fake_recognition();
    await start_dictation(fake.engine, 'de-DE', '', { on_text: () => {}, on_end: () => {} });
    const [instance] = fake.instances;
    expect(fake.asked).toEqual([{ langs: ['de-DE'], processLocally: true }]);
    expect(instance).toMatchObject({
      lang: 'de-DE',
      continuous: true,
      interimResults: false,
      processLocally: true,
      started: true,
    });
  });

  it('adds each final phrase after the text present at the start, separated by blanks', async () => {
    const fake = fake_recognition();
    const on_text = vi.fn();
    await start_dictation(fake.engine, 'en-US', 'Typed first.', { on_text, on_end: () => {} });
    fake.instances[0].say('Blower is loud');
    fake.instances[0].say(' filter clogged ');
    expect(on_text).toHaveBeenLastCalledWith('Typed first. Blower is loud filter clogged');
  });

  it('stops at 4,000 characters and keeps the first 4,000', async () => {
    const fake = fake_recognition();
    const on_text = vi.fn();
    const on_end = vi.fn();
    await start_dictation(fake.engine, 'en-US', 'a'.repeat(3_990), { on_text, on_end });
    fake.instances[0].say('b'.repeat(30));
    expect(on_text).toHaveBeenLastCalledWith(`${'a'.repeat(3_990)} ${'b'.repeat(9)}`);
    expect(on_end).toHaveBeenCalledWith(
      'The 4,000-character transcript limit was reached. Review and add these notes before continuing.',
    );
    expect(fake.instances[0].stopped).toBe(true);
    fake.instances[0].say('more');
    expect(on_text).toHaveBeenCalledTimes(1);
  });

  it.each([
    { error: 'not-allowed', message: 'Microphone permission was not granted. You can type or edit your transcript.' },
    { error: 'network', message: 'Dictation stopped. Review the captured text or type your notes.' },
    { error: 'no-speech', message: 'Dictation stopped. Review the captured text or type your notes.' },
  ])('ends on the recognition error $error', async ({ error, message }) => {
    const fake = fake_recognition();
    const on_end = vi.fn();
    await start_dictation(fake.engine, 'en-US', '', { on_text: () => {}, on_end });
    fake.instances[0].fail(error);
    expect(on_end).toHaveBeenCalledTimes(1);
    expect(on_end).toHaveBeenCalledWith(message);
  });

  it('ignores results that arrive after the user stopped', async () => {
    const fake = fake_recognition();
    const on_text = vi.fn();
    const on_end = vi.fn();
    const session = await start_dictation(fake.engine, 'en-US', '', { on_text, on_end });
    session.stop();
    fake.instances[0].say('late words');
    expect(on_text).not.toHaveBeenCalled();
    expect(on_end).toHaveBeenCalledWith(null);
  });

  it('composes the box text with the cap', () => {
    expect(compose_transcript('', ['one', 'two'])).toEqual({ text: 'one two', full: false });
    expect(compose_transcript('x'.repeat(3_999), ['y'])).toEqual({ text: `${'x'.repeat(3_999)} `, full: true });
  });
});
