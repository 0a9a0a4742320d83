import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DOWNLOAD_FINISHED_EVENT } from '../../host/downloads';
import { install_fake_desktop_host, type FakeDesktopHost } from '../../test/fake_desktop_host';
import type { CurrencyCode } from '../../money/currency';
import { FinancialDocument } from './FinancialDocument';
import { build_pdf } from './pdf_writer';
import { HARBOR_CONTACT, HARBOR_INVOICE, harbor_invoice } from './test_support/documents';

const workspace = { id: 'ws_a', name: 'Harbor Plumbing' };

function show(props: { currency?: CurrencyCode | null; moduleId?: string; record?: Record<string, string> } = {}) {
  const onClose = vi.fn();
  const view = render(
    <FinancialDocument
      workspace={workspace}
      moduleId={props.moduleId ?? 'invoices'}
      currency={props.currency === undefined ? 'USD' : props.currency}
      record={props.record ?? HARBOR_INVOICE}
      contact={HARBOR_CONTACT}
      onClose={onClose}
    />,
  );
  return { onClose, ...view };
}

const sheet = () => screen.getByTestId('financial-document');
const rows = () =>
  [...sheet().querySelectorAll('tr')].map((row) => [...row.querySelectorAll('th, td')].map((cell) => cell.textContent));
const totals = () =>
  [...sheet().querySelectorAll('.financial-document-totals div')].map((entry) => [
    entry.querySelector('dt')?.textContent,
    entry.querySelector('dd')?.textContent,
  ]);

beforeEach(() => {
  vi.spyOn(navigator, 'language', 'get').mockReturnValue('en-US');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('FinancialDocument', () => {
  it('opens only once the currency is known', () => {
    const { rerender, onClose } = show({ currency: null });
    expect(screen.queryByRole('dialog')).toBeNull();
    rerender(
      <FinancialDocument
        workspace={workspace}
        moduleId="invoices"
        currency="JPY"
        record={HARBOR_INVOICE}
        contact={HARBOR_CONTACT}
        onClose={onClose}
      />,
    );
    expect(screen.getByRole('dialog', { name: 'Invoice #INV-1042' })).toBeInTheDocument();
  });

  it('shows an invoice with its customer, dates, items and totals in the business currency', () => {
    show({ currency: 'JPY' });
    const text = sheet().textContent ?? '';
    for (const part of ['OSTRABEL', 'Harbor Plumbing', 'Invoice', '#INV-1042', 'Partial · JPY']) {
      expect(text).toContain(part);
    }
    expect(
      [...sheet().querySelectorAll('.financial-document-parties > div')].map((block) =>
        [...block.children].map((line) => line.textContent),
      ),
    ).toEqual([
      ['BILL TO', 'Dana Reyes', 'Reyes Property Group', 'dana@reyes.example', '555-0142'],
      ['DETAILS', 'Created: 3/2/2026', 'Due: 4/1/2026'],
    ]);
    expect(rows()).toEqual([
      ['Description', 'Qty', 'Rate', 'Total'],
      ['Water heater install (50 gal)', '1', '¥1,450', '¥1,450'],
      ['Copper fittings', '2.5', '¥18', '¥46'],
      ['Item', '3', '¥12', '¥36'],
    ]);
    expect(totals()).toEqual([
      ['Subtotal', '¥1,532'],
      ['Tax', '¥126'],
      ['Total', '¥1,658'],
      ['Paid', '¥500'],
      ['Balance due', '¥1,158'],
    ]);
    expect(text).toContain('Thank you for your business.');
    expect(text).toContain('Generated locally with Ostrabel.');
  });

  it('shows a quote without items as one Services row at its subtotal, without paid or balance', () => {
    show({
      moduleId: 'quotes',
      record: { customer: '', subtotal: '$1,200', tax: '99', total: '1299', created: 'soon', status: ' ' },
    });
    expect(sheet().textContent).toContain('Quote');
    expect(sheet().textContent).toContain('#DRAFT');
    expect(sheet().textContent).toContain('Draft · USD');
    // The customer name falls back to the linked contact's name.
    expect(within(sheet()).getByText('BILL TO').nextElementSibling?.textContent).toBe('Dana Reyes');
    expect(within(sheet()).getByText('Created: soon')).toBeInTheDocument();
    expect(rows().slice(1)).toEqual([['Services', '1', '$1,200.00', '$1,200.00']]);
    expect(totals()).toEqual([
      ['Subtotal', '$1,200.00'],
      ['Tax', '$99.00'],
      ['Total', '$1,299.00'],
    ]);
  });

  it('closes with Close, Escape or a press outside the document, not inside it or its toolbar', async () => {
    const user = userEvent.setup();
    const { onClose } = show();
    fireEvent.mouseDown(within(sheet()).getByText('BILL TO'));
    fireEvent.mouseDown(screen.getByRole('button', { name: 'Print' }).parentElement!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(onClose).toHaveBeenCalledTimes(1);
    await user.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(2);
    await user.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(3);
  });

  it('prints through the platform’s print dialog, with the toolbar marked not to print', async () => {
    const print = vi.spyOn(window, 'print').mockImplementation(() => undefined);
    show();
    await userEvent.click(screen.getByRole('button', { name: 'Print' }));
    expect(print).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('button', { name: 'Print' }).closest('.no-print')).not.toBeNull();
    expect(sheet().classList.contains('financial-document')).toBe(true);
    expect(sheet().querySelector('.no-print')).toBeNull();
  });

  it('downloads the PDF, typed application/pdf, under the document’s file name', async () => {
    const blobs: Blob[] = [];
    const names: string[] = [];
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
      blobs.push(blob as Blob);
      return 'blob:pdf';
    });
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      names.push(this.download);
    });
    show();
    await userEvent.click(screen.getByRole('button', { name: 'Download PDF' }));
    expect(names).toEqual(['harbor-plumbing-invoice-inv-1042.pdf']);
    expect(blobs[0].type).toBe('application/pdf');
    expect(new Uint8Array(await blobs[0].arrayBuffer())).toEqual(build_pdf(harbor_invoice()));
  });

  describe('on the desktop', () => {
    let host: FakeDesktopHost;
    beforeEach(() => {
      host = install_fake_desktop_host();
      vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:pdf');
      vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
    });
    afterEach(() => host.uninstall());

    it.each([
      [{ ok: true, error: '' }, 'status', 'Saved to /home/u/Downloads/harbor-plumbing-invoice-inv-1042.pdf'],
      [
        { ok: false, error: 'Could not save it: No space left on device' },
        'alert',
        'Could not save it: No space left on device',
      ],
    ])('says where the PDF was saved, or why not (%j)', async (outcome, role, message) => {
      vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
        const name = this.download;
        host.emit(DOWNLOAD_FINISHED_EVENT, { name, path: outcome.ok ? `/home/u/Downloads/${name}` : '', ...outcome });
      });
      show();
      await userEvent.click(screen.getByRole('button', { name: 'Download PDF' }));
      expect(await screen.findByRole(role)).toHaveTextContent(message);
      expect(screen.getByRole('button', { name: 'Download PDF' })).toBeEnabled();
    });
  });
});
