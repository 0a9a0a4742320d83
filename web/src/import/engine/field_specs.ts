// The fields an import fills for each kind of record, with the other header names that fit them.

export type ImportKind = 'products' | 'customers';

export interface ImportFieldSpec {
  key: string;
  label: string;
  required: boolean;
  aliases: readonly string[];
}

const field = (key: string, label: string, required: boolean, aliases: readonly string[] = []): ImportFieldSpec => ({
  key,
  label,
  required,
  aliases,
});

const PRODUCT_FIELDS: readonly ImportFieldSpec[] = [
  field('item', 'Product name', true, ['product name', 'item name', 'product', 'name', 'description']),
  field('sku', 'SKU / part number', true, ['product code', 'item code', 'part number', 'stock code']),
  field('barcode', 'Barcode', false, ['upc', 'ean', 'gtin', 'bar code']),
  field('size', 'Size', false),
  field('color', 'Color', false, ['colour']),
  field('unit', 'Stock unit', false, ['units', 'unit of measure', 'uom']),
  field('on_hand', 'Opening quantity', true, [
    'quantity',
    'qty',
    'stock',
    'stock on hand',
    'quantity on hand',
    'opening stock',
  ]),
  field('price', 'Selling price', true, ['retail price', 'sale price', 'unit price']),
  field('cost', 'Unit cost', false, ['purchase price', 'cost price']),
  field('reorder_point', 'Reorder point', false, ['minimum stock', 'reorder level']),
  field('category', 'Category', false, ['product category']),
  field('supplier', 'Supplier', false, ['vendor']),
  field('location', 'Storage location', false, ['bin', 'shelf']),
];

const CUSTOMER_FIELDS: readonly ImportFieldSpec[] = [
  field('name', 'Customer name', true, ['customer', 'full name', 'contact name']),
  field('company', 'Company', false, ['business name', 'organization']),
  field('email', 'Email', false, ['email address', 'e-mail']),
  field('phone', 'Phone', false, ['phone number', 'telephone', 'mobile']),
  field('address', 'Address', false, ['street address', 'mailing address']),
  field('notes', 'Notes', false, ['comments']),
];

export function import_field_specs(kind: ImportKind): readonly ImportFieldSpec[] {
  return kind === 'products' ? PRODUCT_FIELDS : CUSTOMER_FIELDS;
}

/** The header line of the blank template of a kind, with its line feed. */
export function import_template_csv(kind: ImportKind): string {
  return kind === 'products'
    ? 'item,sku,barcode,size,color,unit,on_hand,price,cost,reorder_point\n'
    : 'name,company,email,phone,address,notes\n';
}
