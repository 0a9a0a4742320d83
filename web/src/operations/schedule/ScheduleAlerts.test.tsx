import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { create_module_record } from '../../data/store';
import { desktop_business_each_test } from '../../test/desktop_business';
import { NOTIFIED_ALERTS_KEY } from './alerts';
import { ScheduleAlerts } from './ScheduleAlerts';

const biz = desktop_business_each_test('Plumber', { name: 'Northside Plumbing' });
const raised: { title: string; options?: NotificationOptions }[] = [];
let permission: NotificationPermission = 'granted';

class FakeNotification {
  static get permission() {
    return permission;
  }
  static requestPermission = vi.fn(async () => {
    permission = 'granted';
    return permission;
  });
  constructor(title: string, options?: NotificationOptions) {
    raised.push({ title, options });
  }
}

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(2026, 2, 2, 9, 45));
  vi.stubGlobal('Notification', FakeNotification);
  raised.length = 0;
  permission = 'granted';
  localStorage.clear();
  await create_module_record(biz.workspace_id, 'calendar', {
    event: 'Boiler service',
    date: '2026-03-02',
    start_time: '10:00',
    end_time: '11:00',
    reminder_minutes: '30',
    crew: 'Sam',
    address: '1 Main St',
  });
  await create_module_record(biz.workspace_id, 'calendar', {
    event: 'Cancelled visit',
    date: '2026-03-02',
    start_time: '10:00',
    status: 'Cancelled',
  });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

function shell() {
  return render(
    <>
      <div className="workspace-switcher">
        <select defaultValue={biz.workspace_id} aria-label="Business">
          <option value={biz.workspace_id}>Northside Plumbing</option>
        </select>
      </div>
      <ScheduleAlerts />
    </>,
  );
}

describe('schedule reminders', () => {
  it('lists a due reminder, notifies it once, and dismissing keeps it notified', async () => {
    const user = userEvent.setup();
    const view = shell();
    const launcher = await screen.findByRole('button', { name: '1 schedule alerts' });
    expect(raised).toEqual([
      {
        title: 'Ostrabel: Boiler service',
        options: {
          body: 'Starts in 30 minutes or less · Sam · 1 Main St',
          tag: expect.stringContaining(':2026-03-02:10:00:30'),
        },
      },
    ]);
    await user.click(launcher);
    const panel = await screen.findByRole('dialog', { name: 'Ostrabel schedule alerts' });
    expect(within(panel).getByText('Northside Plumbing · checked every 30 seconds')).toBeInTheDocument();
    expect(within(panel).queryByText('Cancelled visit')).not.toBeInTheDocument();
    await user.click(within(panel).getByRole('button', { name: 'Dismiss' }));
    expect(await within(panel).findByText('No active reminders')).toBeInTheDocument();
    // A restart: the notified list is read again and nothing is raised twice.
    view.unmount();
    shell();
    await screen.findByRole('button', { name: '0 schedule alerts' });
    expect(raised).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem(NOTIFIED_ALERTS_KEY) ?? '[]')).toHaveLength(1);
  });

  it('asks for desktop alerts while undecided, and says when they are blocked', async () => {
    permission = 'default';
    const user = userEvent.setup();
    shell();
    await user.click(await screen.findByRole('button', { name: '1 schedule alerts' }));
    expect(raised).toEqual([]);
    await user.click(await screen.findByRole('button', { name: 'Enable alerts' }));
    expect(FakeNotification.requestPermission).toHaveBeenCalledTimes(1);
    await vi.waitFor(() => expect(raised).toHaveLength(1));
    cleanup();
    permission = 'denied';
    shell();
    await user.click(await screen.findByRole('button', { name: '1 schedule alerts' }));
    expect(await screen.findByText('Desktop alerts are blocked')).toBeInTheDocument();
  });
});
