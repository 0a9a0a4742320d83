// A small stand-in of the hosted counter backend: a catalogue, sales posted once per id, returns
// with exact refunds, settings and the card function. A call can be made to lose its answer
// after the backend acted on it, as a dropped connection does.
import type { CheckoutServices, HostedAnswerObject } from '../checkout_services';
import { cart_totals, return_line_refund } from '../checkout_money';

type Data = Record<string, string>;

export interface FakeSale {
  id: string;
  number: string;
  customer: string;
  customer_id: string;
  created_at: string;
  status: string;
  method: string;
  currency: string;
  subtotal_minor: number;
  tax_minor: number;
  total_minor: number;
  checkout_url: string;
  context: Record<string, string>;
  lines: Record<string, unknown>[];
}

export interface FakeShop {
  services: CheckoutServices;
  products: Map<string, Data>;
  /** The business's customers, the newest last. */
  customers: Map<string, Data>;
  sales: FakeSale[];
  returns: {
    id: string;
    sale_id: string;
    status: string;
    amount_minor: number;
    lines: { inventory_id: string; quantity: number }[];
  }[];
  settings: { mode: string; tax_bps: number; tax_confirmed: boolean };
  calls: { action: string; payload: HostedAnswerObject }[];
  /** The next call of this action acts, then its answer is lost. */
  lose_answer: Set<string>;
  /** The next call of this action fails before the backend acts. */
  fail_before: Set<string>;
  user: string;
  can_manage: boolean;
  status: HostedAnswerObject;
  navigated: string[];
  authorization_url: string;
}

const LOST = 'Could not confirm the save. Keep this draft and retry with the same request.';

export function fake_shop(products: Record<string, Data>): FakeShop {
  const shop: FakeShop = {
    products: new Map(Object.entries(products)),
    customers: new Map([['c_1', { name: 'Dana Reyes', email: 'dana@reyes.test' }]]),
    sales: [],
    returns: [],
    settings: { mode: 'retail', tax_bps: 0, tax_confirmed: true },
    calls: [],
    lose_answer: new Set(),
    fail_before: new Set(),
    user: 'user_1',
    can_manage: true,
    status: { ready: true, configured: true, connected: true, testMode: false, message: 'Card payments are ready.' },
    navigated: [],
    authorization_url: 'https://connect.pay.test/oauth/authorize?state=1',
    services: null as unknown as CheckoutServices,
  };

  const record = (id: string, data: Data, module_id = 'inventory') => ({
    id,
    workspace_id: 'ws_1',
    module_id,
    data_json: JSON.stringify(data),
    created_at: '2026-12-01T10:00:00.000Z',
    updated_at: '2026-12-01T10:00:00.000Z',
  });

  const post_sale = (request: HostedAnswerObject): FakeSale => {
    const existing = shop.sales.find((sale) => sale.id === request.id);
    if (existing) return existing;
    const lines = request.lines as { inventory_id: string; quantity: number; expected_price: string }[];
    const totals = cart_totals(
      lines.map((line) => ({ quantity: line.quantity, price: shop.products.get(line.inventory_id)?.price ?? '0' })),
      shop.settings.tax_bps,
      'USD',
    );
    if (totals.total_minor !== request.expected_total) throw new Error('The total changed. Refresh and retry.');
    const card = request.method === 'card';
    const sale: FakeSale = {
      id: String(request.id),
      number: `S-${1001 + shop.sales.length}`,
      customer: '',
      customer_id: typeof request.customer_id === 'string' ? request.customer_id : '',
      created_at: '2026-12-15T09:30:00.000Z',
      status: card ? 'pending' : 'paid',
      method: String(request.method),
      currency: 'USD',
      subtotal_minor: totals.subtotal_minor,
      tax_minor: totals.tax_minor,
      total_minor: totals.total_minor,
      checkout_url: '',
      context: request.context as Record<string, string>,
      lines: lines.map((line, index) => {
        const data = shop.products.get(line.inventory_id) ?? {};
        return {
          inventory_id: line.inventory_id,
          item: data.item,
          size: data.size ?? '',
          color: data.color ?? '',
          sku: data.sku,
          barcode: data.barcode ?? '',
          unit: data.unit ?? 'each',
          quantity: line.quantity,
          subtotal_minor: totals.lines[index].subtotal_minor,
          total_minor: totals.lines[index].subtotal_minor + totals.lines[index].tax_minor,
        };
      }),
    };
    shop.sales.unshift(sale);
    if (!card) {
      for (const line of lines) {
        const data = shop.products.get(line.inventory_id);
        if (data) data.on_hand = String(Number(data.on_hand ?? 0) - line.quantity);
      }
    }
    return sale;
  };

  const post_return = (request: HostedAnswerObject) => {
    const existing = shop.returns.find((entry) => entry.id === request.id);
    if (existing) return existing;
    const sale = shop.sales.find((candidate) => candidate.id === request.sale_id);
    if (!sale) throw new Error('Sale not found.');
    const lines = request.lines as { inventory_id: string; quantity: number }[];
    let amount = 0;
    for (const line of lines) {
      const sold = sale.lines.find((candidate) => candidate.inventory_id === line.inventory_id) as {
        quantity: number;
        total_minor: number;
      };
      const before = shop.returns
        .filter((entry) => entry.sale_id === sale.id && entry.status !== 'failed')
        .flatMap((entry) => entry.lines)
        .filter((done) => done.inventory_id === line.inventory_id)
        .reduce((sum, done) => sum + done.quantity, 0);
      amount += return_line_refund(sold.total_minor, sold.quantity, before, line.quantity);
    }
    const entry = {
      id: String(request.id),
      sale_id: sale.id,
      status: sale.method === 'card' ? 'pending' : 'succeeded',
      amount_minor: amount,
      lines: lines.map((line) => ({ inventory_id: line.inventory_id, quantity: line.quantity })),
    };
    shop.returns.push(entry);
    return entry;
  };

  const act = (action: string, payload: HostedAnswerObject): unknown => {
    switch (action) {
      case 'overview':
        return {
          inventory: [...shop.products].map(([id, data]) => record(id, data)),
          customer_count: shop.customers.size,
          jobs: [],
          job_billing: [],
          sales: shop.sales,
          returns: shop.returns,
          settings: shop.settings,
          currency: 'USD',
          canEdit: true,
          canManage: shop.can_manage,
        };
      case 'customers': {
        const newest = [...shop.customers].reverse();
        if (typeof payload.id === 'string') {
          const found = newest.filter(([id]) => id === payload.id);
          return { customers: found.map(([id, data]) => record(id, data, 'contacts')), more: false };
        }
        const words = String(payload.query).toLowerCase().split(/\s+/u).filter(Boolean);
        const matching = newest.filter(([, data]) => {
          const text = [data.name, data.company, data.email, data.phone].join(' ').toLowerCase();
          return words.every((word) => text.includes(word));
        });
        return {
          customers: matching.slice(0, 50).map(([id, data]) => record(id, data, 'contacts')),
          more: matching.length > 50,
        };
      }
      case 'import_customers':
      case 'import_products':
        return (payload.rows as { id: string }[]).map((row, index) => ({ id: row.id, record_id: `rec_${index}` }));
      case 'sale':
        return post_sale(payload);
      case 'sale_lookup':
        return shop.sales.find((sale) => sale.id === payload.id) ?? { missing: true };
      case 'sale_detail': {
        const sale = shop.sales.find((candidate) => candidate.id === payload.id);
        if (!sale) throw new Error('Sale not found.');
        return {
          sale,
          returns: shop.returns.filter((entry) => entry.sale_id === sale.id),
          exchanges: shop.sales.filter((other) => other.context.exchange_sale_id === sale.id),
        };
      }
      case 'find_sales':
        return { sales: shop.sales.filter((sale) => sale.number.includes(String(payload.query))) };
      case 'return':
        return post_return(payload);
      case 'settings':
        shop.settings = { mode: String(payload.mode), tax_bps: Number(payload.tax_bps), tax_confirmed: true };
        return { settings: shop.settings };
      case 'status':
        return shop.status;
      case 'checkout': {
        const sale = shop.sales.find((candidate) => candidate.id === payload.saleId) as FakeSale;
        sale.checkout_url = `https://checkout.pay.test/c/${sale.id}`;
        return sale;
      }
      case 'verify':
        return shop.sales.find((candidate) => candidate.id === payload.saleId);
      case 'refund':
        return { sale: {}, return: {} };
      default:
        throw new Error(`No fake for ${action}.`);
    }
  };

  const call = async (action: string, payload: HostedAnswerObject): Promise<unknown> => {
    await Promise.resolve();
    shop.calls.push({ action, payload: JSON.parse(JSON.stringify(payload)) as HostedAnswerObject });
    if (shop.fail_before.delete(action)) throw new Error(LOST);
    const answer = act(action, payload);
    if (shop.lose_answer.delete(action)) throw new Error(LOST);
    return JSON.parse(JSON.stringify(answer)) as unknown;
  };

  shop.services = {
    user_id: async () => shop.user,
    command: (_workspace, action, payload) => call(action, payload),
    api: (_workspace, action, payload) => call(action, payload),
    customers: (_workspace, payload) => call('customers', payload),
    customer_records: async () => {
      shop.calls.push({ action: 'customer_records', payload: {} });
      return [...shop.customers].map(([id, data]) => record(id, data, 'contacts'));
    },
    import_batch: async (_workspace, kind, batch) => (await call(`import_${kind}`, batch)) as unknown[],
    merge: async () => undefined,
    recovery: async (_workspace, action, payload) => {
      shop.calls.push({ action: `recovery:${action}`, payload });
      return action === 'list' ? [] : {};
    },
    authorise_recovery: async (user_id) => {
      if (user_id !== shop.user)
        throw new Error('Your signed-in account changed. Reopen Switch Center to view saved corrections.');
    },
    authorization_url: async () => shop.authorization_url,
    navigate: (address) => shop.navigated.push(address),
    online: () => true,
  };
  return shop;
}
