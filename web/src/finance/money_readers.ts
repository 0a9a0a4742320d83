// Reading money that was stored or typed as text. Each screen family has its own rule, and
// the rules differ on purpose, so they stay separate functions:
//   document money (quotes and invoices, their print view and PDF): "$" and "," dropped,
//     negatives kept;
//   ledger money (the payment ledger, reports and collections): every character but digits,
//     "." and "-" dropped, negatives read as 0;
//   books money (the bookkeeping sheet): "$" and "," dropped, negatives read as 0.
// Anything that is not then a finite number reads as 0.

function as_text(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'bigint') return String(value);
  return '';
}

/** The number, or 0 when it is not finite; never -0. */
function finite_or_zero(number: number): number {
  return Number.isFinite(number) && number !== 0 ? number : 0;
}

/** Document money: "$1,200.50" -> 1200.5, "-3" -> -3, "abc" -> 0. */
export function read_document_money(value: unknown): number {
  return finite_or_zero(Number(as_text(value).replace(/[$,]/g, '')));
}

/** Ledger money: "USD 1,200.50" -> 1200.5, "-3" -> 0, "1-2" -> 0. */
export function read_ledger_money(value: unknown): number {
  const number = finite_or_zero(Number(as_text(value).replace(/[^0-9.-]/g, '')));
  return number > 0 ? number : 0;
}

/** Books money: "$1,200.50" -> 1200.5, "-3" -> 0, "abc" -> 0. */
export function read_books_money(value: unknown): number {
  const number = read_document_money(value);
  return number > 0 ? number : 0;
}
