import { afterEach, describe, expect, it, vi } from 'vitest';
import { HELP_TOPICS, viewed_page_label } from './help_topics';
import { current_help_page, hash_with_page } from './help_route';
import { help_topic_score, rank_help_topics } from './rank_help_topics';
import { filter_page_options, page_selector_options, select_page_option, selected_page_label } from './page_selector';

const topic = (id: string) => HELP_TOPICS.find((candidate) => candidate.id === id)!;
const ids = (query: string, page: string) => rank_help_topics(HELP_TOPICS, query, page).map((r) => r.topic.id);

describe('help topics', () => {
  it('holds thirteen topics with unique ids, each with steps', () => {
    expect(HELP_TOPICS).toHaveLength(13);
    expect(new Set(HELP_TOPICS.map((t) => t.id)).size).toBe(13);
    expect(HELP_TOPICS.every((t) => t.steps.length >= 4)).toBe(true);
  });

  it.each([
    ['invoice payment', 'contacts', 6],
    ['invoice payment', 'invoices', 9],
    ['', 'invoices', 3],
    ['INVOICE', 'dashboard', 3],
    ['nothing-like-this', 'invoices', 3],
  ])('scores the invoices topic for %j on %s as %i', (query, page, score) => {
    const words = query.trim().toLowerCase().split(/\s+/).filter(Boolean);
    expect(help_topic_score(topic('invoices-balances'), words, page)).toBe(score);
  });

  it.each([
    // The page's topic first without a query, then the rest in their own order, at most eight.
    ['', 'invoices', ['invoices-balances', 'getting-started', 'navigation', 'customers', 'leads-pipeline']],
    ['', 'dashboard', ['getting-started', 'navigation', 'customers']],
    ['invoice payment', 'dashboard', ['invoices-balances', 'getting-started', 'navigation', 'customers']],
    // On Contacts its own topic (3) also mentions invoices (2): 5, after the invoices topic's 6,
    // whose keywords name both words.
    ['invoice payment', 'contacts', ['invoices-balances', 'customers']],
    // A query that matches nothing still lists the page's topic.
    ['zzqx', 'invoices', ['invoices-balances']],
    ['zzqx', 'leads', []],
    ['password', 'landing', ['cloud-account']],
  ])('ranks %j on %s', (query, page, first) => {
    const ranked = ids(query, page);
    expect(ranked.slice(0, first.length)).toEqual(first);
    expect(ranked.length).toBeLessThanOrEqual(8);
    if (query === '') expect(ranked).toHaveLength(8);
  });

  it.each([
    ['dashboard', 'Dashboard'],
    ['reports', 'Business Pulse / Reports'],
    ['switch-center', 'Ostrabel'],
    ['constructor', 'Ostrabel'],
    ['landing', 'Welcome page'],
  ])('names page %s %j', (page, label) => {
    expect(viewed_page_label(page)).toBe(label);
  });

  it('reads the page from the hash and sets it keeping the other parameters', () => {
    expect(current_help_page('#page=invoices&workspace=ws_1')).toBe('invoices');
    expect(current_help_page('')).toBe('landing');
    expect(current_help_page('#workspace=ws_1')).toBe('landing');
    expect(hash_with_page('#page=contacts&workspace=ws_1', 'invoices')).toBe('#page=invoices&workspace=ws_1');
    expect(hash_with_page('', 'quotes')).toBe('#page=quotes');
  });
});

describe('the page selector', () => {
  afterEach(() => {
    document.body.innerHTML = '';
  });

  function selector_page() {
    document.body.innerHTML = `
      <select aria-label="Open Ostrabel page">
        <optgroup label="Business"><option value="dashboard">Home</option></optgroup>
        <optgroup label="Money"><option value="invoices"> Invoices </option><option value="expenses">Expenses</option></optgroup>
        <option value="reports"></option>
      </select>`;
    return document.querySelector('select') as HTMLSelectElement;
  }

  it('lists its options with their groups', () => {
    selector_page();
    expect(page_selector_options()).toEqual([
      { value: 'dashboard', label: 'Home', group: 'Business' },
      { value: 'invoices', label: 'Invoices', group: 'Money' },
      { value: 'expenses', label: 'Expenses', group: 'Money' },
      { value: 'reports', label: 'reports', group: 'Pages' },
    ]);
    expect(selected_page_label()).toBe('Home');
  });

  it('chooses an option as a user would, and refuses one it does not offer', () => {
    const select = selector_page();
    const seen: string[] = [];
    document.body.addEventListener('input', () => seen.push(`input:${select.value}`));
    document.body.addEventListener('change', () => seen.push(`change:${select.value}`));
    expect(select_page_option('invoices')).toBe(true);
    expect(seen).toEqual(['input:invoices', 'change:invoices']);
    expect(select_page_option('vision')).toBe(false);
    expect(select.value).toBe('invoices');
    expect(seen).toHaveLength(2);
  });

  it('finds nothing without a selector', () => {
    expect(page_selector_options()).toEqual([]);
    expect(select_page_option('dashboard')).toBe(false);
  });

  it.each([
    ['money inv', ['invoices']],
    ['  MONEY  ', ['invoices', 'expenses']],
    ['home', ['dashboard']],
    ['', ['dashboard', 'invoices', 'expenses', 'reports']],
    ['inventory', []],
    ['books', ['expenses']],
    ['Payments', ['invoices']],
  ])('filters %j to %j', (query, values) => {
    selector_page();
    expect(filter_page_options(page_selector_options(), query).map((option) => option.value)).toEqual(values);
  });

  it('uses the element’s own value setter, so a framework that watches the value sees the change', () => {
    const select = selector_page();
    const own = Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value')!;
    const setter = vi.fn(function (this: HTMLSelectElement, value: string) {
      own.set!.call(this, value);
    });
    Object.defineProperty(select, 'value', { configurable: true, get: own.get, set: () => undefined });
    Object.defineProperty(HTMLSelectElement.prototype, 'value', { ...own, set: setter });
    try {
      select_page_option('expenses');
      expect(setter).toHaveBeenCalledWith('expenses');
    } finally {
      Object.defineProperty(HTMLSelectElement.prototype, 'value', own);
    }
  });
});
