// "Return purchased items": quantities and restock choices per sale line, a review of the
// refund and stock condition, and the recovery of a saved return request.
import { useState } from 'react';
import { counts_whole_items, variant_label } from './catalogue';
import type { ReturnRequest } from './cart_draft';
import type { Sale } from './checkout_answers';
import { remaining_quantity, return_refund_minor, type SaleReturn } from './returns';
import { minor_text } from './shown_money';

interface ReturnFormProps {
  sale: Sale;
  returns: readonly SaleReturn[];
  /** A saved request of this sale: the form opens in recovery. */
  saved: ReturnRequest | null;
  busy: boolean;
  onSubmit: (request: ReturnRequest) => void;
  onClose: () => void;
}

export function ReturnForm({ sale, returns, saved, busy, onSubmit, onClose }: ReturnFormProps) {
  const [id] = useState(() => crypto.randomUUID());
  const [quantities, set_quantities] = useState<Record<string, string>>({});
  const [restock, set_restock] = useState<Record<string, boolean>>({});
  const [reviewing, set_reviewing] = useState(false);

  if (saved) {
    return (
      <div className="checkout-return commerce-return-form" role="group" aria-label="Recover saved return">
        <h3>Recover saved return</h3>
        <p>Retry this same request to recover its result. It cannot create a second refund.</p>
        <div className="checkout-actions">
          <button type="button" className="button-primary" disabled={busy} onClick={() => onSubmit(saved)}>
            Retry saved return
          </button>
          <button type="button" className="button-ghost" onClick={onClose}>
            Close · keep recovery saved
          </button>
        </div>
      </div>
    );
  }

  const request: ReturnRequest = {
    id,
    sale_id: sale.id,
    lines: sale.lines
      .map((line) => ({
        inventory_id: line.inventory_id,
        quantity: Number(quantities[line.inventory_id] ?? 0) || 0,
        restock: restock[line.inventory_id] ?? true,
      }))
      .filter((line) => line.quantity > 0),
  };
  const refund = return_refund_minor(sale.lines, returns, request.lines);

  if (reviewing) {
    return (
      <div className="checkout-return commerce-return-form" role="group" aria-label="Review refund and stock">
        <h3>Review refund and stock</h3>
        <ul>
          {request.lines.map((line) => {
            const sold = sale.lines.find((candidate) => candidate.inventory_id === line.inventory_id);
            const condition = line.restock ? 'Return to sellable stock' : 'Damaged / do not restock';
            return (
              <li key={line.inventory_id}>{`${line.quantity} × ${sold ? variant_label(sold) : ''} · ${condition}`}</li>
            );
          })}
        </ul>
        <p>
          <strong>{`Refund: ${minor_text(refund, sale.currency)} · ${sale.method}`}</strong>
        </p>
        <p>Check the amount and stock condition before approving.</p>
        <div className="checkout-actions">
          <button type="button" className="button-ghost" onClick={() => set_reviewing(false)}>
            Back to items
          </button>
          <button type="button" className="button-primary" disabled={busy} onClick={() => onSubmit(request)}>
            Confirm return &amp; refund
          </button>
        </div>
      </div>
    );
  }

  return (
    <div className="checkout-return commerce-return-form" role="group" aria-label="Return purchased items">
      <h3>Return purchased items</h3>
      <p>
        Uncheck restock for damaged items or used fluids. Card stock is returned only after Stripe confirms the refund.
      </p>
      {sale.lines.map((line) => {
        const remaining = remaining_quantity(line, returns);
        const whole = counts_whole_items(line.unit);
        return (
          <div key={line.inventory_id} className="checkout-return-line">
            <strong>{variant_label(line)}</strong>
            <label>
              {`Quantity · ${remaining} remaining`}
              <input
                type="number"
                min={0}
                max={remaining}
                step={whole ? 1 : 0.001}
                value={quantities[line.inventory_id] ?? ''}
                onChange={(event) => set_quantities({ ...quantities, [line.inventory_id]: event.target.value })}
              />
            </label>
            <label>
              <input
                type="checkbox"
                checked={restock[line.inventory_id] ?? true}
                onChange={(event) => set_restock({ ...restock, [line.inventory_id]: event.target.checked })}
              />{' '}
              Restock this item
            </label>
          </div>
        );
      })}
      <div className="checkout-actions">
        <button type="button" className="button-ghost" onClick={onClose}>
          Cancel
        </button>
        <button
          type="button"
          className="button-primary"
          disabled={request.lines.length === 0}
          onClick={() => set_reviewing(true)}
        >
          Review return &amp; refund
        </button>
      </div>
    </div>
  );
}
