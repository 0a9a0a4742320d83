// /functions/v1/<name>: the hosted functions this build serves. `company-pin-api` (company profiles
// and the computers they sign in on), `team-api` (a business's people), `vision-api` (job photo
// reports) and `commerce-api` (card payments of counter sales); any other name answers that it is
// not available.
import { ApiError } from '../errors.js';
import type { Answer } from '../http/answer.js';
import type { AuthContext } from '../auth/context.js';
import { company_pin_api } from '../company/pin_api.js';
import { team_api } from '../company/team_api.js';
import { vision_api } from '../vision/api.js';
import type { FunctionRequest } from '../company/request.js';
import { commerce_api, type CallbackRequest } from '../commerce/commerce_api.js';
import type { PaymentProvider } from '../commerce/payment_provider.js';

export type { FunctionRequest };

/** What the functions reach beyond the database. */
export interface FunctionServices {
  /** The card payment provider, or null when none is configured. */
  payments: PaymentProvider | null;
}

export async function handle_functions(
  ctx: AuthContext,
  request: CallbackRequest,
  services: FunctionServices,
): Promise<Answer> {
  const [name, ...rest] = request.path.split('/');
  const own_path = rest.join('/');
  if (name === 'company-pin-api' && own_path === '') return company_pin_api(ctx, request);
  if (name === 'team-api') return team_api(ctx, request, own_path);
  if (name === 'vision-api') return vision_api(ctx, request, own_path);
  if (name === 'commerce-api' && /^[a-z]+$/.test(own_path))
    return commerce_api(ctx, request, own_path, services.payments);
  throw new ApiError(404, 'NOT_FOUND', `The function ${name} is not available.`);
}
