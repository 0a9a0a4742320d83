// Which legal document the address asks for, if any.
import { address_opens_application, query_params } from '../../shell/public_route';

const DOCUMENT_ID = /^[a-z][a-z-]*$/;

/**
 * The query's `legal` value when it is a document id (lower-case letters and hyphens),
 * unless the address is a sign-in return or an application route.
 */
export function legal_document_id_from_url(query: string, fragment: string): string | null {
  if (address_opens_application(query, fragment)) return null;
  const id = query_params(query).get('legal');
  return id !== null && DOCUMENT_ID.test(id) ? id : null;
}
