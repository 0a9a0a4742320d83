// The shop report panel against a stand-in for the hosted commerce commands.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { SHOP_REPORT_EMPTY, SHOP_REPORT_FAILED, shop_report_currencies } from '../reports/shop_report';
import { ShopReportPanel } from './ShopReportPanel';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const USD = {
  currency: 'usd',
  sales_minor: 125050,
  refunds_minor: 2500,
  net_sales_minor: 122550,
  collected_minor: 132000,
  refunded_minor: 2700,
  known_cost_minor: 60000,
  missing_cost_lines: 0,
  gross_margin_minor: 62550,
};

describe('shop report figures', () => {
  it.each([
    ['dollars from cents', USD, 'Sales before tax', '$1,250.50'],
    ['yen kept whole', { ...USD, currency: 'JPY', sales_minor: 1250 }, 'Sales before tax', '¥1,250'],
    [
      'an incomplete cost',
      { ...USD, missing_cost_lines: 2 },
      'Recorded cost of goods, after usable returns',
      '$600.00 · incomplete',
    ],
    [
      'no margin without cost',
      { ...USD, gross_margin_minor: null },
      'Gross margin',
      'Unavailable: historical cost missing',
    ],
  ])('%s', (_case, entry, label, value) => {
    const [currency] = shop_report_currencies({ currencies: [entry] });
    expect(Object.fromEntries(currency.lines)[label]).toBe(value);
  });

  it('refuses a reply without a list of currencies', () => {
    expect(() => shop_report_currencies({ sales: 1 })).toThrow(SHOP_REPORT_FAILED);
    expect(() => shop_report_currencies(null)).toThrow(SHOP_REPORT_FAILED);
  });
});

describe('the shop report panel', () => {
  it('shows nothing without the hosted commands', () => {
    const { container } = render(<ShopReportPanel workspaceId="ws_1" command={null} />);
    expect(container).toBeEmptyDOMElement();
  });

  it('asks for the chosen period, shows each currency, and says when a read failed or found nothing', async () => {
    const user = userEvent.setup();
    const command = vi
      .fn()
      .mockResolvedValueOnce({ currencies: [USD] })
      .mockResolvedValueOnce({ currencies: [] })
      .mockRejectedValueOnce(new Error('Sign in again.'))
      .mockRejectedValueOnce('');
    render(<ShopReportPanel workspaceId="ws_1" command={command} />);
    const usd = await screen.findByLabelText('USD');
    expect(within(usd).getByText('$1,225.50')).toBeInTheDocument();
    const [workspace, action, payload] = command.mock.calls[0] as [string, string, { from: string; to: string }];
    expect([workspace, action]).toEqual(['ws_1', 'shop_report']);
    expect(Date.parse(payload.to) - Date.parse(payload.from)).toBe(30 * 86_400_000);

    await user.selectOptions(screen.getByRole('combobox'), 'Last 90 days');
    expect(await screen.findByText(SHOP_REPORT_EMPTY)).toBeInTheDocument();
    const second = command.mock.calls[1][2] as { from: string; to: string };
    expect(Date.parse(second.to) - Date.parse(second.from)).toBe(90 * 86_400_000);

    await user.click(screen.getByRole('button', { name: 'Refresh shop report' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Sign in again.');
    await user.click(screen.getByRole('button', { name: 'Refresh shop report' }));
    expect(await screen.findByText(SHOP_REPORT_FAILED)).toBeInTheDocument();
  });
});
