import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { CACHE_OWNER_KEY, DRAFT_MAX_AGE_MS, draft_storage_key, read_draft, write_draft } from './drafts';
import { DraftRecoveryNotice } from './DraftRecoveryNotice';
import { use_draft_recovery } from './use_draft_recovery';

const SAVE_FAILED =
  'Draft recovery could not save on this device. Keep this page open and copy your work before leaving.';
const PROTECTED =
  'Draft protected on this device. Reopen this form to recover it. It is not saved to the company record yet.';

interface Form {
  name: string;
  notes: string;
}

// A record form as screens build it: fields disabled while an older draft waits.
function ContactForm({
  initial = { name: '', notes: '' },
  enabled = true,
  onSaved,
}: {
  initial?: Form;
  enabled?: boolean;
  onSaved?: () => void;
}) {
  const [form, set_form] = useState<Form>(initial);
  const key = draft_storage_key('ws_a', 'contacts', 'new');
  const recovery = use_draft_recovery(key, form, set_form, enabled);
  const locked = recovery.candidate !== null;
  return (
    <form>
      <DraftRecoveryNotice recovery={recovery} />
      <input
        aria-label="Name"
        value={form.name}
        disabled={locked}
        onChange={(e) => set_form({ ...form, name: e.target.value })}
      />
      <input
        aria-label="Notes"
        value={form.notes}
        disabled={locked}
        onChange={(e) => set_form({ ...form, notes: e.target.value })}
      />
      <button
        type="button"
        disabled={locked}
        onClick={() => {
          recovery.clear();
          onSaved?.();
        }}
      >
        Save
      </button>
      <button type="button" onClick={() => set_form({ ...form, notes: 'Loaded later' })}>
        Load notes
      </button>
    </form>
  );
}

const KEY = 'ostrabel.draft.v1:user-1:ws_a:contacts:new';

function type_name(text: string) {
  fireEvent.change(screen.getByLabelText('Name'), { target: { value: text } });
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(CACHE_OWNER_KEY, 'user-1');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('use_draft_recovery', () => {
  it('keeps typed work as a draft and says so', () => {
    render(<ContactForm />);
    expect(screen.queryByRole('status')).toBeNull();
    expect(localStorage.getItem(KEY)).toBeNull();
    type_name('Ann');
    expect(read_draft(KEY)).toEqual({ name: 'Ann', notes: '' });
    expect(screen.getByRole('status')).toHaveTextContent(PROTECTED);
  });

  it('offers a draft back within seven days and keeps the form locked until the user decides', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
    const first = render(<ContactForm />);
    type_name('Ann');
    first.unmount();

    vi.setSystemTime(new Date('2026-03-07T10:00:00Z'));
    render(<ContactForm />);
    const notice = screen.getByRole('status');
    expect(notice).toHaveClass('form-recovery');
    expect(notice).toHaveTextContent('Unfinished draft found on this device.');
    expect(notice).toHaveTextContent('Restore it and review the details before saving. It has not been submitted.');
    expect(screen.getByLabelText('Name')).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Save' })).toBeDisabled();

    fireEvent.click(screen.getByRole('button', { name: 'Restore draft' }));
    expect(screen.getByLabelText('Name')).toHaveValue('Ann');
    expect(screen.getByLabelText('Name')).toBeEnabled();
    expect(screen.getByRole('status')).toHaveTextContent(PROTECTED);
  });

  it('has forgotten the draft after seven days', () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
    const first = render(<ContactForm />);
    type_name('Ann');
    first.unmount();

    vi.setSystemTime(new Date('2026-03-01T10:00:00Z').getTime() + DRAFT_MAX_AGE_MS + 1);
    render(<ContactForm />);
    expect(screen.queryByText('Unfinished draft found on this device.')).toBeNull();
    expect(screen.getByLabelText('Name')).toBeEnabled();
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it('never overwrites an older draft while it waits, and discards it on request', () => {
    write_draft(KEY, { name: 'Old', notes: '' });
    render(<ContactForm initial={{ name: 'Loaded', notes: '' }} />);
    // A change of state from outside the locked fields writes nothing while the draft waits.
    fireEvent.click(screen.getByRole('button', { name: 'Load notes' }));
    expect(read_draft(KEY)).toEqual({ name: 'Old', notes: '' });
    fireEvent.click(screen.getByRole('button', { name: 'Discard old draft' }));
    // The old draft is gone; the work on screen is what the draft now holds.
    expect(read_draft(KEY)).toEqual({ name: 'Loaded', notes: 'Loaded later' });
    expect(screen.getByLabelText('Name')).toHaveValue('Loaded');
    expect(screen.getByRole('status')).toHaveTextContent(PROTECTED);
  });

  it('removes a discarded draft of an untouched form', () => {
    write_draft(KEY, { name: 'Old', notes: '' });
    render(<ContactForm />);
    fireEvent.click(screen.getByRole('button', { name: 'Discard old draft' }));
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('warns when the old draft cannot be removed', () => {
    write_draft(KEY, { name: 'Old', notes: '' });
    render(<ContactForm />);
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(() => {
      throw new Error('denied');
    });
    fireEvent.click(screen.getByRole('button', { name: 'Discard old draft' }));
    expect(screen.getByRole('status')).toHaveTextContent('Could not remove the old draft.');
    expect(screen.getByLabelText('Name')).toBeEnabled();
  });

  it.each([
    ['too large a draft', () => 'x'.repeat(200_001)],
    [
      'a full storage',
      () => {
        vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
          throw new DOMException('full', 'QuotaExceededError');
        });
        return 'Ann';
      },
    ],
  ])('warns and stays usable with %s', (_, text) => {
    render(<ContactForm />);
    type_name(text());
    expect(screen.getByRole('status')).toHaveTextContent(SAVE_FAILED);
    expect(screen.getByLabelText('Name')).toBeEnabled();
    vi.restoreAllMocks();
    type_name('Anna');
    expect(screen.getByRole('status')).toHaveTextContent(PROTECTED);
  });

  it('has no drafts in the browser before an account owner is recorded', () => {
    localStorage.removeItem(CACHE_OWNER_KEY);
    render(<ContactForm />);
    type_name('Ann');
    expect(screen.getByRole('status')).toHaveTextContent(SAVE_FAILED);
    expect(Object.keys(localStorage).filter((k) => k.startsWith('ostrabel.draft'))).toEqual([]);
  });

  it('removes the draft after a successful save', () => {
    const saved = vi.fn();
    render(<ContactForm onSaved={saved} />);
    type_name('Ann');
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(saved).toHaveBeenCalled();
    expect(localStorage.getItem(KEY)).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('takes the loaded state of a form opened disabled as its starting point', () => {
    const { rerender } = render(<ContactForm enabled={false} />);
    type_name('Loading');
    expect(localStorage.getItem(KEY)).toBeNull();
    rerender(<ContactForm enabled />);
    expect(localStorage.getItem(KEY)).toBeNull();
    type_name('Ann');
    expect(read_draft(KEY)).toEqual({ name: 'Ann', notes: '' });
  });

  it('asks before the window closes with unsaved work only', () => {
    render(<ContactForm />);
    const unchanged = new Event('beforeunload', { cancelable: true });
    act(() => {
      window.dispatchEvent(unchanged);
    });
    expect(unchanged.defaultPrevented).toBe(false);
    type_name('Ann');
    const changed = new Event('beforeunload', { cancelable: true });
    act(() => {
      window.dispatchEvent(changed);
    });
    expect(changed.defaultPrevented).toBe(true);
    expect(read_draft(KEY)).toEqual({ name: 'Ann', notes: '' });
  });
});
