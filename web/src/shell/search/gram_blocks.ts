// Which characters, and pairs and triples of characters, occur inside the words of a block of
// search texts, as bits: a word of a query can occur in a text of the block only if each of its
// characters, pairs and triples has its bit set, so a block without one of them is passed over
// unread. Bits may be shared (a block may be read for nothing), never missed.
import { each_in_steps, finish_at_once, type Steps } from '../../data/work_in_turns';

/** Search texts per block. */
export const GRAM_BLOCK_ENTRIES = 16;

// Bits per block, and the shift that leaves a hash's top 13 bits.
const BLOCK_BITS = 8_192;
const WORDS_PER_BLOCK = BLOCK_BITS / 32;
const HASH_SHIFT = 19;
const BLANK = 32;

function character_bit(c: number): number {
  return Math.imul(c ^ 0x165667b1, 0xc2b2ae3d) >>> HASH_SHIFT;
}

function pair_bit(a: number, b: number): number {
  return Math.imul((a << 16) ^ b ^ 0x27d4eb2d, 0x9e3779b1) >>> HASH_SHIFT;
}

function triple_bit(a: number, b: number, c: number): number {
  return Math.imul((Math.imul(a, 0x01000193) ^ (b << 16)) + c, 0x85ebca77) >>> HASH_SHIFT;
}

// Sets the bits of the characters, pairs and triples of `text`'s words in the block at `base`.
function add_text(bits: Uint32Array, base: number, text: string): void {
  let a = BLANK;
  let b = BLANK;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c !== BLANK) {
      const single = character_bit(c);
      bits[base + (single >>> 5)] |= 1 << (single & 31);
    }
    if (c !== BLANK && b !== BLANK) {
      const pair = pair_bit(b, c);
      bits[base + (pair >>> 5)] |= 1 << (pair & 31);
      if (a !== BLANK) {
        const triple = triple_bit(a, b, c);
        bits[base + (triple >>> 5)] |= 1 << (triple & 31);
      }
    }
    a = b;
    b = c;
  }
}

/** The bits of each block of `GRAM_BLOCK_ENTRIES` texts, block after block. */
export function gram_blocks(texts: readonly string[]): Uint32Array {
  return finish_at_once(gram_blocks_in_steps(texts));
}

/** `gram_blocks`, worked out a few blocks at a time. */
export function* gram_blocks_in_steps(texts: readonly string[]): Steps<Uint32Array> {
  const blocks = Math.ceil(texts.length / GRAM_BLOCK_ENTRIES);
  const bits = new Uint32Array(blocks * WORDS_PER_BLOCK);
  yield* each_in_steps(texts, (text, i) => add_text(bits, Math.floor(i / GRAM_BLOCK_ENTRIES) * WORDS_PER_BLOCK, text));
  return bits;
}

/** The bits the words of a query need. */
export function query_gram_bits(words: readonly string[]): Int32Array {
  const needed = new Set<number>();
  for (const word of words) {
    for (let i = 0; i < word.length; i += 1) needed.add(character_bit(word.charCodeAt(i)));
    for (let i = 1; i < word.length; i += 1) {
      const b = word.charCodeAt(i - 1);
      const c = word.charCodeAt(i);
      needed.add(pair_bit(b, c));
      if (i >= 2) needed.add(triple_bit(word.charCodeAt(i - 2), b, c));
    }
  }
  return Int32Array.from(needed);
}

/** Whether block `block` has every one of `needed` bits: whether its texts may hold the words. */
export function block_may_hold(bits: Uint32Array, block: number, needed: Int32Array): boolean {
  const base = block * WORDS_PER_BLOCK;
  for (let i = 0; i < needed.length; i += 1) {
    const bit = needed[i];
    if ((bits[base + (bit >>> 5)] & (1 << (bit & 31))) === 0) return false;
  }
  return true;
}
