// The Markdown subset of the legal documents, read into blocks and inline runs that the page
// renders as elements and text nodes (never as HTML).

export type LegalInline = { kind: 'text'; text: string } | { kind: 'link'; text: string; href: string };

export type LegalBlock =
  | { kind: 'heading'; text: string }
  | { kind: 'list'; items: LegalInline[][] }
  | { kind: 'paragraph'; lines: LegalInline[][] };

const HEADING = /^#{1,3}\s+(.*)$/;
const BULLET = /^[-*] /;
const LINK = /\[([^\]]*)\]\(([^)]*)\)/g;
// https:// followed by non-blank characters; mailto: with one address (no blanks, no "?").
const LINK_TARGET = /^(?:https:\/\/\S+|mailto:[^\s?@]+@[^\s?@]+)$/;

/** A line's text with its links: a label in brackets followed by an allowed target in parentheses. */
export function legal_inline(text: string): LegalInline[] {
  const runs: LegalInline[] = [];
  let at = 0;
  const push_text = (part: string) => {
    if (part === '') return;
    const last = runs[runs.length - 1];
    if (last?.kind === 'text') last.text += part;
    else runs.push({ kind: 'text', text: part });
  };
  for (const match of text.matchAll(LINK)) {
    const [whole, label, target] = match;
    push_text(text.slice(at, match.index));
    if (LINK_TARGET.test(target)) runs.push({ kind: 'link', text: label, href: target });
    else push_text(whole);
    at = match.index + whole.length;
  }
  push_text(text.slice(at));
  return runs;
}

/** The body's blocks: headings, bullet lists and paragraphs that keep their line breaks. */
export function legal_blocks(body: string): LegalBlock[] {
  // A heading line directly followed by a non-blank line is a block of its own.
  const lines = body.replace(/\r\n?/g, '\n').split('\n');
  const spaced: string[] = [];
  lines.forEach((line, index) => {
    spaced.push(line);
    const next = lines[index + 1];
    if (HEADING.test(line) && next !== undefined && next.trim() !== '') spaced.push('');
  });
  const blocks: LegalBlock[] = [];
  for (const block of spaced.join('\n').split(/\n\s*\n/)) {
    const block_lines = block.split('\n').filter((line) => line.trim() !== '');
    if (block_lines.length === 0) continue;
    const heading = block_lines.length === 1 ? HEADING.exec(block_lines[0]) : null;
    if (heading) blocks.push({ kind: 'heading', text: heading[1].trim() });
    else if (block_lines.every((line) => BULLET.test(line)))
      blocks.push({ kind: 'list', items: block_lines.map((line) => legal_inline(line.slice(2))) });
    else blocks.push({ kind: 'paragraph', lines: block_lines.map(legal_inline) });
  }
  return blocks;
}
