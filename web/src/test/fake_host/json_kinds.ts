// JSON values as the host's JSON library holds them: numbers keep their kind (an integer, a
// non-negative integer, or a floating-point number), so that 2, 2.0 and "2" all differ.

export type KindedJson =
  | { kind: 'null' }
  | { kind: 'boolean'; value: boolean }
  | { kind: 'integer' | 'unsigned' | 'float'; value: number }
  | { kind: 'string'; value: string }
  | { kind: 'array'; items: KindedJson[] }
  | { kind: 'object'; members: Map<string, KindedJson> };

const TWO_TO_63 = 2n ** 63n;
const TWO_TO_64 = 2n ** 64n;

/** The kind the host's library gives a number written as `text`. */
export function number_kind(text: string): 'integer' | 'unsigned' | 'float' {
  if (/[.eE]/.test(text)) return 'float';
  const n = BigInt(text);
  if (n < 0n) return n >= -TWO_TO_63 ? 'integer' : 'float';
  return n < TWO_TO_64 ? 'unsigned' : 'float';
}

/** Parses JSON text, keeping each number's kind; throws on text that is not JSON. */
export function parse_kinded_json(text: string): KindedJson {
  let i = 0;
  const fail = (): never => {
    throw new Error(`syntax error while parsing value at offset ${i}`);
  };
  const blank = () => {
    while (i < text.length && ' \t\r\n'.includes(text[i])) i += 1;
  };
  const value = (): KindedJson => {
    blank();
    const c = text[i];
    if (c === '{') {
      i += 1;
      const members = new Map<string, KindedJson>();
      blank();
      if (text[i] === '}') {
        i += 1;
        return { kind: 'object', members };
      }
      for (;;) {
        blank();
        if (text[i] !== '"') fail();
        const key = string();
        blank();
        if (text[i] !== ':') fail();
        i += 1;
        members.set(key, value());
        blank();
        if (text[i] === ',') i += 1;
        else if (text[i] === '}') {
          i += 1;
          return { kind: 'object', members };
        } else fail();
      }
    }
    if (c === '[') {
      i += 1;
      const items: KindedJson[] = [];
      blank();
      if (text[i] === ']') {
        i += 1;
        return { kind: 'array', items };
      }
      for (;;) {
        items.push(value());
        blank();
        if (text[i] === ',') i += 1;
        else if (text[i] === ']') {
          i += 1;
          return { kind: 'array', items };
        } else fail();
      }
    }
    if (c === '"') return { kind: 'string', value: string() };
    for (const [word, parsed] of [
      ['true', { kind: 'boolean', value: true }],
      ['false', { kind: 'boolean', value: false }],
      ['null', { kind: 'null' }],
    ] as const) {
      if (text.startsWith(word, i)) {
        i += word.length;
        return parsed;
      }
    }
    const match = /^-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?/.exec(text.slice(i));
    if (!match) return fail();
    i += match[0].length;
    return { kind: number_kind(match[0]), value: Number(match[0]) };
  };
  const string = (): string => {
    const start = i;
    i += 1;
    while (i < text.length && text[i] !== '"') i += text[i] === '\\' ? 2 : 1;
    if (i >= text.length) fail();
    i += 1;
    return JSON.parse(text.slice(start, i)) as string;
  };
  const parsed = value();
  blank();
  if (i !== text.length) fail();
  return parsed;
}

/** Equality that tells kinds apart, as the host compares a replayed stock movement. */
export function same_value_and_kind(a: KindedJson | undefined, b: KindedJson | undefined): boolean {
  const left = a ?? { kind: 'null' };
  const right = b ?? { kind: 'null' };
  if (left.kind !== right.kind) return false;
  if (left.kind === 'array' && right.kind === 'array') {
    return (
      left.items.length === right.items.length && left.items.every((v, k) => same_value_and_kind(v, right.items[k]))
    );
  }
  if (left.kind === 'object' && right.kind === 'object') {
    if (left.members.size !== right.members.size) return false;
    for (const [key, v] of left.members)
      if (!right.members.has(key) || !same_value_and_kind(v, right.members.get(key))) return false;
    return true;
  }
  if (left.kind === 'null') return true;
  return (left as { value: unknown }).value === (right as { value: unknown }).value;
}

/** A member of a JSON object, absent for anything else. */
export function member(value: KindedJson, key: string): KindedJson | undefined {
  return value.kind === 'object' ? value.members.get(key) : undefined;
}
