// The home page's panels work their figures out once per read: both panels of one visit, and
// a second visit while the read still serves, however the currency arrives meanwhile.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import { create_module_record } from '../../data/store';
import { desktop_business_each_test } from '../../test/desktop_business';
import { in_time_zone, local } from '../../test/time_zone';
import { BusinessPulse } from './BusinessPulse';
import { CorrectiveActionsPanel } from './CorrectiveActionsPanel';
import { pulse_tally_steps } from './business_pulse';
import { corrective_steps } from './corrective_actions';

vi.mock('./business_pulse', async (original) => {
  const actual = await original<typeof import('./business_pulse')>();
  return { ...actual, pulse_tally_steps: vi.fn(actual.pulse_tally_steps) };
});
vi.mock('./corrective_actions', async (original) => {
  const actual = await original<typeof import('./corrective_actions')>();
  return { ...actual, corrective_steps: vi.fn(actual.corrective_steps) };
});

in_time_zone();

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(local(2025, 3, 6, 10));
});

afterEach(() => {
  vi.useRealTimers();
});

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });

function home() {
  return render(
    <>
      <CorrectiveActionsPanel workspace={biz.workspace} navigate={() => undefined} />
      <BusinessPulse workspace={biz.workspace} navigate={() => undefined} />
    </>,
  );
}

async function shown() {
  expect(await screen.findByText('INV-7 is overdue with $1,200 outstanding')).toBeInTheDocument();
  expect(await screen.findByText('1 urgent issue needs owner attention')).toBeInTheDocument();
  expect(screen.getByText('Health score').parentElement).toHaveTextContent('Health score81Strong');
}

describe('the home page figures', () => {
  it('are worked out once for both panels and for a second visit', async () => {
    await create_module_record(biz.workspace_id, 'invoices', {
      number: 'INV-7',
      status: 'Sent',
      balance: '1200',
      due_date: '2025-01-20',
    });
    vi.mocked(pulse_tally_steps).mockClear();
    vi.mocked(corrective_steps).mockClear();
    const first = home();
    await shown();
    first.unmount();
    home();
    await shown();
    expect(vi.mocked(pulse_tally_steps)).toHaveBeenCalledTimes(1);
    expect(vi.mocked(corrective_steps)).toHaveBeenCalledTimes(1);
  });
});
