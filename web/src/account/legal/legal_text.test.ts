import { describe, expect, it } from 'vitest';
import { legal_blocks, legal_inline } from './legal_text';

describe('legal_inline', () => {
  it.each([
    [
      'an https link',
      'See [the policy](https://ostrabel.test/p).',
      [
        { kind: 'text', text: 'See ' },
        { kind: 'link', text: 'the policy', href: 'https://ostrabel.test/p' },
        { kind: 'text', text: '.' },
      ],
    ],
    [
      'a mail link',
      '[Write](mailto:privacy@ostrabel.test)',
      [{ kind: 'link', text: 'Write', href: 'mailto:privacy@ostrabel.test' }],
    ],
    ['a script link, kept as text', '[x](javascript:alert(1))', [{ kind: 'text', text: '[x](javascript:alert(1))' }]],
    [
      'a plain http link, kept as text',
      '[x](http://ostrabel.test)',
      [{ kind: 'text', text: '[x](http://ostrabel.test)' }],
    ],
    [
      'a mail link that adds headers, kept as text',
      '[x](mailto:a@b.test?bcc=c@d.test)',
      [{ kind: 'text', text: '[x](mailto:a@b.test?bcc=c@d.test)' }],
    ],
    ['markup, kept as text', '<img src=x onerror=alert(1)>', [{ kind: 'text', text: '<img src=x onerror=alert(1)>' }]],
  ])('reads %s', (_name, text, runs) => {
    expect(legal_inline(text)).toEqual(runs);
  });
});

describe('legal_blocks', () => {
  it('reads headings, lists and paragraphs that keep their lines', () => {
    const body = '# Terms\nFirst line\nsecond line\n\n- one\n- two\n\n## Contact\r\n\r\nLast.';
    expect(legal_blocks(body)).toEqual([
      { kind: 'heading', text: 'Terms' },
      { kind: 'paragraph', lines: [[{ kind: 'text', text: 'First line' }], [{ kind: 'text', text: 'second line' }]] },
      { kind: 'list', items: [[{ kind: 'text', text: 'one' }], [{ kind: 'text', text: 'two' }]] },
      { kind: 'heading', text: 'Contact' },
      { kind: 'paragraph', lines: [[{ kind: 'text', text: 'Last.' }]] },
    ]);
  });
});
