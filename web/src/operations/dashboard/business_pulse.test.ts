import { describe, expect, it } from 'vitest';
import { in_time_zone, local } from '../../test/time_zone';
import { business_pulse_model, type RecordsByModule } from './business_pulse';
import { lines, row, rows } from './test_support/fixtures';
import { pulse_figures } from './pulse_view';
import { weekly_activity } from './weekly_activity';

in_time_zone();

// Thursday 6 March 2025, 10:00 in New York.
const now = () => local(2025, 3, 6, 10);
const pulse = (records: RecordsByModule) => business_pulse_model(records, 'USD', now());

describe('business_pulse_model', () => {
  it('scores an empty business 90, Strong, with every figure 0', () => {
    const empty = pulse({});
    expect(empty).toMatchObject({
      healthScore: 90,
      healthBand: 'strong',
      healthLabel: 'Strong',
      openTasks: 0,
      overdueInvoices: 0,
      hasInventory: false,
      hasWorkOrders: false,
      focusItems: [],
    });
  });

  it('caps the penalty at 70: ten overdue invoices and tasks give 30, At risk, which the bonus cannot lift', () => {
    const records: RecordsByModule = {
      invoices: rows(10, 'invoices', { status: 'Sent', balance: '$1,000.50', due_date: '2025-03-01' }),
      tasks: rows(10, 'tasks', { status: 'To Do', due_date: '2025-03-05' }),
    };
    expect(pulse(records)).toMatchObject({ healthScore: 30, healthBand: 'risk', healthLabel: 'At risk' });
    records.pipeline = rows(3, 'pipeline', { stage: 'Proposal', value: '500' });
    const with_deals = pulse(records);
    expect(with_deals.healthScore).toBe(30);
    records.invoices = records.invoices?.slice(0, 3);
    // 6 × 10 + 9 × 3 = 87, capped at 70; the deals' bonus of 6 counts above the cap.
    expect(pulse(records).healthScore).toBe(30);
    records.tasks = records.tasks?.slice(0, 4);
    // 6 × 4 + 9 × 3 = 51: 90 − 51 + 6.
    expect(pulse(records)).toMatchObject({ healthScore: 45, healthLabel: 'At risk' });
    expect(with_deals.focusItems.map((item) => item.title)).toEqual([
      'Collect $10,005 in overdue invoices',
      '10 overdue tasks need attention',
      '$1,500 currently in the pipeline',
    ]);
    expect(with_deals.focusItems[0].detail).toBe('10 invoices are past due and still show a balance.');
  });

  it('counts a cancelled overdue task as open and overdue', () => {
    const result = pulse({
      tasks: [
        row('tasks', { status: 'Cancelled', due_date: '2025-03-01' }),
        row('tasks', { status: 'Done', due_date: '2025-03-01' }),
        row('tasks', { status: 'Closed', due_date: '2025-03-01' }),
        row('tasks', { status: 'To Do', due_date: '2025-03-06' }),
      ],
    });
    expect(result).toMatchObject({ openTasks: 2, overdueTasks: 1, dueToday: 1 });
    expect(result.focusItems.map((item) => item.id)).toEqual(['overdue-tasks', 'due-today']);
    expect(result.focusItems[1].title).toBe('1 task due today');
  });

  describe('work-order readiness', () => {
    const item = (on_hand: string) =>
      row('inventory', { item: 'Valve', on_hand, reorder_point: '0' }, undefined, 'inv_valve');
    const order = (scheduled: string, extra: Record<string, string> = {}) =>
      row('work-orders', {
        status: 'Scheduled',
        technician: 'Sam',
        scheduled,
        inventory_lines_json: lines(['inv_valve', 5]),
        ...extra,
      });
    const po = (expected_date: string, quantity: string) =>
      row('purchase-orders', {
        status: 'Ordered',
        expected_date,
        line_items_json: JSON.stringify([{ inventory_id: 'inv_valve', quantity }]),
      });

    it('lets the earlier work order take stock first; the later one is short by one', () => {
      const result = pulse({
        inventory: [item('6')],
        'work-orders': [order('2025-03-07T09:00'), order('2025-03-06T15:00')],
      });
      expect(result).toMatchObject({
        workOrdersWithShortages: 1,
        arrivalRiskWorkOrders: 0,
        incomingCoveredWorkOrders: 0,
        procurementGapItems: 1,
        procurementGapUnits: 4,
        // Both are within 72 hours: the first has its stock but not reserved, the second is short.
        workOrdersAtRisk: 2,
        upcomingUnreservedWork: 1,
      });
      expect(result.focusItems.find((focus) => focus.id === 'material-timing-risk')).toMatchObject({
        title: '1 work order has material timing risk',
        detail:
          '1 required part line are not covered by stock or purchase orders expected by their scheduled work dates.',
      });
    });

    it('covers the later one from a purchase order expected by its day', () => {
      const result = pulse({
        inventory: [item('6')],
        'work-orders': [order('2025-03-06T15:00'), order('2025-03-07T09:00')],
        'purchase-orders': [po('2025-03-07', '4')],
      });
      expect(result).toMatchObject({
        workOrdersWithShortages: 0,
        incomingCoveredWorkOrders: 1,
        upcomingIncomingWork: 1,
        procurementGapItems: 0,
        openPurchaseOrders: 1,
      });
    });

    it('makes a short work order an arrival risk when the order is expected after its day', () => {
      const result = pulse({
        inventory: [item('6')],
        'work-orders': [order('2025-03-06T15:00'), order('2025-03-07T09:00')],
        'purchase-orders': [po('2025-03-10', '4')],
      });
      expect(result).toMatchObject({
        workOrdersWithShortages: 1,
        arrivalRiskWorkOrders: 1,
        incomingCoveredWorkOrders: 0,
      });
      expect(result.focusItems.find((focus) => focus.id === 'material-timing-risk')?.detail).toBe(
        '1 required part line are not covered by stock or purchase orders expected by their scheduled work dates. 1 work order has stock on order, but arrival is late or unconfirmed for the scheduled date.',
      );
    });

    it('treats a Closed work order as finished, even when its time has passed', () => {
      const result = pulse({
        'work-orders': [
          row('work-orders', { status: 'Closed', technician: 'Sam', scheduled: '2025-03-01T09:00' }),
          row('work-orders', { status: 'Scheduled', technician: 'Sam', scheduled: '2025-03-01T09:00' }),
        ],
      });
      expect(result).toMatchObject({
        overdueWorkOrders: 1,
        workOrdersAtRisk: 1,
        readyWorkOrders: 0,
        hasWorkOrders: true,
      });
    });

    it('counts assigned labour-only and reserved work as ready, and names what upcoming work lacks', () => {
      const result = pulse({
        inventory: [item('20')],
        'work-orders': [
          row('work-orders', { status: 'Scheduled', technician: 'Sam', scheduled: '2025-03-12T09:00' }),
          order('2025-03-12T10:00', { inventory_reserved_at: '2025-03-05T10:00:00Z' }),
          order('2025-03-07T09:00', { technician: '' }),
          row('work-orders', { status: 'Waiting on parts', technician: 'Ana', scheduled: '2025-03-20T09:00' }),
        ],
      });
      expect(result).toMatchObject({
        readyWorkOrders: 2,
        upcomingUnreadyWork: 1,
        upcomingUnassignedWork: 1,
        waitingOnParts: 1,
      });
      expect(result.focusItems.find((focus) => focus.id === 'upcoming-unready-work')).toMatchObject({
        title: '1 upcoming work order is not fully ready',
        detail:
          '1 unassigned · 1 without reserved parts · 1 waiting on parts before work scheduled in the next 72 hours.',
      });
    });
  });

  it('reads stock, stale leads and the week ahead', () => {
    const result = pulse({
      inventory: [
        row('inventory', { on_hand: '5', reserved: '5', reorder_point: '2' }),
        row('inventory', { on_hand: '3', reorder_point: '3' }),
        row('inventory', { on_hand: '10', reorder_point: '3' }),
      ],
      leads: [
        row('leads', { stage: 'New', next_follow_up: '2025-03-05' }, '2025-03-06T12:00:00Z'),
        row('leads', { stage: 'New' }, '2025-02-01T00:00:00Z'),
        row('leads', { stage: 'Won' }, '2025-02-01T00:00:00Z'),
        row('leads', { stage: 'New' }, '2025-03-04T00:00:00Z'),
      ],
      calendar: [
        row('calendar', { date: '2025-03-06' }),
        row('calendar', { date: '2025-03-12' }),
        row('calendar', { date: '2025-03-13' }),
        row('calendar', { date: '2025-03-05' }),
      ],
    });
    expect(result).toMatchObject({ outOfStock: 1, lowStock: 1, inventoryRisk: 2, staleLeads: 2, upcomingEvents: 2 });
    expect(result.focusItems.map((item) => item.title)).toEqual([
      '1 inventory item is out of stock',
      '1 inventory item reached the reorder point',
      'Follow up with 2 stalled leads',
      '2 events in the next 7 days',
    ]);
  });
});

describe('weekly_activity', () => {
  it('counts recent records, the quote win rate and what is outstanding (drafts left out)', () => {
    const recent = '2025-03-04T12:00:00.000Z';
    const old = '2025-01-04T12:00:00.000Z';
    const activity = weekly_activity(
      [row('leads', {}, recent), row('leads', {}, old), row('leads', {}, '2025-03-09T00:00:00.000Z')],
      [
        row('quotes', { status: 'Accepted' }, recent),
        row('quotes', { stage: 'signed' }, recent),
        row('quotes', { status: 'Declined' }, recent),
        row('quotes', { status: 'Sent' }, recent),
        row('quotes', { status: 'Accepted' }, old),
      ],
      [
        row('invoices', { status: 'Draft', balance: '400', due_date: '2025-03-01' }, recent),
        row('invoices', { status: 'Sent', amount: '100.105' }, old),
        row('invoices', { status: 'Paid', total: '900' }, recent),
      ],
      now(),
    );
    expect(activity).toEqual({
      newLeads7d: 1,
      quotesCreated30d: 4,
      decidedQuotes30d: 3,
      acceptedQuotes30d: 2,
      quoteWinRate30d: 67,
      invoicesCreated7d: 2,
      outstandingReceivables: 100.11,
    });
    // The draft is not outstanding, but it is still an overdue invoice.
    expect(
      pulse({ invoices: [row('invoices', { status: 'Draft', balance: '400', due_date: '2025-03-01' })] })
        .overdueInvoices,
    ).toBe(1);
    expect(weekly_activity([], [row('quotes', { status: 'Sent' }, recent)], [], now()).quoteWinRate30d).toBeNull();
  });
});

describe('pulse figures', () => {
  it('shows — for every value until the records are read', () => {
    const figures = pulse_figures({ pulse: null, activity: null, currency: 'USD' });
    expect(figures).toHaveLength(10);
    expect(figures.every((figure) => figure.value === '—' && !figure.disabled)).toBe(true);
  });

  it('disables the stock figures of a business without inventory or work orders', () => {
    const figures = pulse_figures({ pulse: pulse({}), activity: weekly_activity([], [], [], now()), currency: 'EUR' });
    const by_label = Object.fromEntries(figures.map((figure) => [figure.label, figure]));
    expect(by_label['Inventory risk']).toMatchObject({ detail: 'Not used by this business', disabled: true });
    expect(by_label['Purchasing gaps']).toMatchObject({ detail: 'Inventory not used', disabled: true });
    expect(by_label['Work readiness']).toMatchObject({ detail: 'No work orders yet', disabled: true });
    expect(by_label['Outstanding'].value).toBe('€0');
    expect(by_label['Quote win rate · 30 days']).toMatchObject({ value: '—', detail: 'No decided quotes yet' });
    expect(
      pulse_figures({ pulse: pulse({}), activity: weekly_activity([], [], [], now()), currency: null })[4].value,
    ).toBe('—');
  });
});
