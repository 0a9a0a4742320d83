// The payment options panel on the desktop back end (the fake host's database): saved on the
// business page, read-only and copied on the invoices page.
import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { get_workspace_setting, set_workspace_setting } from '../../data/store';
import { CLOSING_LINE, PAYMENT_OPTIONS_SETTING } from './payment_options';
import {
  COPIED_TEXT,
  COPY_BLOCKED_TEXT,
  LOAD_FAILED,
  NO_OPTIONS_TEXT,
  PaymentOptionsPanel,
  SAVED_TEXT,
} from './PaymentOptionsPanel';
import { desktop_business_each_test } from '../../test/desktop_business';

const biz = desktop_business_each_test('Hair Salon');

function clipboard(write: (text: string) => Promise<void>) {
  Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: vi.fn(write) } });
  return navigator.clipboard.writeText as ReturnType<typeof vi.fn>;
}

describe('PaymentOptionsPanel', () => {
  it('saves cash on the business page and shows the text built from what was saved', async () => {
    const user = userEvent.setup();
    render(<PaymentOptionsPanel workspace={biz.workspace} editable />);
    expect(await screen.findByText(NO_OPTIONS_TEXT)).toBeInTheDocument();
    await user.click(screen.getByLabelText('Accept Cash'));
    await user.type(screen.getByLabelText('Cash instructions'), 'Exact change please');
    // Unsaved edits never reach the customer text.
    expect(screen.getByText(NO_OPTIONS_TEXT)).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Save customer payment options' }));
    expect(await screen.findByText(SAVED_TEXT)).toBeInTheDocument();
    expect(JSON.parse((await get_workspace_setting(biz.workspace_id, PAYMENT_OPTIONS_SETTING)) ?? '')).toEqual({
      cash: { enabled: true, details: 'Exact change please' },
    });
    expect(screen.getByLabelText('Customer-facing payment instructions')).toHaveValue(
      [`Payment options for ${biz.workspace.name}`, 'Cash: Exact change please', CLOSING_LINE].join('\n'),
    );
  });

  it('refuses an unsafe link and writes nothing', async () => {
    const user = userEvent.setup();
    render(<PaymentOptionsPanel workspace={biz.workspace} editable />);
    await user.click(await screen.findByLabelText('Accept PayPal'));
    await user.type(screen.getByLabelText('PayPal payment link'), 'https://paypal.me:444/x');
    await user.click(screen.getByRole('button', { name: 'Save customer payment options' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Use an HTTPS payment link hosted by PayPal, without login credentials.',
    );
    expect(await get_workspace_setting(biz.workspace_id, PAYMENT_OPTIONS_SETTING)).toBeNull();
  });

  it('shows saved options read-only and copies them, or says when copying was blocked', async () => {
    await set_workspace_setting(biz.workspace_id, PAYMENT_OPTIONS_SETTING, '{"cash":{"enabled":true,"details":""}}');
    // Set after the user, whose set-up puts a clipboard of its own in place.
    const user = userEvent.setup();
    const write = clipboard(async () => undefined);
    render(<PaymentOptionsPanel workspace={biz.workspace} editable={false} reference="INV-1" />);
    const text = await screen.findByLabelText('Customer-facing payment instructions');
    expect(screen.queryByRole('button', { name: 'Save customer payment options' })).not.toBeInTheDocument();
    expect(screen.queryByLabelText('Accept Cash')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: 'Copy payment instructions' }));
    expect(await screen.findByText(COPIED_TEXT)).toBeInTheDocument();
    expect(write).toHaveBeenCalledWith((text as HTMLTextAreaElement).value);
    expect((text as HTMLTextAreaElement).value).toContain('Invoice/reference: INV-1');

    clipboard(() => Promise.reject(new Error('denied')));
    await user.click(screen.getByRole('button', { name: 'Copy payment instructions' }));
    expect(await screen.findByText(COPY_BLOCKED_TEXT)).toBeInTheDocument();
  });

  it('fails to load a stored list, and loads again on retry', async () => {
    await set_workspace_setting(biz.workspace_id, PAYMENT_OPTIONS_SETTING, '[]');
    const user = userEvent.setup();
    render(<PaymentOptionsPanel workspace={biz.workspace} editable />);
    expect(await screen.findByText(LOAD_FAILED)).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Save customer payment options' })).not.toBeInTheDocument();
    await set_workspace_setting(biz.workspace_id, PAYMENT_OPTIONS_SETTING, '{}');
    await user.click(screen.getByRole('button', { name: 'Retry payment options' }));
    await waitFor(() => expect(screen.getByText(NO_OPTIONS_TEXT)).toBeInTheDocument());
  });
});
