// The supplier-bills and supplier-returns dialogs work on the hosted service only.
// Until its transport is in this program they say what the user can do instead.
import { Modal } from '../../ui';

export const SUPPLIER_BILLS_SIGN_IN = 'Sign in on the website to track shared supplier bills.';

function HostedOnly({
  eyebrow,
  title,
  text,
  onClose,
}: {
  eyebrow?: string;
  title: string;
  text: string;
  onClose: () => void;
}) {
  return (
    <Modal eyebrow={eyebrow} title={title} onClose={onClose}>
      <p className="alert alert-warning" role="alert">
        {text}
      </p>
    </Modal>
  );
}

/** Supplier bills and payments of one order, or of all orders. */
export function SupplierBillsDialog({ onClose }: { onClose: () => void }) {
  return <HostedOnly title="Supplier bills & payments" text={SUPPLIER_BILLS_SIGN_IN} onClose={onClose} />;
}

/** Goods of one order sent back to its supplier. */
export function SupplierReturnsDialog({ onClose }: { onClose: () => void }) {
  return (
    <HostedOnly eyebrow="PURCHASING" title="Return stock to supplier" text={SUPPLIER_BILLS_SIGN_IN} onClose={onClose} />
  );
}
