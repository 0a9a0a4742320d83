// Raw deflate inflated in JavaScript, for engines without a raw-deflate decompression stream. It
// answers as the platform's stream does: the output handed on in chunks as it is made (so a
// caller can stop at any chunk, long before a bomb has expanded), damaged, truncated or trailing
// input refused. Huffman codes are decoded a bit at a time: simple, and fast enough for the
// engines that need it.
import { InflateError } from './inflate_error';

/** Output handed on at a time; 32 KB more are kept for back-references. */
const CHUNK_BYTES = 65_536;
const WINDOW_BYTES = 32_768;
const LONGEST_MATCH = 258;
const MAX_BITS = 15;

const LENGTH_BASE = [
  3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258,
];
const LENGTH_EXTRA = [0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0];
const DISTANCE_BASE = [
  1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145,
  8193, 12289, 16385, 24577,
];
const DISTANCE_EXTRA = [
  0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13,
];
/** The order in which a dynamic block gives the lengths of its code-length code. */
const CODE_LENGTH_ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15];

/** A canonical Huffman code: how many codes of each length, and the symbols in code order. */
interface Huffman {
  counts: Uint16Array;
  symbols: Uint16Array;
}

/**
 * The code of these code lengths. A code that would need more codes than there are is damaged; one
 * with codes left over is allowed, unless `complete` is asked, only as no code at all or a single
 * code of one bit (as the format's reference decoder allows), and its unused code is refused when met.
 */
function huffman(lengths: Uint8Array, count: number, complete = false): Huffman {
  const counts = new Uint16Array(MAX_BITS + 1);
  for (let symbol = 0; symbol < count; symbol += 1) counts[lengths[symbol]] += 1;
  let left = 1;
  for (let length = 1; length <= MAX_BITS; length += 1) {
    left = left * 2 - counts[length];
    if (left < 0) throw new InflateError('An over-subscribed Huffman code.');
  }
  if (left > 0 && (complete || counts[0] + counts[1] !== count)) throw new InflateError('An incomplete Huffman code.');
  const offsets = new Uint16Array(MAX_BITS + 2);
  for (let length = 1; length <= MAX_BITS; length += 1) offsets[length + 1] = offsets[length] + counts[length];
  const symbols = new Uint16Array(count);
  for (let symbol = 0; symbol < count; symbol += 1) {
    if (lengths[symbol] !== 0) symbols[offsets[lengths[symbol]]++] = symbol;
  }
  return { counts, symbols };
}

function fixed_codes(): { literals: Huffman; distances: Huffman } {
  const lengths = new Uint8Array(288);
  lengths.fill(8, 0, 144).fill(9, 144, 256).fill(7, 256, 280).fill(8, 280, 288);
  // Distance codes 30 and 31 take part in the code but are refused when met.
  return { literals: huffman(lengths, 288), distances: huffman(new Uint8Array(32).fill(5), 32) };
}

let fixed: { literals: Huffman; distances: Huffman } | null = null;

/** Thrown through the decoder when the taker asks to stop. */
class Stopped extends Error {}

class Inflater {
  private at = 0;
  private bit_buffer = 0;
  private bit_count = 0;
  // The output not yet handed on is `out[start, end)`; the bytes before it are kept for references.
  private readonly out = new Uint8Array(WINDOW_BYTES + CHUNK_BYTES);
  private start = 0;
  private end = 0;
  private total = 0;

  constructor(
    private readonly data: Uint8Array,
    private readonly take: (chunk: Uint8Array) => boolean,
  ) {}

  run(): void {
    let last = 0;
    while (last === 0) {
      last = this.bits(1);
      const type = this.bits(2);
      if (type === 0) this.stored_block();
      else if (type === 1) {
        fixed ??= fixed_codes();
        this.coded_block(fixed.literals, fixed.distances);
      } else if (type === 2) this.dynamic_block();
      else throw new InflateError('A block of an unknown type.');
    }
    this.hand_on();
    if (this.at !== this.data.length) throw new InflateError('Data follows the end of the deflated stream.');
  }

  private bits(count: number): number {
    let buffer = this.bit_buffer;
    while (this.bit_count < count) {
      if (this.at >= this.data.length) throw new InflateError('The deflated stream ends too early.');
      buffer |= this.data[this.at] << this.bit_count;
      this.at += 1;
      this.bit_count += 8;
    }
    this.bit_buffer = buffer >>> count;
    this.bit_count -= count;
    return buffer & ((1 << count) - 1);
  }

  private decode(code: Huffman): number {
    let value = 0;
    let first = 0;
    let index = 0;
    for (let length = 1; length <= MAX_BITS; length += 1) {
      value |= this.bits(1);
      const count = code.counts[length];
      if (value - first < count) return code.symbols[index + value - first];
      index += count;
      first = (first + count) << 1;
      value <<= 1;
    }
    throw new InflateError('A code that the block does not define.');
  }

  /** Hands on the output made since the last time and keeps the window for references. */
  private hand_on(): void {
    if (this.end === this.start) return;
    if (!this.take(this.out.slice(this.start, this.end))) throw new Stopped();
    if (this.end > WINDOW_BYTES) {
      this.out.copyWithin(0, this.end - WINDOW_BYTES, this.end);
      this.end = WINDOW_BYTES;
    }
    this.start = this.end;
  }

  private room(bytes: number): void {
    if (this.end + bytes > this.out.length) this.hand_on();
  }

  private stored_block(): void {
    this.bit_buffer = 0;
    this.bit_count = 0;
    const { data } = this;
    if (this.at + 4 > data.length) throw new InflateError('The deflated stream ends too early.');
    let length = data[this.at] | (data[this.at + 1] << 8);
    const complement = data[this.at + 2] | (data[this.at + 3] << 8);
    if ((length ^ 0xffff) !== complement) throw new InflateError('A stored block with a damaged length.');
    this.at += 4;
    if (this.at + length > data.length) throw new InflateError('The deflated stream ends too early.');
    while (length > 0) {
      this.room(1);
      const piece = Math.min(length, this.out.length - this.end);
      this.out.set(data.subarray(this.at, this.at + piece), this.end);
      this.at += piece;
      this.end += piece;
      this.total += piece;
      length -= piece;
    }
  }

  private dynamic_block(): void {
    const literal_count = this.bits(5) + 257;
    const distance_count = this.bits(5) + 1;
    const code_length_count = this.bits(4) + 4;
    if (literal_count > 286 || distance_count > 30) throw new InflateError('A block with too many codes.');
    const code_lengths = new Uint8Array(19);
    for (let i = 0; i < code_length_count; i += 1) code_lengths[CODE_LENGTH_ORDER[i]] = this.bits(3);
    const length_code = huffman(code_lengths, 19, true);
    const lengths = new Uint8Array(literal_count + distance_count);
    for (let i = 0; i < lengths.length;) {
      const symbol = this.decode(length_code);
      if (symbol < 16) {
        lengths[i++] = symbol;
        continue;
      }
      let repeat: number;
      let value = 0;
      if (symbol === 16) {
        if (i === 0) throw new InflateError('A repeated length with none before it.');
        value = lengths[i - 1];
        repeat = 3 + this.bits(2);
      } else repeat = symbol === 17 ? 3 + this.bits(3) : 11 + this.bits(7);
      if (i + repeat > lengths.length) throw new InflateError('Code lengths past the codes.');
      lengths.fill(value, i, i + repeat);
      i += repeat;
    }
    if (lengths[256] === 0) throw new InflateError('A block without an end code.');
    this.coded_block(
      huffman(lengths.subarray(0, literal_count), literal_count),
      huffman(lengths.subarray(literal_count), distance_count),
    );
  }

  private coded_block(literals: Huffman, distances: Huffman): void {
    const out = this.out;
    for (;;) {
      this.room(LONGEST_MATCH);
      const symbol = this.decode(literals);
      if (symbol < 256) {
        out[this.end++] = symbol;
        this.total += 1;
        continue;
      }
      if (symbol === 256) return;
      const index = symbol - 257;
      if (index >= 29) throw new InflateError('A length code that does not exist.');
      const length = LENGTH_BASE[index] + this.bits(LENGTH_EXTRA[index]);
      const distance_code = this.decode(distances);
      if (distance_code >= 30) throw new InflateError('A distance code that does not exist.');
      const distance = DISTANCE_BASE[distance_code] + this.bits(DISTANCE_EXTRA[distance_code]);
      if (distance > this.total) throw new InflateError('A distance back past the start of the output.');
      let from = this.end - distance;
      for (let k = 0; k < length; k += 1) out[this.end++] = out[from++];
      this.total += length;
    }
  }
}

/**
 * Inflates `data` in JavaScript, handing each output chunk to `take`; when `take` returns false the
 * answer is "stopped" and nothing more is inflated. Damaged input fails with an `InflateError`.
 */
export function inflate_raw_js(data: Uint8Array, take: (chunk: Uint8Array) => boolean): 'done' | 'stopped' {
  try {
    new Inflater(data, take).run();
    return 'done';
  } catch (error) {
    if (error instanceof Stopped) return 'stopped';
    throw error;
  }
}
