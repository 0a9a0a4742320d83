// The local database's tables and indexes, from the one schema file the host's tests read too.
import schema_text from '../schema.sql?raw';

/** The statements of a schema text: comments dropped, split where a statement ends. */
export function schema_statements(text: string): string[] {
  return text
    .split('\n')
    .filter((line) => !line.trimStart().startsWith('--'))
    .join('\n')
    .split(';')
    .map((statement) => statement.trim())
    .filter((statement) => statement !== '');
}

/** What the store runs when it opens `lindenvale.db`, in order. Every statement is idempotent. */
export const LOCAL_SCHEMA_STATEMENTS: readonly string[] = [
  'PRAGMA foreign_keys = ON',
  ...schema_statements(schema_text),
];
