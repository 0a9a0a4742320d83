// The Switch Center: the hub from which a business brings its customer list and its products
// with opening stock into the shared workspace. It works only with the hosted backend; in the
// desktop program and in builds without one it says where to do it instead.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { is_cloud_enabled } from '../../account/hosted/config';
import { modules_for_industry } from '../../data/catalogue';
import type { Workspace } from '../../data/types';
import { PageHeader } from '../../ui';
import { is_desktop_runtime } from '../../host/runtime';
import type { ImportKind } from '../engine/field_specs';
import type { ImportRow } from '../engine/batches';
import type { ExistingRecord } from '../engine/review';
import { OfflineCorrectionsPanel } from '../recovery/OfflineCorrectionsPanel';
import { ImportWizard } from '../wizard/ImportWizard';

export const SIGN_IN_ON_WEBSITE_MESSAGE =
  'Sign in on the Ostrabel website to bring your records into a shared workspace.';
export const SIGN_IN_MESSAGE = 'Sign in to open the Switch Center.';
export const LOAD_FAILED_MESSAGE = 'Could not load your records. Please retry.';

export interface SwitchCenterOverview {
  /** How many customers the business has; the records are read when their import opens. */
  customerCount: number;
  catalogue: ExistingRecord[];
  canManage: boolean;
}

/**
 * What the page needs of the hosted backend: the signed-in user, its records and the import
 * commands; every call names the user the page was opened for.
 */
export interface SwitchCenterHosted {
  userId(): string | null;
  overview(workspace: Workspace, userId: string): Promise<SwitchCenterOverview>;
  /** The customer records an import of customers is checked against. */
  customers(workspace: Workspace, userId: string): Promise<ExistingRecord[]>;
  /** Fresh existing records of a kind, after checking the user and the role. */
  review(workspace: Workspace, kind: ImportKind, userId: string): Promise<ExistingRecord[]>;
  importBatch(
    workspace: Workspace,
    kind: ImportKind,
    batchId: string,
    rows: ImportRow[],
    userId: string,
  ): Promise<unknown>;
  recovery(workspace: Workspace, action: string, payload: unknown, userId: string): Promise<unknown>;
  authoriseRecovery(userId: string): Promise<void>;
}

export interface SwitchCenterPageProps {
  workspace: Workspace;
  onNavigate: (page: string) => void;
  owner: boolean;
  embedded?: boolean;
  /** The hosted backend's side of the page; none in builds without it. */
  hosted?: SwitchCenterHosted | null;
}

type Loaded =
  | { state: 'loading' }
  | { state: 'failed'; message: string }
  | { state: 'ready'; overview: SwitchCenterOverview; key: string };

export function SwitchCenterPage(props: SwitchCenterPageProps) {
  const { workspace } = props;
  const header = (
    <PageHeader
      eyebrow="BRING YOUR BUSINESS WITH YOU"
      title="Switch Center"
      subtitle={`Move your customer list and opening inventory into ${workspace.name}. Match your columns, review every row, and see exactly what arrived.`}
    />
  );
  const hosted = props.hosted ?? null;
  const user = hosted?.userId() ?? null;
  if (!is_cloud_enabled()) {
    return (
      <section className="switch-center">
        {header}
        <p className="status-text">{SIGN_IN_ON_WEBSITE_MESSAGE}</p>
      </section>
    );
  }
  if (!hosted || !user) {
    return (
      <section className="switch-center">
        {header}
        <p className="status-text">{SIGN_IN_MESSAGE}</p>
      </section>
    );
  }
  return <HostedSwitchCenter {...props} hosted={hosted} user={user} header={header} />;
}

function HostedSwitchCenter(
  props: SwitchCenterPageProps & { hosted: SwitchCenterHosted; user: string; header: ReactNode },
) {
  const { workspace, onNavigate, owner, embedded = false, hosted, user, header } = props;
  const [loaded, set_loaded] = useState<Loaded>({ state: 'loading' });
  const [open_kind, set_open_kind] = useState<ImportKind | null>(null);
  const [customers, set_customers] = useState<ExistingRecord[]>([]);
  const [opening, set_opening] = useState(false);
  const [open_error, set_open_error] = useState('');
  const [attempt, set_attempt] = useState(0);
  const overview_key = `${user}\u0000${workspace.id}`;

  useEffect(() => {
    let current = true;
    // A refresh after an import keeps the figures and buttons in place until the new ones arrive.
    set_loaded((shown) => (shown.state === 'ready' && shown.key === overview_key ? shown : { state: 'loading' }));
    void hosted.overview(workspace, user).then(
      (overview) => {
        if (current) set_loaded({ state: 'ready', overview, key: overview_key });
      },
      (error: unknown) => {
        if (current)
          set_loaded({
            state: 'failed',
            message: error instanceof Error && error.message ? error.message : LOAD_FAILED_MESSAGE,
          });
      },
    );
    return () => {
      current = false;
    };
  }, [hosted, workspace, user, overview_key, attempt]);

  const reload = useCallback(() => set_attempt((n) => n + 1), []);
  const has_inventory = modules_for_industry(workspace.industry).some((module) => module.id === 'inventory');
  const has_checkout = modules_for_industry(workspace.industry).some((module) => module.id === 'retail-sales');
  const overview = loaded.state === 'ready' ? loaded.overview : null;
  const can_import = Boolean(overview?.canManage) && user !== '';
  const count = (n: number) => (n === 1000 ? '1000+' : String(n));
  // The customers an import is checked against are read when it opens, not with the page.
  const open_customers = () => {
    if (opening) return;
    set_opening(true);
    set_open_error('');
    hosted
      .customers(workspace, user)
      .then(
        (records) => {
          set_customers(records);
          set_open_kind('customers');
        },
        (error: unknown) =>
          set_open_error(error instanceof Error && error.message ? error.message : LOAD_FAILED_MESSAGE),
      )
      .finally(() => set_opening(false));
  };

  return (
    <section className="switch-center">
      {header}
      <OfflineCorrectionsPanel userId={user} workspaceId={workspace.id} />
      {!embedded ? (
        <div className="button-row">
          <button type="button" className="button-ghost" onClick={() => onNavigate('contacts')}>
            View saved customers
          </button>
          {owner ? (
            <button type="button" className="button-ghost" onClick={() => onNavigate('businesses')}>
              Company &amp; connections
            </button>
          ) : null}
        </div>
      ) : null}
      {loaded.state === 'loading' ? <p className="status-text">Loading your saved records…</p> : null}
      {loaded.state === 'failed' ? (
        <div className="alert" role="alert">
          <p>{loaded.message}</p>
          <button type="button" className="button-ghost" onClick={reload}>
            Retry loading
          </button>
        </div>
      ) : null}
      {overview && !overview.canManage ? (
        <p className="alert alert-warning">
          Imports are disabled for your current role in {workspace.name}. Select the correct business and sign in with
          its owner or administrator account, or ask the owner to review your team role. You can still view saved
          records.
        </p>
      ) : null}
      {overview ? (
        <div className="card-grid">
          <article className="card">
            <p className="eyebrow">CUSTOMERS</p>
            <h2>Keep your people connected</h2>
            <p>Bring names, companies, contact details, and notes. Review possible duplicates before adding anyone.</p>
            <p>{count(overview.customerCount)} customer records currently saved</p>
            {open_error ? (
              <p className="alert" role="alert">
                {open_error}
              </p>
            ) : null}
            <div className="button-row">
              <button
                type="button"
                className="button-primary"
                data-tutorial-id="import-switch-customers"
                disabled={!can_import || opening}
                onClick={open_customers}
              >
                Import or resume customers
              </button>
              <button type="button" className="button-ghost" onClick={() => onNavigate('contacts')}>
                Open customers
              </button>
            </div>
          </article>
          {has_inventory ? (
            <article className="card">
              <p className="eyebrow">PRODUCTS &amp; OPENING STOCK</p>
              <h2>Bring the stock you already own</h2>
              <p>
                Keep SKUs, barcodes, sizes, colors, prices, and measured quantities. Opening stock posts with the
                product.
              </p>
              <p>{count(overview.catalogue.length)} products currently saved</p>
              <div className="button-row">
                <button
                  type="button"
                  className="button-primary"
                  data-tutorial-id="import-switch-products"
                  disabled={!can_import}
                  onClick={() => set_open_kind('products')}
                >
                  Import or resume products
                </button>
                <button type="button" className="button-ghost" onClick={() => onNavigate('inventory')}>
                  Open inventory
                </button>
              </div>
            </article>
          ) : null}
        </div>
      ) : null}
      <p>
        Excel (.xlsx) or CSV: up to 10,000 rows, 100 columns and 10 MB per import. Choose one worksheet at a time. This
        imports new customer/product records and opening quantities; past purchases, service history, supplier orders,
        and photo/PDF extraction need separate migration work.
      </p>
      {!embedded ? (
        <section className="card">
          <h2>Your next useful step</h2>
          {has_checkout ? (
            <>
              <p>
                Open checkout, confirm your shop settings, and try your first sale. Walk-in customers do not need a
                profile or service job.
              </p>
              <button type="button" className="button-primary" onClick={() => onNavigate('retail-sales')}>
                Open sales &amp; checkout
              </button>
            </>
          ) : (
            <>
              <p>
                Open your customers and start the next piece of work. You can connect accounts and invite your team when
                you need them.
              </p>
              <button type="button" className="button-primary" onClick={() => onNavigate('contacts')}>
                Open customers
              </button>
            </>
          )}
          {owner ? (
            <div className="button-row">
              <button type="button" className="button-ghost" onClick={() => onNavigate('businesses')}>
                Company &amp; connections
              </button>
              {is_desktop_runtime() ? null : (
                <button
                  type="button"
                  className="button-ghost"
                  onClick={() => window.dispatchEvent(new Event('ostrabel:open-team'))}
                >
                  Invite your team
                </button>
              )}
            </div>
          ) : null}
        </section>
      ) : null}
      {open_kind && overview ? (
        <ImportWizard
          kind={open_kind}
          busy={false}
          sessionKey={`ostrabel.checkout.${user}.${workspace.id}.import.${open_kind}`}
          existing={open_kind === 'products' ? overview.catalogue : customers}
          onReview={() => hosted.review(workspace, open_kind, user)}
          onImport={(batch, rows) => hosted.importBatch(workspace, open_kind, batch, rows, user)}
          onRecovery={(action, payload) => hosted.recovery(workspace, action, payload, user)}
          onRecoveryAuthorise={() => hosted.authoriseRecovery(user)}
          onClose={() => {
            set_open_kind(null);
            reload();
          }}
        />
      ) : null}
    </section>
  );
}
