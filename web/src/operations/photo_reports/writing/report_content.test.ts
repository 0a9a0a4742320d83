import { describe, expect, it } from 'vitest';
import {
  add_finding,
  append_to_notes,
  apply_suggestion,
  change_finding,
  may_approve,
  set_text,
  toggle_finding_photo,
} from './report_content';
import { photo, report_fixture } from './test_support/report_fixture';

const NOTES_MESSAGE =
  'The report allows 6,000 characters of technician notes. Shorten the transcript or existing notes before adding it.';

describe('report content', () => {
  it('caps the title at 160 characters and the other texts at 6,000', () => {
    const content = report_fixture().content;
    expect(set_text(content, 'title', 'x'.repeat(200)).title).toHaveLength(160);
    expect(set_text(content, 'limitations', 'y'.repeat(6_100)).limitations).toHaveLength(6_000);
  });

  it('adds at most 20 findings, each starting empty at low priority, and caps their texts', () => {
    let content = report_fixture().content;
    for (let n = 0; n < 21; n += 1) content = add_finding(content);
    expect(content.findings).toHaveLength(20);
    expect(content.findings[0]).toEqual({ title: '', detail: '', priority: 'low', photo_ids: [] });
    const changed = change_finding(content, 1, { title: 't'.repeat(250), detail: 'd'.repeat(2_500) });
    expect(changed.findings[1].title).toHaveLength(200);
    expect(changed.findings[1].detail).toHaveLength(2_000);
    expect(changed.findings[0].title).toBe('');
  });

  it('keeps linked photos in the order they were linked and unlinks on a second tick', () => {
    let content = add_finding(report_fixture().content);
    content = toggle_finding_photo(content, 0, 'p4');
    content = toggle_finding_photo(content, 0, 'p2');
    expect(content.findings[0].photo_ids).toEqual(['p4', 'p2']);
    expect(toggle_finding_photo(content, 0, 'p4').findings[0].photo_ids).toEqual(['p2']);
  });

  it('takes an AI suggestion into exactly its five fields', () => {
    const before = { ...report_fixture().content, technician_notes: 'Noisy blower.' };
    const after = apply_suggestion(before, {
      customer_summary: 'Summary from photos.',
      findings: [{ title: 'Rust', detail: 'On the flue.', priority: 'high', photo_ids: ['p1'] }],
      follow_up: 'Check in spring.',
      limitations: 'Attic not reached.',
      materials: 'Igniter',
    });
    expect(after).toEqual({
      title: 'Furnace service',
      technician_notes: 'Noisy blower.',
      work_performed: 'Replaced the igniter.',
      customer_summary: 'Summary from photos.',
      findings: [{ title: 'Rust', detail: 'On the flue.', priority: 'high', photo_ids: ['p1'] }],
      follow_up: 'Check in spring.',
      limitations: 'Attic not reached.',
      materials: 'Igniter',
    });
  });

  it.each([
    { case: 'first text', notes: '', transcript: '  hello  ', expected: 'hello' },
    { case: 'on a new line', notes: 'Line one', transcript: 'two', expected: 'Line one\ntwo' },
    {
      case: 'exactly at 6,000',
      notes: 'a'.repeat(5_000),
      transcript: 'b'.repeat(999),
      expected: `${'a'.repeat(5_000)}\n${'b'.repeat(999)}`,
    },
  ])('adds a reviewed transcript to the notes: $case', ({ notes, transcript, expected }) => {
    expect(append_to_notes(notes, transcript)).toBe(expected);
  });

  it('refuses a transcript that would bring the notes past 6,000 characters', () => {
    expect(() => append_to_notes('a'.repeat(5_000), 'b'.repeat(1_000))).toThrow(NOTES_MESSAGE);
  });

  it.each([
    { case: 'all in order', confirmed: true, caption: 'Burner area', work: 'Done', summary: 'Fine', allowed: true },
    { case: 'unconfirmed', confirmed: false, caption: 'Burner area', work: 'Done', summary: 'Fine', allowed: false },
    { case: 'a two-letter caption', confirmed: true, caption: ' ab ', work: 'Done', summary: 'Fine', allowed: false },
    { case: 'a three-letter caption', confirmed: true, caption: ' abc ', work: 'Done', summary: 'Fine', allowed: true },
    {
      case: 'blank work performed',
      confirmed: true,
      caption: 'Burner area',
      work: '  ',
      summary: 'Fine',
      allowed: false,
    },
    { case: 'blank summary', confirmed: true, caption: 'Burner area', work: 'Done', summary: '', allowed: false },
  ])(
    'approval is possible only when everything is reviewed: $case',
    ({ confirmed, caption, work, summary, allowed }) => {
      const content = { ...report_fixture().content, work_performed: work, customer_summary: summary };
      expect(may_approve(content, [photo('p1', caption)], confirmed)).toBe(allowed);
    },
  );
});
