// The state and operations of the counter page: opening, the one-operation gate, the cart
// draft, payment and its recovery, receipts, returns, exchanges, settings, products and the
// card connection. Screens render what it holds and call what it offers.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { is_cloud_enabled } from '../../account/hosted/config';
import type { ModuleRecord, RecordData } from '../../data/types';
import type { ImportKind } from '../../import/engine/field_specs';
import type { ImportRow } from '../../import/engine/batches';
import type { ExistingRecord } from '../../import/engine/review';
import {
  add_product,
  checkout_key,
  choose_customer,
  new_cart,
  read_cart,
  read_saved_return,
  read_view,
  remove_line,
  return_key,
  sale_request,
  set_line_quantity,
  write_cart,
  write_view,
  type CartContext,
  type CartDraft,
  type CheckoutView,
  type PaymentMethod,
  type ReturnRequest,
} from './cart_draft';
import { build_code_index, find_product_by_code, product_from_record, search_text, type Product } from './catalogue';
import {
  lookup_missing,
  overview_of,
  payment_status_of,
  sale_detail_of,
  sale_of,
  return_of,
  type Overview,
  type PaymentStatus,
  type Sale,
  type SaleDetail,
  type ShopMode,
} from './checkout_answers';
import { cart_totals, type CartTotals } from './checkout_money';
import type { CheckoutServices } from './checkout_services';
import { customer_matches_of, shown_customer_name, type CustomerChoice } from './customer_choices';
import { checked_provider_address, payment_provider_hosts } from './provider_address';

export const DESKTOP_MESSAGE = 'Shared checkout is available on the Ostrabel website. Sign in there to use it.';
export const SIGN_IN_MESSAGE = 'Sign in to open checkout.';
export const LOAD_FAILED_MESSAGE = 'Checkout could not load. Your existing records are unchanged.';
export const STATUS_FAILED_MESSAGE = 'Payment connection could not be checked. Refresh before taking a card payment.';
export const GATE_FALLBACK = 'Please retry after checking your connection.';
export const ACCOUNT_CHANGED = 'Your signed-in account changed. Reopen checkout before continuing.';
export const MISSING_PRODUCT_MESSAGE = 'A product is no longer available. Refresh and remove it from this cart.';
export const OPEN_RECEIPT_KEY = 'ostrabel.checkout.openReceipt';

type Phase = { kind: 'loading' } | { kind: 'blocked'; message: string } | { kind: 'failed' } | { kind: 'ready' };

export interface CartFigures {
  totals: CartTotals | null;
  error: string;
}

const message_of = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

/** The cart's totals with the catalogue's current prices, or the sentence that stops payment. */
export function cart_figures(cart: CartDraft, products: ReadonlyMap<string, Product>, overview: Overview): CartFigures {
  const lines = [];
  for (const line of cart.lines) {
    const product = products.get(line.inventory_id);
    if (!product) return { totals: null, error: MISSING_PRODUCT_MESSAGE };
    lines.push({ quantity: line.quantity, price: product.price || '0' });
  }
  try {
    return { totals: cart_totals(lines, overview.settings.tax_bps, overview.currency), error: '' };
  } catch (error) {
    return { totals: null, error: message_of(error, GATE_FALLBACK) };
  }
}

/** The sale id that the address hash names ("#page=retail-sales&sale=<id>"), or "". */
function hash_sale_id(): string {
  const hash = typeof window === 'undefined' ? '' : window.location.hash.replace(/^#/, '');
  const query = hash.includes('?') ? hash.slice(hash.indexOf('?') + 1) : hash;
  return new URLSearchParams(query).get('sale') ?? '';
}

/** The receipt another page asked this page to open for the workspace; removed once read. */
function take_open_receipt(workspace_id: string): string {
  try {
    const parsed = JSON.parse(sessionStorage.getItem(OPEN_RECEIPT_KEY) ?? 'null') as {
      workspaceId?: unknown;
      saleId?: unknown;
    } | null;
    if (!parsed || parsed.workspaceId !== workspace_id || typeof parsed.saleId !== 'string') return '';
    sessionStorage.removeItem(OPEN_RECEIPT_KEY);
    return parsed.saleId;
  } catch {
    return '';
  }
}

export interface CheckoutOptions {
  workspace_id: string;
  services: CheckoutServices;
  /** The view the page was opened on (the Products page opens the products view). */
  initial_view?: CheckoutView;
}

function useCheckout({ workspace_id, services, initial_view }: CheckoutOptions) {
  const [phase, set_phase] = useState<Phase>({ kind: 'loading' });
  const [user, set_user] = useState('');
  const [cart, set_cart_state] = useState<CartDraft>(() => new_cart());
  const [draft_saved, set_draft_saved] = useState(true);
  const [overview, set_overview] = useState<Overview | null>(null);
  const [status, set_status] = useState<PaymentStatus | null>(null);
  const [view, set_view_state] = useState<CheckoutView>(initial_view ?? 'sell');
  const [receipt, set_receipt] = useState<SaleDetail | null>(null);
  const [saved_return, set_saved_return] = useState<ReturnRequest | null>(null);
  const [found_sales, set_found_sales] = useState<Sale[] | null>(null);
  const [busy, set_busy] = useState(false);
  const [error, set_error] = useState('');
  const [notice, set_notice] = useState('');
  const [cash_confirm, set_cash_confirm] = useState(false);
  // The cart's customer as last chosen or read, for its name; the records an import of
  // customers is checked against, read when that import opens.
  const [known_customer, set_known_customer] = useState<CustomerChoice | null>(null);
  const [customer_records, set_customer_records] = useState<ModuleRecord[] | null>(null);
  const busy_ref = useRef(false);
  const key = user ? checkout_key(user, workspace_id) : '';

  const catalogue = useMemo(() => {
    const products = (overview?.inventory ?? []).map(product_from_record);
    return {
      products,
      texts: products.map(search_text),
      by_id: new Map(products.map((product) => [product.id, product])),
      index: build_code_index(products),
    };
  }, [overview]);

  const figures = useMemo<CartFigures>(
    () => (overview ? cart_figures(cart, catalogue.by_id, overview) : { totals: null, error: '' }),
    [cart, catalogue, overview],
  );

  const store_cart = useCallback(
    (next: CartDraft, storage_key = key): boolean => {
      const saved = storage_key ? write_cart(localStorage, storage_key, next) : false;
      set_cart_state(next);
      set_draft_saved(saved);
      return saved;
    },
    [key],
  );

  const set_view = useCallback(
    (next: CheckoutView, sale_id = '') => {
      set_view_state(next);
      if (key) write_view(sessionStorage, key, { view: next, saleId: next === 'history' ? sale_id : '' });
    },
    [key],
  );

  const load_overview = useCallback(async () => {
    const next = overview_of(await services.command(workspace_id, 'overview', {}, user));
    set_overview(next);
    return next;
  }, [services, workspace_id, user]);

  const load_status = useCallback(
    async (user_id = user) => {
      try {
        set_status(payment_status_of(await services.api(workspace_id, 'status', {}, user_id)));
      } catch {
        set_status({
          ready: false,
          configured: false,
          connected: false,
          testMode: false,
          message: STATUS_FAILED_MESSAGE,
        });
      }
    },
    [services, workspace_id, user],
  );

  const show_receipt = useCallback(
    async (sale_id: string, storage_key: string, user_id: string) => {
      const detail = sale_detail_of(await services.command(workspace_id, 'sale_detail', { id: sale_id }, user_id));
      set_receipt(detail);
      set_saved_return(read_saved_return(localStorage, storage_key, detail.sale.id));
      set_view_state('history');
      write_view(sessionStorage, storage_key, { view: 'history', saleId: detail.sale.id });
      return detail;
    },
    [services, workspace_id],
  );

  // Opening.
  useEffect(() => {
    let live = true;
    void (async () => {
      set_phase({ kind: 'loading' });
      if (!is_cloud_enabled()) return set_phase({ kind: 'blocked', message: DESKTOP_MESSAGE });
      const user_id = await services.user_id();
      if (!live) return;
      if (!user_id) return set_phase({ kind: 'blocked', message: SIGN_IN_MESSAGE });
      const storage_key = checkout_key(user_id, workspace_id);
      set_user(user_id);
      set_cart_state(read_cart(localStorage, storage_key));
      try {
        const loaded = overview_of(await services.command(workspace_id, 'overview', {}, user_id));
        if (!live) return;
        set_overview(loaded);
      } catch {
        if (live) set_phase({ kind: 'failed' });
        return;
      }
      set_phase({ kind: 'ready' });
      try {
        const remembered = read_view(sessionStorage, storage_key);
        const asked = take_open_receipt(workspace_id) || hash_sale_id();
        const sale_id = asked || (initial_view ? '' : (remembered?.saleId ?? ''));
        if (sale_id) await show_receipt(sale_id, storage_key, user_id);
        else if (!initial_view && remembered) set_view_state(remembered.view);
      } catch {
        // A receipt that cannot be opened leaves the page on its first view.
      }
      if (live) await load_status(user_id);
    })();
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- opens once per business
  }, [workspace_id, services]);

  /** Runs one backend operation at a time; a failure's message goes to the error line. */
  const gate = useCallback(async (operation: () => Promise<void>, fallback = GATE_FALLBACK) => {
    if (busy_ref.current) return;
    busy_ref.current = true;
    set_busy(true);
    set_error('');
    set_notice('');
    try {
      await operation();
    } catch (failure) {
      set_error(message_of(failure, fallback));
    } finally {
      busy_ref.current = false;
      set_busy(false);
    }
  }, []);

  // The picture is loaded again when the window regains focus or the browser is back online.
  useEffect(() => {
    if (phase.kind !== 'ready') return;
    const reload = () => {
      if (!busy_ref.current) void load_overview().catch(() => undefined);
    };
    window.addEventListener('focus', reload);
    window.addEventListener('online', reload);
    return () => {
      window.removeEventListener('focus', reload);
      window.removeEventListener('online', reload);
    };
  }, [phase.kind, load_overview]);

  /** The customers matching what is typed in the chooser, a page at a time. */
  const find_customers = useCallback(
    async (query: string) => customer_matches_of(await services.customers(workspace_id, { query }, user)),
    [services, workspace_id, user],
  );

  // A cart that names a customer not chosen in this tab (a saved draft) reads its name.
  const cart_customer = cart.customer_id;
  const customer_known = known_customer?.id === cart_customer;
  useEffect(() => {
    if (!cart_customer || !user || customer_known) return undefined;
    let live = true;
    services.customers(workspace_id, { id: cart_customer }, user).then(
      (answer) => {
        const found = customer_matches_of(answer).shown[0];
        if (live) set_known_customer(found ?? { id: cart_customer, label: '', name: '' });
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [cart_customer, customer_known, user, services, workspace_id]);

  const check_user = useCallback(async () => {
    if ((await services.user_id()) !== user) throw new Error(ACCOUNT_CHANGED);
  }, [services, user]);

  const editable = Boolean(overview?.canEdit) && !busy && !cart.submitted && !cash_confirm;

  const add = useCallback(
    (product: Product) => {
      if (!editable) return;
      store_cart(add_product(cart, product));
    },
    [editable, cart, store_cart],
  );

  /** Adds the product of a scanned code; answers the sentence of a refused code, or "". */
  const scan = useCallback(
    (code: string): string => {
      try {
        add(find_product_by_code(catalogue.index, code));
        return '';
      } catch (failure) {
        return message_of(failure, GATE_FALLBACK);
      }
    },
    [add, catalogue],
  );

  const edit_cart = useCallback(
    (change: (draft: CartDraft) => CartDraft) => {
      if (editable) store_cart(change(cart));
    },
    [editable, cart, store_cart],
  );

  const finish_sale = useCallback(
    async (sale: Sale) => {
      store_cart(new_cart());
      const detail = await show_receipt(sale.id, key, user).catch(() => null);
      let shown = detail?.sale ?? sale;
      if (shown.method === 'card' && shown.status === 'pending' && !shown.checkout_url) {
        shown = sale_of(await services.api(workspace_id, 'checkout', { saleId: sale.id }, user));
        set_receipt((current) => (current && current.sale.id === shown.id ? { ...current, sale: shown } : current));
      }
      set_notice(
        shown.status === 'paid'
          ? 'Sale saved. Stock and customer history are updated.'
          : 'Payment link is ready. Open it below, then check payment before handing over the goods.',
      );
      await load_overview().catch(() => undefined);
    },
    [store_cart, show_receipt, key, user, services, workspace_id, load_overview],
  );

  const take_payment = useCallback(
    (method: PaymentMethod) =>
      gate(async () => {
        if (!overview) return;
        set_cash_confirm(false);
        if (!overview.settings.tax_confirmed) {
          set_view('setup');
          throw new Error('Confirm your checkout settings first.');
        }
        if (figures.error) throw new Error(figures.error);
        if (!services.online())
          throw new Error('You are offline. Keep this draft and reconnect before taking payment.');
        if (method === 'card' && !cart.submitted && !status?.ready) {
          throw new Error(status?.message || 'Connect Stripe first.');
        }
        await check_user();
        const request = cart.submitted ?? sale_request(cart, method, catalogue.by_id, figures.totals?.total_minor ?? 0);
        store_cart({ ...cart, submitted: request });
        const sale = sale_of(await services.command(workspace_id, 'sale', { ...request }, user));
        await finish_sale(sale);
      }),
    [
      gate,
      overview,
      figures,
      services,
      cart,
      status,
      check_user,
      catalogue,
      store_cart,
      workspace_id,
      user,
      finish_sale,
      set_view,
    ],
  );

  const recover_draft = useCallback(
    () =>
      gate(async () => {
        const answer = await services.command(workspace_id, 'sale_lookup', { id: cart.id }, user);
        if (lookup_missing(answer)) {
          const { submitted: _sent, ...draft } = cart;
          store_cart(draft);
          set_notice('No sale was posted. You can edit this draft.');
          return;
        }
        const sale = sale_of(answer);
        store_cart(new_cart());
        await show_receipt(sale.id, key, user);
        set_notice('Your saved sale has been recovered. Continue from its receipt.');
        await load_overview().catch(() => undefined);
      }),
    [gate, services, workspace_id, cart, user, store_cart, show_receipt, key, load_overview],
  );

  const open_receipt = useCallback(
    (sale_id: string) =>
      gate(async () => {
        await show_receipt(sale_id, key, user);
      }),
    [gate, show_receipt, key, user],
  );

  const card_action = useCallback(
    (action: 'checkout' | 'verify' | 'cancel', sale_id: string) =>
      gate(async () => {
        const sale = sale_of(await services.api(workspace_id, action, { saleId: sale_id }, user));
        await show_receipt(sale_id, key, user).catch(() =>
          set_receipt((current) => (current ? { ...current, sale } : current)),
        );
        set_notice(
          sale.status === 'pending'
            ? 'Payment is still awaiting confirmation. Stock remains reserved.'
            : `Sale ${sale.status}. Stock and history are updated.`,
        );
        await load_overview().catch(() => undefined);
      }),
    [gate, services, workspace_id, user, show_receipt, key, load_overview],
  );

  const submit_return = useCallback(
    (request: ReturnRequest, sale: Sale) =>
      gate(async () => {
        const storage_key = return_key(key, request.sale_id);
        localStorage.setItem(storage_key, JSON.stringify(request));
        set_saved_return(request);
        await check_user();
        const answer = return_of(await services.command(workspace_id, 'return', { ...request }, user));
        localStorage.removeItem(storage_key);
        set_saved_return(null);
        if (sale.method === 'card' && answer.status === 'pending') {
          await services.api(workspace_id, 'refund', { saleId: sale.id, returnId: answer.id }, user);
        }
        await load_overview().catch(() => undefined);
        await show_receipt(sale.id, key, user).catch(() => undefined);
        set_notice('Return saved. Stock changes follow the confirmed refund and your restock choices.');
      }, 'Could not save. Retry this saved return.'),
    [gate, key, check_user, services, workspace_id, user, load_overview, show_receipt],
  );

  const retry_refund = useCallback(
    (sale_id: string, return_id: string) =>
      gate(async () => {
        await services.api(workspace_id, 'refund', { saleId: sale_id, returnId: return_id }, user);
        await show_receipt(sale_id, key, user);
      }),
    [gate, services, workspace_id, user, show_receipt, key],
  );

  const start_exchange = useCallback(
    (sale: Sale, return_id: string) => {
      set_error('');
      set_notice('');
      if (cart.lines.length > 0 || cart.submitted) {
        set_error('Finish or clear your existing cart before starting an exchange.');
        return;
      }
      set_known_customer(sale.customer_id ? { id: sale.customer_id, label: sale.customer, name: sale.customer } : null);
      const next: CartDraft = {
        ...new_cart(),
        customer_id: sale.customer_id,
        context: { exchange_sale_id: sale.id, exchange_return_id: return_id },
      };
      if (!store_cart(next)) {
        set_error('Could not save the exchange draft. Free device storage and retry.');
        return;
      }
      set_view('sell');
      set_notice(
        'Choose replacement items. This new sale has its own payment; the original refund stays on the linked receipt.',
      );
    },
    [cart, store_cart, set_view],
  );

  const save_settings = useCallback(
    (mode: ShopMode, tax_bps: number) =>
      gate(async () => {
        await services.command(workspace_id, 'settings', { mode, tax_bps }, user);
        await load_overview();
        set_notice('Checkout settings saved.');
      }),
    [gate, services, workspace_id, user, load_overview],
  );

  const save_product = useCallback(
    (id: string, data: RecordData): Promise<boolean> => {
      let saved = false;
      return gate(async () => {
        const answer = (await services.command(workspace_id, 'product', { id, data }, user)) as {
          records?: unknown;
          row?: unknown;
        };
        const rows = Array.isArray(answer.records) ? answer.records : answer.row ? [answer.row] : [answer];
        const records = rows.filter((row): row is ModuleRecord => typeof (row as ModuleRecord | null)?.id === 'string');
        if (records.length > 0) await services.merge(records);
        await load_overview();
        set_notice('Product added to Inventory and checkout.');
        saved = true;
      }).then(() => saved);
    },
    [gate, services, workspace_id, user, load_overview],
  );

  const find_sales = useCallback(
    (query: string) =>
      gate(async () => {
        const answer = (await services.command(workspace_id, 'find_sales', { query }, user)) as { sales?: unknown };
        set_found_sales((Array.isArray(answer.sales) ? answer.sales : []).map(sale_of));
      }),
    [gate, services, workspace_id, user],
  );

  const refresh = useCallback(
    () =>
      gate(async () => {
        await load_overview();
        await load_status();
        set_notice('Checkout is up to date.');
      }),
    [gate, load_overview, load_status],
  );

  const connect_stripe = useCallback(
    () =>
      gate(async () => {
        const address = checked_provider_address(
          await services.authorization_url(workspace_id),
          payment_provider_hosts(),
        );
        services.navigate(address);
      }),
    [gate, services, workspace_id],
  );

  const check_connection = useCallback(() => gate(() => load_status()), [gate, load_status]);

  /** Reads what an import of the kind is checked against before its wizard opens; answers whether it could. */
  const prepare_import = useCallback(
    (kind: ImportKind): Promise<boolean> => {
      let ready = false;
      return gate(async () => {
        if (kind === 'customers') set_customer_records(await services.customer_records(workspace_id, user));
        ready = true;
      }).then(() => ready);
    },
    [gate, services, workspace_id, user],
  );

  const import_review = useCallback(
    async (kind: ImportKind): Promise<ExistingRecord[]> => {
      await check_user();
      const fresh = await load_overview();
      if (!fresh.canManage) throw new Error('Only an owner or admin can import records.');
      if (kind === 'products') return fresh.inventory;
      const records = await services.customer_records(workspace_id, user);
      set_customer_records(records);
      return records;
    },
    [check_user, load_overview, services, workspace_id, user],
  );

  const import_batch = useCallback(
    async (kind: ImportKind, batch_id: string, rows: ImportRow[]) => {
      await check_user();
      const batch = { id: batch_id, rows: rows.map((row) => ({ id: row.id, data: row.data })) };
      return services.import_batch(workspace_id, kind, batch, user);
    },
    [check_user, services, workspace_id, user],
  );

  const import_recovery = useCallback(
    (action: string, payload: unknown) =>
      services.recovery(workspace_id, action, payload as Record<string, unknown>, user),
    [services, workspace_id, user],
  );
  const authorise_import_recovery = useCallback(() => services.authorise_recovery(user), [services, user]);

  return {
    phase,
    user,
    key,
    cart,
    draft_saved,
    overview,
    status,
    view,
    receipt,
    saved_return,
    found_sales,
    busy,
    error,
    notice,
    cash_confirm,
    catalogue,
    figures,
    editable,
    set_view,
    set_error,
    set_notice,
    set_cash_confirm,
    set_receipt,
    scan,
    add,
    set_quantity: (id: string, quantity: number) => edit_cart((draft) => set_line_quantity(draft, id, quantity)),
    remove: (id: string) => edit_cart((draft) => remove_line(draft, id)),
    customer_name: shown_customer_name(cart.customer_id, known_customer),
    find_customers,
    choose_customer: (choice: CustomerChoice | null) => {
      if (!editable) return;
      set_known_customer(choice);
      edit_cart((draft) => choose_customer(draft, choice?.id ?? ''));
    },
    set_context: (patch: Partial<CartContext>) =>
      edit_cart((draft) => ({ ...draft, context: { ...draft.context, ...patch } })),
    remove_exchange_link: () =>
      edit_cart((draft) => {
        const { exchange_sale_id: _s, exchange_return_id: _r, ...context } = draft.context;
        return { ...draft, context };
      }),
    take_payment,
    recover_draft,
    open_receipt,
    card_action,
    submit_return,
    retry_refund,
    start_exchange,
    save_settings,
    save_product,
    find_sales,
    refresh,
    connect_stripe,
    check_connection,
    import_existing: (kind: ImportKind): readonly ExistingRecord[] =>
      kind === 'products' ? (overview?.inventory ?? []) : (customer_records ?? []),
    prepare_import,
    import_review,
    import_batch,
    import_recovery,
    authorise_import_recovery,
    load_overview,
    new_sale: () => {
      set_receipt(null);
      set_view('sell');
    },
  };
}

export const use_checkout = useCheckout;

export type Checkout = ReturnType<typeof useCheckout>;
