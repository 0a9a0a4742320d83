import { afterEach, describe, expect, it, vi } from 'vitest';
import { follow_active_business, open_shell_page, read_active_business } from './active_business';

function frame(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

function page(html: string): void {
  document.body.innerHTML = html;
}

const switcher = (selected: string) => `
  <div class="workspace-switcher">
    <select>
      <option value="ws_1" ${selected === 'ws_1' ? 'selected' : ''}>Northside Plumbing</option>
      <option value="ws_2" ${selected === 'ws_2' ? 'selected' : ''}>Corner Bakery</option>
    </select>
  </div>`;

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the follower of the active business', () => {
  it('reads the switcher: id and option text, none without a selection', () => {
    page(switcher('ws_2'));
    expect(read_active_business()).toEqual({ id: 'ws_2', name: 'Corner Bakery' });
    page(
      '<div class="workspace-switcher"><select disabled><option value="">Create a business to begin</option></select></div>',
    );
    expect(read_active_business()).toEqual({ id: '', name: '' });
    page('');
    expect(read_active_business()).toEqual({ id: '', name: '' });
  });

  it('tells its followers once per change of id or name, however many changes a frame holds', async () => {
    page(switcher('ws_1'));
    const seen: string[] = [];
    const stop = follow_active_business(() => seen.push(read_active_business().name));
    const select = document.querySelector('select') as HTMLSelectElement;
    select.value = 'ws_2';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    document.body.append(document.createElement('p'), document.createElement('p'));
    await frame();
    await frame();
    expect(seen).toEqual(['Corner Bakery']);

    // Page changes that leave the business as it was are no news.
    document.body.append(document.createElement('div'));
    await frame();
    await frame();
    expect(seen).toEqual(['Corner Bakery']);

    select.selectedOptions[0].textContent = 'Corner Bakery & Cafe';
    await frame();
    await frame();
    expect(seen).toEqual(['Corner Bakery', 'Corner Bakery & Cafe']);
    stop();

    select.value = 'ws_1';
    select.dispatchEvent(new Event('change', { bubbles: true }));
    await frame();
    await frame();
    expect(seen).toHaveLength(2);
  });
});

describe('open_shell_page', () => {
  it('chooses the page in the page selector as a user would', () => {
    page(
      `<select aria-label="Open Ostrabel page"><option value="dashboard">Home</option><option value="tasks">Tasks</option></select>`,
    );
    const select = document.querySelector('select') as HTMLSelectElement;
    const changed = vi.fn();
    document.body.addEventListener('change', changed);
    expect(open_shell_page('tasks')).toBe(true);
    expect(select.value).toBe('tasks');
    expect(changed).toHaveBeenCalledTimes(1);
    expect(open_shell_page('invoices')).toBe(false);
    expect(select.value).toBe('tasks');
    page('');
    expect(open_shell_page('tasks')).toBe(false);
  });
});
