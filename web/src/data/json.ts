// JSON texts of stored data and their comparison.
//
// `to_json_text` is the one serialiser for every text the store writes (`data_json`,
// `nextData`, collection arrays). `canonical_json_text` writes a value with the keys of
// every object sorted, and `same_json_ignoring_key_order` compares two stored texts with
// it: key order and whitespace never count as a change, any value, key or array order does.
// Callers that compare later must keep the raw `data_json` text exactly as they read it.

export function to_json_text(value: unknown): string {
  const text = JSON.stringify(value);
  if (typeof text !== 'string') throw new Error('This value cannot be saved as data.');
  return text;
}

function write_canonical(value: unknown, out: string[]): void {
  if (value === null || typeof value !== 'object') {
    out.push(JSON.stringify(value));
    return;
  }
  if (Array.isArray(value)) {
    out.push('[');
    for (let i = 0; i < value.length; i += 1) {
      if (i > 0) out.push(',');
      write_canonical(value[i], out);
    }
    out.push(']');
    return;
  }
  // Written straight to text (never rebuilt as an object) so that keys such as
  // `__proto__` are compared like any other key.
  const obj = value as Record<string, unknown>;
  const keys = Object.keys(obj).sort();
  out.push('{');
  for (let i = 0; i < keys.length; i += 1) {
    if (i > 0) out.push(',');
    out.push(JSON.stringify(keys[i]), ':');
    write_canonical(obj[keys[i]], out);
  }
  out.push('}');
}

/** The JSON text of a parsed value with object keys sorted at every depth. */
export function canonical_json_text(value: unknown): string {
  const out: string[] = [];
  write_canonical(value, out);
  return out.join('');
}

/** Whether two JSON texts hold the same value; key order and whitespace are ignored. */
export function same_json_ignoring_key_order(a: string, b: string): boolean {
  if (typeof a !== 'string' || typeof b !== 'string') return false;
  if (a === b) return true;
  try {
    return canonical_json_text(JSON.parse(a)) === canonical_json_text(JSON.parse(b));
  } catch {
    // Text that does not parse (or nests too deeply to walk) never matches.
    return false;
  }
}
