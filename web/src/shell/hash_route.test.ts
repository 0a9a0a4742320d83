import { afterEach, describe, expect, it, vi } from 'vitest';
import { create_route_writer, follow_hash_routes, hash_for_route, read_hash_route, type HashRoute } from './hash_route';

describe('hash route', () => {
  it.each([
    ['', { page: 'dashboard', workspace_id: '' }],
    ['#', { page: 'dashboard', workspace_id: '' }],
    ['#page=invoices&workspace=ws_1', { page: 'invoices', workspace_id: 'ws_1' }],
    ['#workspace=ws_2', { page: 'dashboard', workspace_id: 'ws_2' }],
    ['#page=&workspace=', { page: 'dashboard', workspace_id: '' }],
  ])('reads %j', (hash, route) => {
    expect(read_hash_route(hash, '')).toEqual(route);
  });

  it.each([
    ['?view=businesses&connection=stripe&outcome=connected', '', 'businesses'],
    ['?view=businesses', '#page=invoices', 'invoices'],
    ['?view=app', '', 'dashboard'],
  ])('opens the page of the query %j with the hash %j', (search, hash, page) => {
    expect(read_hash_route(hash, search).page).toBe(page);
  });

  it.each([
    ['dashboard', '', '#page=dashboard'],
    ['invoices', 'ws_1', '#page=invoices&workspace=ws_1'],
    ['a b&c', 'ws 2', '#page=a+b%26c&workspace=ws+2'],
  ])('writes %s / %s as %s', (page, workspace, hash) => {
    expect(hash_for_route(page, workspace)).toBe(hash);
    expect(read_hash_route(hash)).toEqual({ page, workspace_id: workspace });
  });

  it('replaces the history entry the first time and adds entries afterwards', () => {
    history.replaceState(null, '', '/app?x=1');
    const replace = vi.spyOn(history, 'replaceState');
    const write = create_route_writer();
    write('dashboard', 'ws_1');
    expect(replace).toHaveBeenCalledWith(null, '', '/app?x=1#page=dashboard&workspace=ws_1');
    expect(location.hash).toBe('#page=dashboard&workspace=ws_1');
    const length = history.length;
    write('contacts', 'ws_1');
    expect(location.hash).toBe('#page=contacts&workspace=ws_1');
    expect(history.length).toBe(length + 1);
    expect(replace).toHaveBeenCalledTimes(1);
    write('contacts', 'ws_1');
    expect(history.length).toBe(length + 1);
  });

  afterEach(() => vi.restoreAllMocks());
});

describe('following the hash route', () => {
  // Resolves with the event of the change to `hash` (the events of changes made before it,
  // by other tests too, have been dispatched by then).
  const change_heard = (hash: string) =>
    new Promise<void>((resolve) => {
      const heard = (event: HashChangeEvent) => {
        if (!event.newURL.endsWith(hash)) return;
        window.removeEventListener('hashchange', heard);
        resolve();
      };
      window.addEventListener('hashchange', heard);
    });
  const change_to = async (hash: string) => {
    const heard = change_heard(hash);
    location.hash = hash;
    await heard;
  };
  let stop = () => {};
  afterEach(() => stop());

  it('follows at once a hash changed after it was read and before listening, and nothing else', async () => {
    await change_to('#page=dashboard');
    const routes: HashRoute[] = [];
    stop = follow_hash_routes('#page=dashboard', (route) => routes.push(route));
    expect(routes).toEqual([]);
    stop();

    const seen = location.hash;
    history.replaceState(null, '', '/#page=pipeline&workspace=ws_1');
    stop = follow_hash_routes(seen, (route) => routes.push(route));
    expect(routes).toEqual([{ page: 'pipeline', workspace_id: 'ws_1' }]);
  });

  it('follows a change as it was made, though a route was written into the address before it was heard', async () => {
    await change_to('#page=dashboard');
    const routes: HashRoute[] = [];
    stop = follow_hash_routes(location.hash, (route) => routes.push(route));
    const heard = change_heard('#page=pipeline&workspace=ws_1');
    location.hash = '#page=pipeline&workspace=ws_1';
    // The shell's first write of its route, before the change's event is dispatched.
    history.replaceState(null, '', '/#page=dashboard&workspace=ws_1');
    await heard;
    expect(routes).toEqual([{ page: 'pipeline', workspace_id: 'ws_1' }]);

    stop();
    await change_to('#page=invoices&workspace=ws_1');
    expect(routes).toHaveLength(1);
  });
});
