// Reading SQL text as the host's SQL service sees it: words outside strings, quoted names and
// comments, and the count of placeholders.

export interface SqlWords {
  /** Bare words in lower case, in order (keywords and unquoted names). */
  words: string[];
  /** What `sqlite3_bind_parameter_count` answers: the highest placeholder number. */
  placeholders: number;
  /** Whether anything but blanks and comments is there. */
  empty: boolean;
  /** Each placeholder where it stands, with the number of the value it takes (from 1). */
  uses: { start: number; end: number; index: number }[];
}

export function read_sql(text: string): SqlWords {
  const words: string[] = [];
  let placeholders = 0;
  let next_anonymous = 1;
  const named = new Map<string, number>();
  let empty = true;
  const uses: SqlWords['uses'] = [];
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (/\s/.test(c)) {
      i += 1;
    } else if (c === '-' && text[i + 1] === '-') {
      while (i < text.length && text[i] !== '\n') i += 1;
    } else if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 2;
    } else if (c === "'" || c === '"' || c === '`' || c === '[') {
      const close = c === '[' ? ']' : c;
      empty = false;
      i += 1;
      while (i < text.length) {
        if (text[i] === close) {
          if (close !== ']' && text[i + 1] === close) i += 2;
          else break;
        } else i += 1;
      }
      i += 1;
    } else if (c === '?') {
      empty = false;
      let j = i + 1;
      while (j < text.length && /[0-9]/.test(text[j])) j += 1;
      const number = j > i + 1 ? Number(text.slice(i + 1, j)) : next_anonymous;
      placeholders = Math.max(placeholders, number);
      next_anonymous = Math.max(next_anonymous, number + 1);
      uses.push({ start: i, end: j, index: number });
      i = j;
    } else if (c === ':' || c === '@' || c === '$') {
      empty = false;
      let j = i + 1;
      while (j < text.length && /[A-Za-z0-9_]/.test(text[j])) j += 1;
      const name = text.slice(i, j);
      if (!named.has(name)) {
        named.set(name, next_anonymous);
        placeholders = Math.max(placeholders, next_anonymous);
        next_anonymous += 1;
      }
      uses.push({ start: i, end: j, index: named.get(name) as number });
      i = j;
    } else if (/[A-Za-z_]/.test(c)) {
      empty = false;
      let j = i + 1;
      while (j < text.length && /[A-Za-z0-9_$]/.test(text[j])) j += 1;
      words.push(text.slice(i, j).toLowerCase());
      i = j;
    } else {
      if (c !== ';') empty = false;
      i += 1;
    }
  }
  return { words, placeholders, empty, uses };
}

export const NOT_RUN = 'The SQL statement was not run: ';

/** The host's refusal of what would reach past the page's own database, else null. */
export function refusal_of(sql: SqlWords): string | null {
  const { words } = sql;
  const has = (word: string) => words.includes(word);
  const vacuum_into = words[0] === 'vacuum' && has('into');
  if (has('attach') || has('detach') || vacuum_into) {
    return `${NOT_RUN}attaching or detaching a database file is not authorized.`;
  }
  if (has('writable_schema') || has('pragma_writable_schema')) {
    return `${NOT_RUN}the writable_schema setting is not authorized.`;
  }
  if (has('fts3_tokenizer')) return `${NOT_RUN}the fts3_tokenizer function is not authorized.`;
  if (has('load_extension')) return `${NOT_RUN}loading extensions is not authorized.`;
  return null;
}

export const MORE_THAN_ONE_STATEMENT = `${NOT_RUN}a call may hold only one statement, and this one holds more.`;

function count_of_values(n: number): string {
  return `${n} ${n === 1 ? 'value' : 'values'}`;
}

export function value_count_refusal(placeholders: number, given: number): string {
  return `${NOT_RUN}it takes ${count_of_values(placeholders)}, but ${count_of_values(given)} ${given === 1 ? 'was' : 'were'} given.`;
}

/**
 * The statement with every placeholder written as a plain `?`, and the values in the order of
 * those: the host binds values by number, which numbered and named placeholders share.
 */
export function with_plain_placeholders(
  text: string,
  sql: SqlWords,
  values: readonly unknown[],
): { query: string; values: unknown[] } {
  let query = '';
  let from = 0;
  for (const use of sql.uses) {
    query += `${text.slice(from, use.start)}?`;
    from = use.end;
  }
  return { query: query + text.slice(from), values: sql.uses.map((use) => values[use.index - 1]) };
}
