// What the two-copies test loads into each window: the quote conversion as the invoices page
// runs it, and the settings through which the two windows meet before they convert.
export { convert_quote_to_invoice } from '../../src/finance/documents/quote_conversion';
export { get_workspace_setting, set_workspace_setting } from '../../src/data/store';
