import { GetStartedChecklist } from '../account/onboarding/GetStartedChecklist';
import type { Workspace } from '../data/types';

const TILES: readonly { page: string; title: string; text: string }[] = [
  { page: 'products', title: 'Products', text: 'Manage sizes, colors and barcodes.' },
  {
    page: 'purchase-orders',
    title: 'Purchases',
    text: 'Review reorders, receive deliveries and track supplier bills.',
  },
  { page: 'inventory', title: 'Inventory', text: 'Check stock counts and low-stock alerts.' },
  { page: 'retail-sales', title: 'Sales', text: 'Check out walk-in customers, find receipts and handle returns.' },
  { page: 'contacts', title: 'Customers', text: 'Open explicitly linked customer history.' },
  { page: 'reports', title: 'Reports', text: 'Check sales, refunds and gross margin.' },
];

/** The home page of a retail business without service tools. */
export interface ShopHomeProps {
  workspace: Workspace;
  moduleIds: readonly string[];
  owner: boolean;
  onNavigate: (page: string) => void;
}

export function ShopHome({ workspace, moduleIds, owner, onNavigate }: ShopHomeProps) {
  return (
    <section className="shop-home stack">
      <header className="page-header">
        <div>
          <p className="eyebrow">YOUR SHOP</p>
          <h1>{workspace.name}</h1>
          <p className="page-subtitle">Buy stock, serve customers, and keep your records together.</p>
        </div>
      </header>
      <GetStartedChecklist business={workspace} moduleIds={moduleIds} owner={owner} navigate={onNavigate} />
      <div className="card-grid">
        {TILES.map((tile) => (
          <button key={tile.page} type="button" className="card home-tile" onClick={() => onNavigate(tile.page)}>
            <strong>{tile.title}</strong>
            <span className="muted">{tile.text}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
