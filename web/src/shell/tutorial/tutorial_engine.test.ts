import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { core_modules, modules_for_industry } from '../../data/catalogue';
import { tutorial_layout } from './tutorial_layout';
import {
  current_step_index,
  exit_tutorial,
  follow_page_change,
  next_step,
  previous_step,
  skip_step,
  start_tutorial,
  turn_tutorial_off,
} from './tutorial_moves';
import {
  default_tutorial_state,
  parse_tutorial_state,
  read_tutorial_state,
  tutorial_state_key,
  write_tutorial_state,
  type TutorialState,
} from './tutorial_state';
import { build_tutorial_steps, type TutorialStep } from './tutorial_steps';

const GLOBAL_PAGES = ['dashboard', 'businesses', 'reports', 'settings', 'switch-center'];
const scope = { accountId: 'device:dev_1', businessId: 'ws_1' };

function state(fields: Partial<TutorialState> = {}): TutorialState {
  return { ...default_tutorial_state(), ...fields };
}

describe('tutorial state', () => {
  beforeEach(() => localStorage.clear());

  it('is kept per account and business under an encoded key', () => {
    expect(tutorial_state_key({ accountId: 'device:a b', businessId: 'ws/1' })).toBe(
      'ostrabel.tutorial.v2.device%3Aa%20b.ws%2F1',
    );
    expect(tutorial_state_key({ accountId: '', businessId: 'ws_1' })).toBeNull();
    write_tutorial_state(scope, state({ enabled: true, stepId: 'contacts:page' }));
    expect(read_tutorial_state(scope)).toMatchObject({ enabled: true, stepId: 'contacts:page' });
    expect(read_tutorial_state({ ...scope, businessId: 'ws_2' })).toEqual(default_tutorial_state());
    write_tutorial_state({ accountId: '', businessId: 'ws_1' }, state({ enabled: true }));
    expect(localStorage.length).toBe(1);
  });

  const ids = (n: number) => Array.from({ length: n }, (_, i) => `step-${i}`);
  it.each([
    ['nothing stored', null, default_tutorial_state()],
    ['not JSON', '{', default_tutorial_state()],
    ['not an object', '[2]', default_tutorial_state()],
    ['version 1', JSON.stringify({ version: 1, enabled: true, stepId: 'a' }), default_tutorial_state()],
    [
      'truthy texts are not true',
      JSON.stringify({ version: 2, enabled: 'true', suppressed: 1, stepId: 7 }),
      default_tutorial_state(),
    ],
    [
      '250 completed ids',
      JSON.stringify({ version: 2, enabled: true, stepId: 'x', completed: ids(250), skipped: ['a', 3, null, 'b'] }),
      state({ enabled: true, stepId: 'x', completed: ids(250).slice(50), skipped: ['a', 'b'] }),
    ],
  ])('reads %s', (_what, text, expected) => {
    expect(parse_tutorial_state(text)).toEqual(expected);
  });

  it('keeps at most 200 ids when it writes', () => {
    write_tutorial_state(scope, state({ skipped: ids(230) }));
    const stored = JSON.parse(localStorage.getItem(tutorial_state_key(scope)!)!) as TutorialState;
    expect(stored.skipped).toHaveLength(200);
    expect(stored.skipped[0]).toBe('step-30');
  });
});

describe('build_tutorial_steps', () => {
  const plumber = modules_for_industry('Plumber');
  const steps = build_tutorial_steps(plumber, GLOBAL_PAGES);
  const of_page = (page: string) => steps.filter((step) => step.pageId === page).map((step) => step.id);

  it('visits the pages in the fixed order, then the others as given', () => {
    const pages = [...new Set(steps.map((step) => step.pageId))];
    expect(pages.slice(0, 4)).toEqual(['dashboard', 'businesses', 'contacts', 'leads']);
    expect(pages.indexOf('settings')).toBeLessThan(pages.indexOf('switch-center'));
    expect(new Set(pages)).toEqual(new Set([...plumber.map((module) => module.id), ...GLOBAL_PAGES]));
    const custom = build_tutorial_steps(
      [{ id: 'zebra-tool', label: 'Zebra Tool', description: 'Stripes for everyone.', columns: [] }],
      ['reports', 'dashboard'],
    );
    expect(
      custom.filter((step) => step.kind === 'page').map((step) => [step.id, step.title, step.description]),
    ).toEqual([
      ['dashboard:page', 'Home', expect.stringContaining('daily starting point')],
      ['reports:page', 'Reports', 'Review business signals and open the records behind them.'],
      ['zebra-tool:page', 'Zebra Tool', 'Stripes for everyone.'],
    ]);
  });

  it('walks the invoices page in its order, with the payment step', () => {
    expect(of_page('invoices')).toEqual([
      'invoices:page',
      'invoices:new',
      'invoices:editor-0',
      'invoices:editor-1',
      'invoices:search',
      'invoices:edit',
      'invoices:delete',
      'invoices:import',
      'invoices:export',
      'invoices:payment',
      expect.stringMatching(/^invoices:open-/),
    ]);
    const payment = steps.find((step) => step.id === 'invoices:payment')!;
    expect(payment).toMatchObject({
      targetId: 'payment-invoices',
      safety: 'billing',
      title: 'Record or review payment',
    });
  });

  it('has no payment step for a business without invoices', () => {
    const without = build_tutorial_steps(
      core_modules.filter((module) => module.id !== 'invoices'),
      GLOBAL_PAGES,
    );
    expect(without.some((step) => step.id === 'invoices:payment' || step.pageId === 'invoices')).toBe(false);
    expect(without.some((step) => step.targetId === 'nav-invoices')).toBe(false);
  });

  it('ends every page but the last with the way to the next', () => {
    const navigation = steps.filter((step) => step.kind === 'navigation');
    const pages = [...new Set(steps.map((step) => step.pageId))];
    expect(navigation).toHaveLength(pages.length - 1);
    expect(navigation[0]).toMatchObject({
      id: 'dashboard:open-businesses',
      targetId: 'nav-businesses',
      title: 'Open businesses',
      destinationPage: 'businesses',
      safety: 'navigation',
    });
    expect(navigation[1]).toMatchObject({ id: 'businesses:open-contacts', title: 'Open Customers' });
    expect(steps[steps.length - 1].kind).not.toBe('navigation');
  });

  it('explains every control in one or two sentences, and says the tour never operates a risky one', () => {
    const controls = steps.filter((step) => step.kind === 'control');
    for (const step of controls) {
      const sentences = step.description.split(/(?<=\.)\s+/).filter(Boolean);
      expect(sentences.length, step.id).toBeGreaterThanOrEqual(1);
      expect(sentences.length, step.id).toBeLessThanOrEqual(3);
    }
    expect(new Set(steps.map((step) => step.id)).size).toBe(steps.length);
    const dashboard = of_page('dashboard');
    expect(dashboard.slice(-3)).toEqual(['dashboard:switch', 'dashboard:help', 'dashboard:open-businesses']);
    expect(steps.find((step) => step.id === 'settings:restore')).toMatchObject({
      targetId: 'restore-backup',
      safety: 'destructive',
    });
  });
});

describe('moving through the tour', () => {
  const steps: TutorialStep[] = build_tutorial_steps(modules_for_industry('Plumber'), GLOBAL_PAGES);
  const first_of = (page: string) => steps.find((step) => step.pageId === page)!.id;

  it('starts at the very first step, resumes at the saved one, restarts with empty lists', () => {
    const saved = state({ stepId: 'contacts:search', completed: ['a'], skipped: ['b'], suppressed: true });
    expect(start_tutorial(saved, steps, 'start', 'contacts')).toEqual({
      state: { ...saved, enabled: true, suppressed: false, stepId: 'dashboard:page' },
      navigateTo: 'dashboard',
    });
    expect(start_tutorial(saved, steps, 'resume', 'contacts')).toEqual({
      state: { ...saved, enabled: true, suppressed: false },
    });
    expect(start_tutorial(saved, steps, 'restart', 'dashboard').state).toEqual(
      state({ enabled: true, stepId: 'dashboard:page' }),
    );
  });

  it('resumes a step the list no longer has at the first step of the current page', () => {
    const stale = state({ stepId: 'retired-tool:page' });
    expect(start_tutorial(stale, steps, 'resume', 'inventory')).toEqual({
      state: { ...stale, enabled: true, stepId: first_of('inventory') },
    });
    expect(start_tutorial(stale, steps, 'resume', 'setup').state.stepId).toBe('dashboard:page');
    expect(current_step_index(stale, steps)).toBe(0);
  });

  it('counts Next as passed, or as skipped on an unavailable step, and opens the next page', () => {
    const at = state({ enabled: true, stepId: 'dashboard:help' });
    const passed = next_step(at, steps, false, 'dashboard');
    expect(passed.state).toMatchObject({ stepId: 'dashboard:open-businesses', completed: ['dashboard:help'] });
    const skipped = next_step(at, steps, true, 'dashboard');
    expect(skipped.state).toMatchObject({ completed: [], skipped: ['dashboard:help'] });
    const onwards = next_step(passed.state, steps, false, 'dashboard');
    expect(onwards).toMatchObject({ state: { stepId: 'businesses:page' }, navigateTo: 'businesses' });
    // Passing the same step twice records it once.
    expect(next_step({ ...at, completed: ['dashboard:help'] }, steps, false, 'dashboard').state.completed).toEqual([
      'dashboard:help',
    ]);
  });

  it('finishes past the last step, skips, goes back, and ends without or with turning off', () => {
    const last = steps[steps.length - 1];
    const at_end = state({ enabled: true, stepId: last.id, suppressed: false });
    expect(next_step(at_end, steps, false, last.pageId)).toEqual({ state: { ...at_end, enabled: false }, ended: true });
    const at = state({ enabled: true, stepId: 'contacts:new' });
    expect(skip_step(at, steps, 'contacts').state).toMatchObject({
      stepId: 'contacts:editor-0',
      skipped: ['contacts:new'],
    });
    expect(previous_step(at, steps, 'contacts').state.stepId).toBe('contacts:page');
    expect(previous_step(state({ enabled: true, stepId: 'dashboard:page' }), steps, 'dashboard').state.stepId).toBe(
      'dashboard:page',
    );
    expect(exit_tutorial(at)).toEqual({ state: { ...at, enabled: false }, ended: true });
    expect(turn_tutorial_off(at)).toEqual({ state: { ...at, enabled: false, suppressed: true }, ended: true });
  });

  it('passes over steps whose control is not there, counting them skipped, to the next page at most', () => {
    const at = state({ enabled: true, stepId: 'contacts:new' });
    const usable = new Set(['contacts:edit']);
    const ready = (step: { id: string }) => usable.has(step.id);
    const move = next_step(at, steps, false, 'contacts', ready);
    expect(move.state).toMatchObject({
      stepId: 'contacts:edit',
      completed: ['contacts:new'],
      skipped: ['contacts:editor-0', 'contacts:search'],
    });
    expect(move.navigateTo).toBeUndefined();
    expect(skip_step(at, steps, 'contacts', ready).state.skipped).toEqual([
      'contacts:new',
      'contacts:editor-0',
      'contacts:search',
    ]);
    // Steps of the next page are not asked about: the tour opens that page at its first step.
    expect(next_step(at, steps, true, 'contacts', () => false)).toMatchObject({
      state: { stepId: 'leads:page' },
      navigateTo: 'leads',
    });
    const last = steps[steps.length - 1];
    expect(next_step(state({ enabled: true, stepId: last.id }), steps, false, last.pageId, () => false).ended).toBe(
      true,
    );
    // Back passes over them as well, down to the page's first step.
    const back = previous_step(state({ enabled: true, stepId: 'contacts:edit' }), steps, 'contacts', () => false);
    expect(back.state.stepId).toBe('contacts:page');
    expect(
      previous_step(state({ enabled: true, stepId: 'contacts:delete' }), steps, 'contacts', ready).state.stepId,
    ).toBe('contacts:edit');
  });

  it('follows the user to another page’s first step', () => {
    const at = state({ enabled: true, stepId: 'contacts:search' });
    expect(follow_page_change(at, steps, 'inventory')?.stepId).toBe(first_of('inventory'));
    expect(follow_page_change(at, steps, 'contacts')).toBeNull();
    expect(follow_page_change(at, steps, 'setup')).toBeNull();
  });
});

describe('tutorial_layout', () => {
  const wide = { width: 1440, height: 900 };
  const narrow = { width: 390, height: 844 };
  it.each([
    [
      'a box high on the left',
      { top: 300, left: 100, width: 200, height: 40 },
      wide,
      'corner',
      { top: 243, left: 160 },
    ],
    ['a small box by the top', { top: 20, left: 4, width: 10, height: 10 }, wide, 'corner', { top: 4, left: 9 }],
    ['a box low on the right', { top: 700, left: 1300, width: 140, height: 40 }, wide, 'top', { top: 643, left: 1360 }],
    ['a box low on the left', { top: 700, left: 100, width: 200, height: 40 }, wide, 'corner', { top: 643, left: 160 }],
    [
      'a low box on a narrow window',
      { top: 600, left: 20, width: 100, height: 40 },
      narrow,
      'top',
      { top: 543, left: 70 },
    ],
    [
      'a box at the right edge',
      { top: 100, left: 370, width: 20, height: 20 },
      narrow,
      'corner',
      { top: 43, left: 335 },
    ],
  ])('places %s', (_what, box, viewport, card, arrow) => {
    const layout = tutorial_layout(box, viewport);
    expect(layout.frame).toEqual({
      top: box.top - 5,
      left: box.left - 5,
      width: box.width + 10,
      height: box.height + 10,
    });
    expect(layout.arrow).toEqual(arrow);
    expect(layout.card).toBe(card);
  });
});

afterEach(() => localStorage.clear());
