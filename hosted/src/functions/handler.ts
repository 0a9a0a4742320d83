// /functions/v1/<name>: the hosted functions. None is served by this build yet: each answers that
// it is not available.
import { ApiError } from '../errors.js';
import type { Answer } from '../http/answer.js';
import type { AccessClaims } from '../auth/jwt.js';
import type { JsonBody } from '../http/json_body.js';

export interface FunctionRequest {
  method: string;
  /** The part after /functions/v1/: the function's name, then its own path. */
  path: string;
  params: URLSearchParams;
  body: JsonBody | undefined;
  claims: AccessClaims | null;
  tenant: string;
  now_ms: number;
}

export async function handle_functions(request: FunctionRequest): Promise<Answer> {
  throw new ApiError(404, 'NOT_FOUND', `The function ${request.path.split('/')[0]} is not available.`);
}
