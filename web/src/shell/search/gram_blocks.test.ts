// The blocks of search texts are never passed over for a word one of their texts holds, and are
// passed over for words none of them could hold.
import { describe, expect, it } from 'vitest';
import { finish_at_once, ITEMS_PER_STEP } from '../../data/work_in_turns';
import { block_may_hold, gram_blocks, gram_blocks_in_steps, GRAM_BLOCK_ENTRIES, query_gram_bits } from './gram_blocks';
import { normalize_search_text } from './search_text';

const TEXTS = [
  'Renée O’Brien',
  'Customer 1234 customer1234@example.com (555) 010-2030',
  'ΟΔΟΣ Σαντορίνη',
  'Zoë Smith-Jones',
  'Gothic 𐌰𐌱𐌲 letters',
  'Q-00123 Water heater request 7',
  'İstanbul ﬁle ½',
  'a',
].map(normalize_search_text);

// Every text in a block of its own place: 40 texts, so that they fill two blocks and part of a third.
const texts = Array.from({ length: 40 }, (_, i) => TEXTS[i % TEXTS.length]);

describe('gram_blocks', () => {
  const bits = gram_blocks(texts);

  it('keeps each block of texts for every part of every word of its texts', () => {
    texts.forEach((text, i) => {
      const block = Math.floor(i / GRAM_BLOCK_ENTRIES);
      for (const word of text.split(' ')) {
        for (let start = 0; start < word.length; start += 1) {
          for (let end = start + 1; end <= word.length; end += 1) {
            const part = word.slice(start, end);
            expect(block_may_hold(bits, block, query_gram_bits([part])), `${part} in block ${block}`).toBe(true);
          }
        }
      }
      expect(block_may_hold(bits, block, query_gram_bits(text.split(' ')))).toBe(true);
    });
  });

  it.each([
    ['a character in no text', ['v']],
    ['characters found only apart', ['1z']],
    ['a word across two words of a text', ['renee o']],
    ['a word split by the blank', ['eeo']],
    ['one word present, one absent', ['customer', 'qwv']],
  ])('passes over blocks for %s', (_, words) => {
    for (let block = 0; block * GRAM_BLOCK_ENTRIES < texts.length; block += 1) {
      expect(block_may_hold(bits, block, query_gram_bits(words))).toBe(false);
    }
  });

  it('keeps each block for its texts when worked out a few texts at a time, with a point to cut every so many', () => {
    const many = Array.from({ length: 3 * ITEMS_PER_STEP + 5 }, (_, i) => `${TEXTS[i % TEXTS.length]} ${i}`);
    const steps = gram_blocks_in_steps(many);
    let cuts = 0;
    let step = steps.next();
    while (!step.done) {
      cuts += 1;
      step = steps.next();
    }
    expect(cuts).toBe(3);
    const stepped = step.value;
    many.forEach((text, i) => {
      const block = Math.floor(i / GRAM_BLOCK_ENTRIES);
      expect(block_may_hold(stepped, block, query_gram_bits(text.split(' '))), text).toBe(true);
    });
    expect(finish_at_once(gram_blocks_in_steps(texts))).toEqual(bits);
  });

  it('gives no block for no texts, and needs no bits for no words', () => {
    expect(gram_blocks([])).toHaveLength(0);
    expect(query_gram_bits([])).toHaveLength(0);
    expect(block_may_hold(bits, 0, query_gram_bits([]))).toBe(true);
  });
});
