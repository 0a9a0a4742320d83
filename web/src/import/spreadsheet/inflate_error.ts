/** Deflated data that cannot be inflated: damaged, truncated, or followed by more bytes. */
export class InflateError extends Error {}
