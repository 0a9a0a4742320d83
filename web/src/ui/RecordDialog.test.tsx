import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Field, RecordDialog, SAVING_SHOWN_AFTER_MS, use_record_draft } from '.';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

interface Part {
  name: string;
  quantity: string;
}

interface PartDialogProps {
  onSave: (part: Part) => Promise<void>;
  onClose?: () => void;
  layout?: 'grid' | 'stacked';
  cancelWhileSaving?: boolean;
}

/** A dialog built on the kit as a page builds one: a draft, its fields, its own texts. */
function PartDialog({ onSave, onClose = () => undefined, layout = 'grid', cancelWhileSaving }: PartDialogProps) {
  const part = use_record_draft<Part>({ name: '', quantity: '1' }, 'The part was not saved.');
  const complete = part.draft.name.trim() !== '';
  return (
    <RecordDialog
      title="New part"
      layout={layout}
      draft={part}
      onSubmit={() => {
        if (complete) void part.save(() => onSave(part.draft));
      }}
      onClose={onClose}
      submitLabel="Save part"
      busyLabel="Saving…"
      submitDisabled={!complete}
      cancelWhileSaving={cancelWhileSaving}
      notice={<p>A kept draft waits.</p>}
    >
      <Field label="Name">
        {(id) => <input id={id} value={part.draft.name} onChange={(event) => part.field('name')(event.target.value)} />}
      </Field>
      <Field label="Quantity">
        {(id) => (
          <input
            id={id}
            type="number"
            value={part.draft.quantity}
            onChange={(event) => part.field('quantity')(event.target.value)}
          />
        )}
      </Field>
    </RecordDialog>
  );
}

/** A save the test finishes when it wants. */
function held_save() {
  const calls: { part: Part; finish: () => void; fail: (error: unknown) => void }[] = [];
  const save = vi.fn(
    (part: Part) =>
      new Promise<void>((resolve, reject) => {
        calls.push({ part, finish: resolve, fail: reject });
      }),
  );
  return { save, calls };
}

const dialog = () => screen.getByRole('dialog', { name: 'New part' });
const save_button = () => within(dialog()).getByRole('button', { name: /^Sav/ });

describe('RecordDialog', () => {
  it('keeps the draft as typed when a save fails, says why, and saves it once mended', async () => {
    const user = userEvent.setup();
    const { save, calls } = held_save();
    render(<PartDialog onSave={save} />);
    expect(save_button()).toBeDisabled();
    await user.type(within(dialog()).getByLabelText('Name'), 'Valve');
    await user.clear(within(dialog()).getByLabelText('Quantity'));
    await user.type(within(dialog()).getByLabelText('Quantity'), '4');
    await user.click(save_button());
    calls[0].fail(new Error('The disk is full.'));
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent('The disk is full.');
    expect(within(dialog()).getByLabelText('Name')).toHaveValue('Valve');
    expect(within(dialog()).getByLabelText('Quantity')).toHaveValue(4);
    expect(save_button()).toHaveTextContent('Save part');
    expect(save_button()).toBeEnabled();

    // A failure without a message of its own gets the dialog's sentence.
    await user.type(within(dialog()).getByLabelText('Name'), ' seat');
    await user.click(save_button());
    expect(within(dialog()).queryByRole('alert')).not.toBeInTheDocument();
    calls[1].fail('');
    expect(await within(dialog()).findByRole('alert')).toHaveTextContent('The part was not saved.');

    await user.click(save_button());
    calls[2].finish();
    await vi.waitFor(() => expect(save_button()).toHaveTextContent('Save part'));
    expect(within(dialog()).queryByRole('alert')).not.toBeInTheDocument();
    expect(calls.map((call) => call.part)).toEqual([
      { name: 'Valve', quantity: '4' },
      { name: 'Valve seat', quantity: '4' },
      { name: 'Valve seat', quantity: '4' },
    ]);
  });

  it.each([
    ['grid', 'alert field-wide', ['A kept draft waits.', 'Name', 'Quantity', 'The disk is full.', 'CancelSave part']],
    ['stacked', 'alert', ['A kept draft waits.', 'The disk is full.', 'Name', 'Quantity', 'CancelSave part']],
  ] as const)('lays a %s form out with its failure where its pages show it', async (layout, alert_class, order) => {
    const user = userEvent.setup();
    render(<PartDialog layout={layout} onSave={() => Promise.reject(new Error('The disk is full.'))} />);
    await user.type(within(dialog()).getByLabelText('Name'), 'Valve');
    await user.click(save_button());
    const alert = await within(dialog()).findByRole('alert');
    expect(alert.className).toBe(alert_class);
    const form = dialog().querySelector('form') as HTMLFormElement;
    const parts = [...form.children].map((child) => child.querySelector('label')?.textContent ?? child.textContent);
    expect(parts).toEqual(order);
  });

  // The dialog's timers are the test's own to move on. (Presses go through fireEvent: user-event
  // waits on timers of its own.)
  const with_own_timers = () => vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const time_passes = async (ms: number) => {
    await act(() => vi.advanceTimersByTime(ms));
  };
  const type_name = (text: string) =>
    fireEvent.change(within(dialog()).getByLabelText('Name'), { target: { value: text } });
  const press = (name: string | RegExp) => fireEvent.click(within(dialog()).getByRole('button', { name }));
  const escape = () => fireEvent.keyDown(document.body, { key: 'Escape' });
  // Nothing a press could drop the dialog or start a second save with does either.
  const try_to_drop_or_resend = () => {
    // Enter in a field sends the form again.
    fireEvent.submit(dialog().querySelector('form') as HTMLFormElement);
    escape();
    fireEvent.mouseDown(screen.getByTestId('modal-backdrop'));
    press('Close');
    press('Cancel');
  };

  it('holds while saving: one save at a time, and neither Escape, the backdrop, × nor Cancel drops it', async () => {
    with_own_timers();
    const { save, calls } = held_save();
    const close = vi.fn();
    render(<PartDialog onSave={save} onClose={close} />);
    type_name('Valve');
    press(/^Sav/);

    // From the press on, before the dialog says so.
    try_to_drop_or_resend();
    expect(save_button()).toHaveTextContent('Save part');
    await time_passes(SAVING_SHOWN_AFTER_MS);
    expect(save_button()).toHaveTextContent('Saving…');
    expect(save_button()).toBeDisabled();
    expect(within(dialog()).getByRole('button', { name: 'Cancel' })).toBeDisabled();
    expect(within(dialog()).getByRole('button', { name: 'Close' })).toBeDisabled();
    try_to_drop_or_resend();
    expect(save).toHaveBeenCalledTimes(1);
    expect(close).not.toHaveBeenCalled();

    await act(async () => calls[0].fail(new Error('The disk is full.')));
    expect(within(dialog()).getByRole('alert')).toHaveTextContent('The disk is full.');
    expect(within(dialog()).getByRole('button', { name: 'Cancel' })).toBeEnabled();
    escape();
    expect(close).toHaveBeenCalledTimes(1);
  });

  it('says it is saving only once a save has taken longer than a moment', async () => {
    with_own_timers();
    const { save, calls } = held_save();
    render(<PartDialog onSave={save} />);
    type_name('Valve');
    const form_before = dialog().innerHTML;

    // A save that ends sooner changes nothing on the screen until its outcome.
    press(/^Sav/);
    await time_passes(SAVING_SHOWN_AFTER_MS - 1);
    expect(dialog().innerHTML).toBe(form_before);
    await act(async () => calls[0].finish());
    await time_passes(SAVING_SHOWN_AFTER_MS);
    expect(dialog().innerHTML).toBe(form_before);

    // A longer one says so from then until it ends.
    press(/^Sav/);
    await time_passes(SAVING_SHOWN_AFTER_MS - 1);
    expect(save_button()).toHaveTextContent('Save part');
    await time_passes(1);
    expect(save_button()).toHaveTextContent('Saving…');
    await act(async () => calls[1].finish());
    expect(dialog().innerHTML).toBe(form_before);
    expect(save).toHaveBeenCalledTimes(2);
  });

  it.each([
    ['once the dialog says it is saving', SAVING_SHOWN_AFTER_MS],
    ['before the dialog says it is saving', 0],
  ])('keeps Cancel live where a page lets the save finish behind a closed dialog, %s', async (_when, after) => {
    with_own_timers();
    const { save } = held_save();
    const close = vi.fn();
    render(<PartDialog onSave={save} onClose={close} layout="stacked" cancelWhileSaving />);
    type_name('Valve');
    press(/^Sav/);
    await time_passes(after);
    expect(save_button()).toHaveTextContent(after === 0 ? 'Save part' : 'Saving…');
    escape();
    fireEvent.mouseDown(screen.getByTestId('modal-backdrop'));
    expect(close).not.toHaveBeenCalled();
    press('Cancel');
    expect(close).toHaveBeenCalledTimes(1);
  });
});
