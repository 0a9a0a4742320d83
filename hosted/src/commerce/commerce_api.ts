// /functions/v1/commerce-api/<action>: card payments of counter sales. The body is a JSON object
// with `workspaceId` and the action's fields.
//   status    the business's card connection: {ready, configured, connected, testMode, message}
//   checkout  {saleId}: the payment page of a pending card sale (made, or the open one again)
//   verify    {saleId}: asks the provider whether the sale was paid
//   cancel    {saleId}: closes the payment page and cancels the unpaid sale, releasing its stock
//   refund    {saleId, returnId}: refunds a pending return of a card sale through the provider
// checkout, verify and cancel answer the sale; refund answers {sale, return}.
//   callback  the provider's signed message that a payment page was paid, declined or expired
//             (no sign-in: its signature with the shared secret is its proof)
// Without a payment provider configured, status answers `configured` false and the others refuse
// with the same sentence.
import type pg from 'pg';
import { ApiError } from '../errors.js';
import { json_answer, type Answer } from '../http/answer.js';
import type { AuthContext } from '../auth/context.js';
import type { AccessClaims } from '../auth/jwt.js';
import {
  bad_request,
  body_fields,
  company_transaction,
  conflict,
  signed_in,
  text_in,
  workspace_id,
  type FunctionRequest,
} from '../company/request.js';
import type { CheckoutSession, PaymentProvider } from './payment_provider.js';
import { signature_holds } from './signature.js';

export const NOT_CONFIGURED = 'Card payments are not configured for this build.';
export const NOT_CONNECTED = 'Connect Stripe first.';
export const READY_TEST =
  'Stripe is connected in test mode: card payments are practice payments and nothing is charged.';
export const READY_LIVE = 'Stripe is connected. Card payments are ready.';
export const SIGN_IN_FOR_PAYMENTS = 'Sign in to take card payments.';

type Json = Record<string, any>;

/** The signed message's headers as the gateway read them. */
export interface CallbackRequest extends FunctionRequest {
  signature: string;
}

async function answer_of(client: pg.ClientBase, text: string, values: unknown[]): Promise<any> {
  return (await client.query<{ answer: unknown }>(`SELECT ${text} AS answer`, values)).rows[0].answer;
}

class CardPayments {
  constructor(
    private readonly ctx: AuthContext,
    private readonly request: FunctionRequest,
    private readonly claims: AccessClaims | null,
    private readonly provider: PaymentProvider | null,
  ) {}

  private sql(text: string, values: unknown[]): Promise<any> {
    return company_transaction(this.ctx, this.request, this.claims, (client) => answer_of(client, text, values));
  }

  private need_provider(): PaymentProvider {
    if (!this.provider) throw conflict(NOT_CONFIGURED);
    return this.provider;
  }

  /** What the provider says of a page, kept: the sale as it stands after. */
  async settle(session: CheckoutSession): Promise<Json | null> {
    return this.sql('private.card_session_outcome($1, $2, $3, $4)', [
      session.id,
      session.status,
      session.amount_minor,
      session.currency,
    ]);
  }

  async status(business: string): Promise<Json> {
    const connection: Json = await this.sql('private.card_connection($1)', [business]);
    const configured = this.provider !== null;
    const connected = connection.status === 'connected';
    const test_mode = connection.test_mode === true;
    const message = !configured ? NOT_CONFIGURED : !connected ? NOT_CONNECTED : test_mode ? READY_TEST : READY_LIVE;
    return { ready: configured && connected, configured, connected, testMode: test_mode, message };
  }

  private target(business: string, sale_id: string, right: string): Promise<{ sale: Json; session: string | null }> {
    return this.sql('private.card_sale($1, $2, $3)', [business, sale_id, right]);
  }

  async checkout(business: string, sale_id: string): Promise<Json> {
    const { sale, session } = await this.target(business, sale_id, 'sell');
    if (sale.status !== 'pending') return sale;
    const provider = this.need_provider();
    if (session) {
      const page = await provider.session(session);
      if (page.status === 'open') return sale;
      const settled = await this.settle(page);
      if (settled && settled.status !== 'pending') return settled;
    }
    const created = await provider.create_session({
      id: sale.id,
      workspace_id: business,
      amount_minor: sale.total_minor,
      currency: sale.currency,
    });
    const kept: { sale: Json; kept: boolean } = await this.sql('private.card_session_started($1, $2, $3, $4, $5)', [
      business,
      sale.id,
      null,
      created.id,
      created.url,
    ]);
    // Another call kept its own page first: this one is closed again.
    if (!kept.kept) await provider.expire(created.id).catch(() => undefined);
    return kept.sale;
  }

  async verify(business: string, sale_id: string): Promise<Json> {
    const { sale, session } = await this.target(business, sale_id, 'sell');
    if (sale.status !== 'pending' || !session) return sale;
    return (await this.settle(await this.need_provider().session(session))) ?? sale;
  }

  async cancel(business: string, sale_id: string): Promise<Json> {
    const { sale, session } = await this.target(business, sale_id, 'sell');
    if (sale.status !== 'pending') return sale;
    if (session) {
      // The page is closed first: a payment made before that wins over the cancellation.
      const page = await this.need_provider().expire(session);
      if (page.status === 'paid') return (await this.settle(page)) ?? sale;
    }
    return this.sql('private.card_sale_cancel($1, $2, $3)', [business, sale.id, session]);
  }

  async refund(business: string, sale_id: string, return_id: string): Promise<Json> {
    const target: { sale: Json; session: string | null; return: Json } = await this.sql(
      'private.card_refund_target($1, $2, $3)',
      [business, sale_id, return_id],
    );
    if (target.return.status !== 'pending') return { sale: target.sale, return: target.return };
    let status: 'succeeded' | 'failed' = 'succeeded';
    if (target.return.amount_minor > 0) {
      if (!target.session) throw conflict('This sale has no card payment to refund.');
      status = (await this.need_provider().refund(target.session, target.return.amount_minor, target.return.id)).status;
    }
    return this.sql('private.card_refund_outcome($1, $2, $3)', [business, target.return.id, status]);
  }
}

const SESSION_EVENTS: Record<string, CheckoutSession['status']> = {
  'checkout.paid': 'paid',
  'checkout.declined': 'declined',
  'checkout.expired': 'expired',
};

/** The provider's signed message about a payment page. */
async function callback(ctx: AuthContext, request: CallbackRequest, provider: PaymentProvider | null): Promise<Answer> {
  if (!provider) throw new ApiError(404, 'not_found', 'The function commerce-api/callback is not available.');
  const text = request.body?.text ?? '';
  if (!signature_holds(provider.settings.secret, request.signature, text, Math.floor(ctx.clock.now_ms() / 1000)))
    throw new ApiError(401, 'bad_signature', 'The signature of this message is not valid.');
  const fields = body_fields(request);
  const status = SESSION_EVENTS[text_in(fields, 'type') ?? ''];
  const session = text_in(fields, 'session');
  if (!status || !session || !Number.isSafeInteger(fields.amount_minor) || typeof fields.currency !== 'string')
    throw bad_request('The message is not one this system reads.');
  const payments = new CardPayments(ctx, request, null, provider);
  await payments.settle({
    id: session,
    url: '',
    status,
    amount_minor: fields.amount_minor as number,
    currency: fields.currency,
  });
  return json_answer(200, { received: true });
}

export async function commerce_api(
  ctx: AuthContext,
  request: CallbackRequest,
  action: string,
  provider: PaymentProvider | null,
): Promise<Answer> {
  if (request.method !== 'POST') throw new ApiError(405, 'method_not_allowed', 'Send this request with POST.');
  if (action === 'callback') return callback(ctx, request, provider);
  const claims = signed_in(request, SIGN_IN_FOR_PAYMENTS);
  const fields = body_fields(request);
  const business = workspace_id(text_in(fields, 'workspaceId'));
  const sale_id = () => {
    const id = (text_in(fields, 'saleId') ?? '').trim();
    if (id === '' || id.length > 200) throw bad_request('Choose a sale.');
    return id;
  };
  const payments = new CardPayments(ctx, request, claims, provider);
  switch (action) {
    case 'status':
      return json_answer(200, await payments.status(business));
    case 'checkout':
      return json_answer(200, await payments.checkout(business, sale_id()));
    case 'verify':
      return json_answer(200, await payments.verify(business, sale_id()));
    case 'cancel':
      return json_answer(200, await payments.cancel(business, sale_id()));
    case 'refund':
      return json_answer(200, await payments.refund(business, sale_id(), (text_in(fields, 'returnId') ?? '').trim()));
    default:
      throw new ApiError(404, 'not_found', `The function commerce-api/${action} is not available.`);
  }
}
