// The production panel against a stand-in of the hosted manufacturing procedure: a completion
// reviewed and confirmed, entry errors caught before anything is saved, a lost answer recovered,
// a viewer who only reads the history, and the panel blocked or reset by another tab.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';

type Handler = (payload: Record<string, unknown>) => unknown;

interface HostedFake {
  user: string | null;
  cloud: boolean;
  queued: (Handler | Error)[];
  overview: Handler;
  calls: { action: string; payload: Record<string, unknown>; saved: string | null }[];
}

const hosted = vi.hoisted((): HostedFake => ({ user: null, cloud: true, queued: [], overview: () => null, calls: [] }));

vi.mock('../../account/hosted/config', () => ({ is_cloud_enabled: () => hosted.cloud }));

vi.mock('../../account/session/operations', () => ({
  current_session: vi.fn(async () => (hosted.user ? { user: { id: hosted.user } } : null)),
}));

vi.mock('../../account/cloud/hosted_commands', async () => {
  const { hosted_procedure } = await import('./test_support/hosted_procedure');
  return {
    in_guest_preview: () => false,
    call_manufacturing_command: vi.fn(
      hosted_procedure(
        hosted,
        () => KEY,
        (action) => (action === 'overview' ? hosted.overview : hosted.queued.shift()),
      ),
    ),
  };
});

import { ProductionPanel } from './ProductionPanel';

const KEY = 'ostrabel.manufacturing.user_1.ws_1.v1';

const record = (id: string, data: Record<string, unknown>) => ({
  id,
  updated_at: '2026-03-01T10:00:00.000Z',
  data_json: JSON.stringify(data),
});

const overview = (overrides: Record<string, unknown> = {}) => ({
  orders: [
    record('mo_1', { number: 'MO-12', product: 'Steel bracket', status: 'In progress' }),
    record('mo_2', { number: 'MO-9', product: 'Old run', status: 'Completed' }),
  ],
  inventory: [
    record('steel', { item: 'Steel sheet', sku: 'ST-1', unit: 'KG' }),
    record('bolt', { item: 'Bolt', sku: 'B-4', unit: '' }),
    record('bracket', { item: 'Bracket', sku: 'BR-2', unit: 'each' }),
  ],
  completions: [],
  canComplete: true,
  inventoryComplete: true,
  ...overrides,
});

const completion_answer = (status: string) => (payload: Record<string, unknown>) => ({
  completion: {
    id: payload.id,
    workspace_id: 'ws_1',
    status,
    created_at: '2026-03-02T09:30:00.000Z',
    snapshot: {
      order_number: 'MO-12',
      inputs: [{ inventory_id: 'steel', quantity: 2.5, unit: 'kg', item: 'Steel sheet' }],
      output: { good_quantity: 4, scrap_quantity: 1, unit: 'each', item: 'Bracket' },
      notes: '',
    },
  },
  records: [],
});

beforeEach(() => {
  localStorage.clear();
  hosted.user = 'user_1';
  hosted.cloud = true;
  hosted.queued = [];
  hosted.calls = [];
  hosted.overview = () => overview();
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

async function open_panel() {
  const user = userEvent.setup();
  render(<ProductionPanel workspaceId="ws_1" />);
  await screen.findByRole('region', { name: 'Completed production history' });
  return user;
}

async function fill(user: ReturnType<typeof userEvent.setup>, material: string, quantity: string, good: string) {
  await user.selectOptions(screen.getByLabelText('Production order'), 'mo_1');
  await user.selectOptions(screen.getByLabelText('Material 1'), material);
  await user.type(screen.getByLabelText('Quantity consumed'), quantity);
  await user.selectOptions(screen.getByLabelText('Finished product'), 'bracket');
  await user.type(screen.getByLabelText('Good quantity'), good);
  await user.clear(screen.getByLabelText('Scrap quantity'));
  await user.type(screen.getByLabelText('Scrap quantity'), '1');
  await user.click(screen.getByLabelText('I checked the actual material consumption, good output and scrap.'));
}

describe('production panel', () => {
  it('reviews a completion, saves it before it is sent and shows it once confirmed', async () => {
    const user = await open_panel();
    const orders = within(screen.getByLabelText('Production order')).getAllByRole('option');
    expect(orders.map((option) => option.textContent)).toEqual([
      'Choose an unfinished production order',
      'MO-12 · Steel bracket',
    ]);
    await fill(user, 'steel', '2.5', '4');
    await user.click(screen.getByRole('button', { name: 'Review production completion' }));
    const review = await screen.findByRole('region', { name: 'Review stock changes' });
    expect(review).toHaveTextContent('Consume 2.5 kg · Steel sheet · ST-1 · kg');
    expect(review).toHaveTextContent(
      'Add 4 good each · Bracket · BR-2 · each. Record 1 scrap without adding it to stock.',
    );
    expect(hosted.calls).toHaveLength(1);

    hosted.queued = [completion_answer('posted')];
    await user.click(within(review).getByRole('button', { name: 'Confirm production completion' }));
    await screen.findByText(
      'Production completed. Actual materials were consumed once; only good output was added to inventory.',
    );
    const sent = hosted.calls[1];
    expect(sent.action).toBe('complete');
    expect(sent.payload).toMatchObject({
      order_id: 'mo_1',
      expected_order_updated_at: '2026-03-01T10:00:00.000Z',
      reviewed: true,
      inputs: [{ inventory_id: 'steel', quantity: 2.5, expected_unit: 'kg' }],
      output: { inventory_id: 'bracket', good_quantity: 4, scrap_quantity: 1, expected_unit: 'each' },
    });
    expect(JSON.parse(sent.saved ?? 'null')).toEqual(sent.payload);
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(hosted.calls[2].action).toBe('overview');
    expect(screen.getByLabelText('Production order')).toHaveValue('');
    const details = screen.getByLabelText('Completion details');
    expect(details).toHaveTextContent('Consumed 2.5 kg · Steel sheet');
    expect(details).toHaveTextContent('Produced 4 good each and 1 scrap each · Bracket');
  });

  it.each([
    [
      'a material that is the finished product',
      'bracket',
      '1',
      '4',
      'Use unique materials, separate from the finished product.',
    ],
    ['half an item', 'bolt', '1.5', '4', 'Whole items require whole quantities.'],
    ['a quantity with four decimals', 'steel', '0.0001', '4', 'Enter quantities with up to three decimal places.'],
    ['more than a million', 'steel', '1000001', '4', 'Enter a valid actual quantity.'],
  ])('refuses %s before anything is saved', async (_case, material, quantity, good, message) => {
    const user = await open_panel();
    await fill(user, material, quantity, good);
    await user.click(screen.getByRole('button', { name: 'Review production completion' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.queryByRole('region', { name: 'Review stock changes' })).not.toBeInTheDocument();
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('unticks the confirmation when a quantity changes, not when a row is added', async () => {
    const user = await open_panel();
    await fill(user, 'steel', '2', '4');
    const box = screen.getByLabelText('I checked the actual material consumption, good output and scrap.');
    await user.click(screen.getByRole('button', { name: 'Add material' }));
    expect(box).toBeChecked();
    await user.type(screen.getByLabelText('Good quantity'), '0');
    expect(box).not.toBeChecked();
    expect(screen.getByRole('button', { name: 'Review production completion' })).toBeDisabled();
  });

  it('keeps a completion whose answer was lost, and recovers it without completing twice', async () => {
    const user = await open_panel();
    await fill(user, 'steel', '2', '4');
    await user.click(screen.getByRole('button', { name: 'Review production completion' }));
    hosted.queued = [new Error('The production save could not be confirmed. Keep this request and retry.')];
    await user.click(await screen.findByRole('button', { name: 'Confirm production completion' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The production save could not be confirmed. Keep this request and retry.',
    );
    const kept = JSON.parse(localStorage.getItem(KEY) ?? 'null');
    const saved = screen.getByRole('region', { name: 'Recover saved completion' });
    expect(saved).toHaveTextContent('Consume 2 kg · Steel sheet · ST-1 · kg');

    hosted.queued = [completion_answer('posted')];
    await user.click(within(saved).getByRole('button', { name: 'Recover or cancel pending request' }));
    await screen.findByText(
      'Production completed. Actual materials were consumed once; only good output was added to inventory.',
    );
    expect(hosted.calls.filter((call) => call.action === 'complete')).toHaveLength(1);
    expect(hosted.calls.find((call) => call.action === 'cancel_request')?.payload).toEqual(kept);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('keeps the saved completion when the answer names another business', async () => {
    const user = await open_panel();
    await fill(user, 'steel', '2', '4');
    await user.click(screen.getByRole('button', { name: 'Review production completion' }));
    hosted.queued = [
      (payload) => {
        const answer = completion_answer('posted')(payload);
        return { ...answer, completion: { ...answer.completion, workspace_id: 'ws_2' } };
      },
    ];
    await user.click(await screen.findByRole('button', { name: 'Confirm production completion' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The completion response could not be verified. Keep the saved request.',
    );
    expect(localStorage.getItem(KEY)).not.toBeNull();
  });

  it('shows a viewer the history only, and a paused note for a large inventory', async () => {
    hosted.overview = () =>
      overview({
        canComplete: false,
        inventoryComplete: false,
        completions: [completion_answer('posted')({ id: 'c_1' }).completion],
      });
    const user = await open_panel();
    expect(screen.getByText('Owners and admins can record production. You can review completed orders below.'));
    expect(
      screen.getByText(
        'This inventory has more than 5,000 products. Completion is paused until a larger catalog can be reviewed safely. Contact support.',
      ),
    );
    expect(screen.queryByLabelText('Production order')).not.toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: /^MO-12 · / }));
    expect(screen.getByLabelText('Completion details')).toHaveTextContent('Produced 4 good each and 1 scrap each');
  });

  it.each([
    ['outside the website', () => (hosted.cloud = false), 'Sign in online to record shared production.'],
    ['signed out', () => (hosted.user = null), 'Sign in again to record production.'],
    [
      'with a damaged saved completion',
      () => localStorage.setItem(KEY, '{"id":"x","reviewed":true}'),
      'The saved production request needs support review. It has been kept safely.',
    ],
  ])('is blocked %s', async (_case, arrange, message) => {
    arrange();
    render(<ProductionPanel workspaceId="ws_1" />);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(screen.getByRole('button', { name: 'Refresh production' })).toBeDisabled();
  });

  it('is blocked when another tab changes its saved completion', async () => {
    await open_panel();
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: KEY }));
    });
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'A different tab changed the saved production request. Reopen this page.',
    );
    expect(screen.getByRole('button', { name: 'Refresh production' })).toBeDisabled();
  });

  it('resets when another account signs in elsewhere, keeping the saved completion', async () => {
    const user = await open_panel();
    await fill(user, 'steel', '2', '4');
    await user.click(screen.getByRole('button', { name: 'Review production completion' }));
    hosted.queued = [new Error('The production save could not be confirmed. Keep this request and retry.')];
    await user.click(await screen.findByRole('button', { name: 'Confirm production completion' }));
    await screen.findByRole('region', { name: 'Recover saved completion' });
    const kept = localStorage.getItem(KEY);

    hosted.user = 'user_2';
    act(() => {
      window.dispatchEvent(new StorageEvent('storage', { key: 'lindenvale.supabase.session' }));
    });
    await waitFor(() =>
      expect(screen.getByRole('alert')).toHaveTextContent(
        'Your sign-in changed. Reopen production for the current account. The previous account’s pending request has been preserved.',
      ),
    );
    expect(screen.queryByRole('region', { name: 'Recover saved completion' })).not.toBeInTheDocument();
    expect(localStorage.getItem(KEY)).toBe(kept);
  });
});
