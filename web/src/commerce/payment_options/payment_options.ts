// The payment instructions a business shares with its customers: which methods it accepts and
// what a customer needs to pay by each. They never process or verify money; they are text the
// owner copies into a message. Stored per business as JSON text in one workspace setting.

export const PAYMENT_OPTIONS_SETTING = 'business.customer_payment_options.v1';
export const MOST_DETAILS_CHARACTERS = 1000;

export const OPTIONS_UNREADABLE = 'Payment options could not be read.';
export const BANK_DETAILS_MISSING = 'Add customer-facing bank transfer instructions.';
export const NO_DETAILS_LINE = 'Arrange payment with the business.';
export const CLOSING_LINE =
  'Confirm the recipient, amount and currency with the business before paying. Include your invoice/reference. Payment is confirmed by the business after receipt.';

/** The methods in display order, with their labels. */
export const PAYMENT_OPTION_METHODS = [
  { id: 'paypal', label: 'PayPal' },
  { id: 'square', label: 'Square' },
  { id: 'bank', label: 'Bank transfer / ACH' },
  { id: 'cash', label: 'Cash' },
  { id: 'check', label: 'Check' },
  { id: 'zelle', label: 'Zelle' },
  { id: 'venmo', label: 'Venmo' },
  { id: 'cash_app', label: 'Cash App' },
  { id: 'external_card', label: 'External card payment' },
  { id: 'other', label: 'Other / manual payment' },
] as const;

export type PaymentOptionMethod = (typeof PAYMENT_OPTION_METHODS)[number]['id'];

/**
 * The hosts a payment link of a provider may use: each domain itself or any of its subdomains.
 * Only these two providers take links; every other method takes plain instructions.
 */
export const PAYMENT_LINK_DOMAINS: Readonly<Partial<Record<PaymentOptionMethod, readonly string[]>>> = {
  paypal: ['paypal.com', 'paypal.me'],
  square: ['square.link', 'squareup.com'],
};

export interface PaymentOptionEntry {
  enabled: boolean;
  details: string;
}

/** The saved options: only the methods that have an entry. */
export type CustomerPaymentOptions = Partial<Record<PaymentOptionMethod, PaymentOptionEntry>>;

function is_object(value: unknown): value is Record<string, unknown> {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

/** Whether a method takes a provider's payment link instead of instructions. */
export function takes_payment_link(method: PaymentOptionMethod): boolean {
  return PAYMENT_LINK_DOMAINS[method] !== undefined;
}

// The link must be an absolute https URL without credentials or port, on one of the provider's
// domains (compared in lower case) or a subdomain of one.
function check_link(details: string, label: string, domains: readonly string[]): void {
  let url: URL;
  try {
    url = new URL(details);
  } catch {
    throw new Error(`Enter a complete HTTPS ${label} payment link.`);
  }
  const host = url.hostname.toLowerCase();
  const on_domain = domains.some((domain) => host === domain || host.endsWith(`.${domain}`));
  if (url.protocol !== 'https:' || url.username !== '' || url.password !== '' || url.port !== '' || !on_domain) {
    throw new Error(`Use an HTTPS payment link hosted by ${label}, without login credentials.`);
  }
}

/**
 * Validates and normalises options as read or entered: an object keyed by method id; keys that
 * are not method ids are dropped; details are trimmed. Refuses with the sentence to show.
 */
export function parse_payment_options(value: unknown): CustomerPaymentOptions {
  if (!is_object(value)) throw new Error(OPTIONS_UNREADABLE);
  const options: CustomerPaymentOptions = {};
  for (const { id, label } of PAYMENT_OPTION_METHODS) {
    if (!Object.hasOwn(value, id)) continue;
    const entry = value[id];
    if (!is_object(entry) || typeof entry.enabled !== 'boolean' || typeof entry.details !== 'string') {
      throw new Error(OPTIONS_UNREADABLE);
    }
    const details = entry.details.trim();
    if (details.length > MOST_DETAILS_CHARACTERS) {
      throw new Error(`${label} instructions must be 1,000 characters or fewer.`);
    }
    const domains = PAYMENT_LINK_DOMAINS[id];
    if (entry.enabled && domains) check_link(details, label, domains);
    if (entry.enabled && id === 'bank' && details === '') throw new Error(BANK_DETAILS_MISSING);
    options[id] = { enabled: entry.enabled, details };
  }
  return options;
}

/** Options stored as JSON text; an absent value is no options. Refuses text that does not validate. */
export function read_stored_payment_options(text: string | null): CustomerPaymentOptions {
  if (text === null) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new Error(OPTIONS_UNREADABLE);
  }
  return parse_payment_options(parsed);
}

/** The instructions as a customer reads them; empty when no method is enabled. */
export function payment_options_text(
  options: CustomerPaymentOptions,
  business_name: string,
  reference?: string,
): string {
  const lines = PAYMENT_OPTION_METHODS.flatMap(({ id, label }) => {
    const entry = options[id];
    return entry?.enabled ? [`${label}: ${entry.details.trim() || NO_DETAILS_LINE}`] : [];
  });
  if (lines.length === 0) return '';
  const ref = reference?.trim();
  return [
    `Payment options for ${business_name}`,
    ...(ref ? [`Invoice/reference: ${ref}`] : []),
    ...lines,
    CLOSING_LINE,
  ].join('\n');
}
