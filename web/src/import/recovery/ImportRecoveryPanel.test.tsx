import { IDBFactory } from 'fake-indexeddb';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { read_import_session, write_import_session } from '../journal/import_journal';
import { ImportRecoveryPanel } from './ImportRecoveryPanel';

const KEY = 'ostrabel.checkout.user-1.ws_1.import.products.correction';
const BATCH = 'a1b2c3d4-e5f6-4a7b-8c9d-0e1f2a3b4c5d';
const LATER = { timeout: 10_000 };

interface Sent {
  action: string;
  payload: Record<string, unknown>;
}

/** A stand-in of the recovery command: one batch of two products, the second edited since import. */
function fake_backend(options: { lose_first_send?: boolean } = {}) {
  const sent: Sent[] = [];
  let reversed = false;
  let lose = options.lose_first_send ?? false;
  const rows = () => [
    { id: 'p1', name: 'Blue mug', status: reversed ? 'reversed' : 'safe', reasons: [] },
    { id: 'p2', name: 'Red mug', status: reversed ? 'reversed' : 'safe', reasons: [] },
  ];
  const command = vi.fn(async (action: string, payload: unknown) => {
    const body = payload as Record<string, unknown>;
    sent.push({ action, payload: body });
    if (action === 'list')
      return [
        { batch_id: BATCH, count: 2, kind: 'products' },
        { batch_id: 'c', count: 1, kind: 'customers' },
      ];
    if (action === 'preview') return { batch_id: BATCH, rows: rows(), can_reverse: !reversed, reversed, events: [] };
    if (action === 'reverse') {
      reversed = true;
      if (lose) {
        lose = false;
        throw new Error('Network connection lost.');
      }
      return { id: body.id, batch_id: BATCH, action: 'reverse', reversed: true };
    }
    if (action === 'cancel') return { id: body.id, batch_id: BATCH, action: body.original_action, reversed };
    throw new Error(`unexpected ${action}`);
  });
  return { command, sent };
}

function show(command: (action: string, payload: unknown) => Promise<unknown>, authorise = async () => undefined) {
  const download = vi.fn();
  render(
    <ImportRecoveryPanel
      journalKey={KEY}
      kind="products"
      command={command}
      authorise={authorise}
      download={download}
      disabled={false}
    />,
  );
  return download;
}

async function choose_and_check(user: ReturnType<typeof userEvent.setup>) {
  await user.click(await screen.findByRole('button', { name: 'Review saved imports / corrections' }, LATER));
  await user.selectOptions(await screen.findByLabelText('Import batch', {}, LATER), BATCH);
  expect(screen.getByRole('option', { name: `2 products · ${BATCH}` })).toBeTruthy();
  expect(screen.queryByRole('option', { name: '1 customers · c' })).toBeNull();
  await user.click(screen.getByRole('button', { name: 'Check records and activity' }));
  await screen.findByText('Every record in this batch is currently eligible for reversal.', {}, LATER);
}

beforeEach(() => {
  globalThis.indexedDB = new IDBFactory();
  localStorage.clear();
});

afterEach(() => {
  cleanup();
});

describe('Correct an import', () => {
  it('reverses an unused batch: the request is journalled first, then forgotten once confirmed', async () => {
    const user = userEvent.setup();
    const backend = fake_backend();
    const download = show(backend.command);
    await choose_and_check(user);
    expect(screen.getByText('Blue mug').closest('li')?.textContent).toBe('Blue mug — Eligible Record: p1');
    await user.click(screen.getByRole('button', { name: 'Download correction review' }));
    // The file is offered once the panel has checked the signed-in user again.
    await vi.waitFor(
      () =>
        expect(download).toHaveBeenCalledWith(
          expect.stringContaining('"batch_id","record_id","name","status","review_reason"'),
          'ostrabel-import-correction-review.csv',
          'text/csv;charset=utf-8',
        ),
      LATER,
    );
    const reverse = screen.getByRole('button', { name: 'Reverse this unused batch' });
    await user.type(screen.getByLabelText('Reason and reviewed correction plan'), 'Wrong file');
    expect((reverse as HTMLButtonElement).disabled).toBe(true);
    await user.click(screen.getByLabelText(/I reviewed every record/));
    await user.click(reverse);
    await screen.findByText(
      'Batch reversed. The original import receipt, opening-stock movements, correction movements and review remain in the audit history.',
      {},
      LATER,
    );
    await screen.findByText('This batch has already been reversed.', {}, LATER);
    const sent = backend.sent.find((entry) => entry.action === 'reverse');
    expect(sent?.payload).toEqual({ id: expect.any(String), batch_id: BATCH, reason: 'Wrong file', reviewed: true });
    expect(await read_import_session(KEY)).toBe('null');
  });

  it('keeps a request whose answer was lost, offers it again on reopening, and recovers its result by cancelling', async () => {
    const user = userEvent.setup();
    const backend = fake_backend({ lose_first_send: true });
    show(backend.command);
    await choose_and_check(user);
    await user.type(screen.getByLabelText('Reason and reviewed correction plan'), 'Imported twice by mistake');
    await user.click(screen.getByLabelText(/I reviewed every record/));
    await user.click(screen.getByRole('button', { name: 'Reverse this unused batch' }));
    await screen.findByText('Network connection lost.', {}, LATER);
    const saved = JSON.parse((await read_import_session(KEY)) ?? 'null') as { payload: { id: string } };
    cleanup();

    show(backend.command);
    await screen.findByText(
      'A correction request is awaiting confirmation. Retry this exact request to recover its result before starting another.',
      {},
      LATER,
    );
    expect(screen.getByLabelText<HTMLTextAreaElement>('Reason and reviewed correction plan').value).toBe(
      'Imported twice by mistake',
    );
    expect(screen.queryByRole('button', { name: 'Reverse this unused batch' })).toBeNull();
    await user.click(screen.getByRole('button', { name: 'Cancel unconfirmed request and refresh' }));
    await screen.findByText('The original reversal already completed; its result is now recovered.', {}, LATER);
    const cancel = backend.sent.find((entry) => entry.action === 'cancel');
    expect(cancel?.payload).toMatchObject({ id: saved.payload.id, batch_id: BATCH, original_action: 'reverse' });
    expect(await read_import_session(KEY)).toBe('null');
  });

  it('retries a saved request with its own id', async () => {
    const user = userEvent.setup();
    const backend = fake_backend();
    const request = {
      action: 'reverse',
      payload: {
        id: '0f8c2a4e-1b2c-4d3e-8f90-a1b2c3d4e5f6',
        batch_id: BATCH,
        reason: 'Imported twice',
        reviewed: true,
      },
    };
    await write_import_session(KEY, null, JSON.stringify(request));
    show(backend.command);
    await user.click(await screen.findByRole('button', { name: 'Retry saved correction' }, LATER));
    await screen.findByText('This batch has already been reversed.', {}, LATER);
    expect(backend.sent.filter((entry) => entry.action === 'reverse').map((entry) => entry.payload)).toEqual([
      request.payload,
    ]);
  });

  it.each([
    [
      'an unreadable saved request',
      async () => write_import_session(KEY, null, '{"action":"reverse"}'),
      async () => undefined,
      'The saved correction could not be read. Keep this browser data and contact support before sending another correction.',
    ],
    [
      'another signed-in account',
      async () => undefined,
      async () => {
        throw new Error('Your signed-in account changed. Reopen Switch Center to view saved corrections.');
      },
      'Your signed-in account changed. Reopen Switch Center to view saved corrections.',
    ],
  ])('locks itself on opening with %s', async (_case, prepare, authorise, message) => {
    await prepare();
    show(fake_backend().command, authorise);
    await screen.findByText(message, {}, LATER);
    expect(screen.getByRole<HTMLButtonElement>('button', { name: 'Review saved imports / corrections' }).disabled).toBe(
      true,
    );
  });

  it('clears itself when another tab signs in or out', async () => {
    const user = userEvent.setup();
    show(fake_backend().command);
    await choose_and_check(user);
    act(() => {
      fireEvent(window, new StorageEvent('storage', { key: 'lindenvale.supabase.session' }));
    });
    await screen.findByText('The selected account or business changed. Reopen the import review.', {}, LATER);
    expect(screen.queryByText('Blue mug', { exact: false })).toBeNull();
  });
});
