// Argument decoding of the fake host's commands, in the host's words:
//   "invalid args `<key>` for command `<name>`: <reason>", "command <name> missing required key <key>".
import { number_kind } from './json_kinds';

export function describe(got: unknown, expected: string): string {
  let what: string;
  if (got === null) what = 'null';
  else if (typeof got === 'boolean') what = `boolean \`${got}\``;
  else if (typeof got === 'string') what = `string ${JSON.stringify(got)}`;
  else if (typeof got === 'number') {
    const text = JSON.stringify(got);
    what = number_kind(text) === 'float' ? `floating point \`${text}\`` : `integer \`${text}\``;
  } else if (Array.isArray(got)) what = 'sequence';
  else what = 'map';
  return `invalid type: ${what}, expected ${expected}`;
}

export class FakeArgs {
  constructor(
    private readonly command: string,
    private readonly args: Record<string, unknown>,
  ) {}

  invalid(key: string, reason: string): Error {
    return new Error(`invalid args \`${key}\` for command \`${this.command}\`: ${reason}`);
  }

  any(key: string): unknown {
    if (this.args === null || typeof this.args !== 'object' || Array.isArray(this.args) || !(key in this.args)) {
      throw new Error(`command ${this.command} missing required key ${key}`);
    }
    return this.args[key];
  }

  text(key: string): string {
    const value = this.any(key);
    if (typeof value !== 'string') throw this.invalid(key, describe(value, 'a string'));
    return value;
  }

  u64(key: string): number {
    const value = this.any(key);
    if (typeof value === 'number' && number_kind(JSON.stringify(value)) !== 'float') {
      if (value >= 0) return value;
      throw this.invalid(key, `invalid value: integer \`${value}\`, expected u64`);
    }
    throw this.invalid(key, describe(value, 'u64'));
  }

  list(key: string): unknown[] {
    const value = this.any(key);
    if (!Array.isArray(value)) throw this.invalid(key, describe(value, 'a sequence'));
    return value;
  }

  /** An object holding each field as a text, or an array of exactly as many texts in field order. */
  text_struct(key: string, name: string, fields: readonly string[]): string[] {
    const value = this.any(key);
    if (Array.isArray(value)) {
      value.slice(0, fields.length).forEach((item) => {
        if (typeof item !== 'string') throw this.invalid(key, describe(item, 'a string'));
      });
      if (value.length < fields.length) {
        throw this.invalid(
          key,
          `invalid length ${value.length}, expected struct ${name} with ${fields.length} elements`,
        );
      }
      if (value.length > fields.length) {
        throw this.invalid(key, `invalid length ${value.length}, expected fewer elements in array`);
      }
      return value as string[];
    }
    if (value === null || typeof value !== 'object') throw this.invalid(key, describe(value, `struct ${name}`));
    const record = value as Record<string, unknown>;
    // The host's object keeps its keys in sorted order, and examines them in that order.
    for (const field of Object.keys(record).sort()) {
      if (fields.includes(field) && typeof record[field] !== 'string') {
        throw this.invalid(key, describe(record[field], 'a string'));
      }
    }
    return fields.map((field) => {
      if (!(field in record)) throw this.invalid(key, `missing field \`${field}\``);
      return record[field] as string;
    });
  }
}
