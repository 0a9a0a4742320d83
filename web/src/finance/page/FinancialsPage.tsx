// The screen of quotes, invoices and expenses. Expenses open on the bookkeeping views, whose
// second tab holds the expense records.
import { useId, useState } from 'react';
import type { ModuleDefinition } from '../../data/catalogue/types';
import type { Workspace } from '../../data/types';
import type { FinancialModuleId } from '../documents/financial_modules';
import { BookkeepingSheet } from './BookkeepingSheet';
import { FinancialDocumentsPage } from './FinancialDocumentsPage';

type BooksView = 'books' | 'records';

const VIEWS: readonly [BooksView, string][] = [
  ['books', 'Books spreadsheet'],
  ['records', 'Expense records'],
];

export function FinancialsPage({
  workspace,
  module,
}: {
  workspace: Workspace;
  module: ModuleDefinition & { id: FinancialModuleId };
}) {
  const [view, set_view] = useState<BooksView>('books');
  const id = useId();
  if (module.id !== 'expenses') return <FinancialDocumentsPage workspace={workspace} module={module} />;
  return (
    <div className="financial-books">
      <div className="financial-tabs" role="tablist" aria-label="Bookkeeping views">
        {VIEWS.map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            id={`${id}-${key}`}
            aria-selected={view === key}
            aria-controls={`${id}-panel`}
            className={view === key ? 'button-primary' : 'button-ghost'}
            onClick={() => set_view(key)}
          >
            {label}
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`${id}-panel`} aria-labelledby={`${id}-${view}`}>
        {view === 'records' ? (
          <FinancialDocumentsPage workspace={workspace} module={module} />
        ) : (
          <BookkeepingSheet workspace={workspace} />
        )}
      </div>
    </div>
  );
}
