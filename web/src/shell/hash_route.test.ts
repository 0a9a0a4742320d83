import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  create_address_route,
  create_route_writer,
  hash_for_route,
  read_hash_route,
  type AddressRoute,
  type HashRoute,
} from './hash_route';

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
    // A new entry: no later entries (left by a step Back) are there to be dropped by the writes.
    history.pushState(null, '', '/app?x=1');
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

describe('the address route', () => {
  const dashboard = { page: 'dashboard', workspace_id: 'ws_1' };
  const pipeline = { page: 'pipeline', workspace_id: 'ws_1' };
  let routes: HashRoute[] = [];
  let address: AddressRoute;
  let stop = () => {};
  afterEach(() => stop());

  const open = (hash: string) => {
    history.pushState(null, '', `/${hash}`);
    routes = [];
    address = create_address_route((route) => routes.push(route));
  };
  // A change of the address made elsewhere (the user, a link): its event comes when `heard` says.
  const change = (hash: string) => history.pushState(null, '', `/${hash}`);
  const heard = () => window.dispatchEvent(new HashChangeEvent('hashchange'));

  it('follows at once, and once, a change made before it listened, and nothing while the address stands', () => {
    open('#page=dashboard&workspace=ws_1');
    stop = address.listen();
    heard();
    expect(routes).toEqual([]);
    stop();

    change('#page=pipeline&workspace=ws_1');
    stop = address.listen();
    expect(routes).toEqual([pipeline]);
    heard();
    expect(routes).toEqual([pipeline]);
  });

  it('follows a change heard late as the address stands, never an address changed over since', () => {
    open('#page=dashboard&workspace=ws_1');
    stop = address.listen();
    change('#page=invoices&workspace=ws_1');
    change('#page=tasks&workspace=ws_2');
    heard();
    heard();
    expect(routes).toEqual([{ page: 'tasks', workspace_id: 'ws_2' }]);
  });

  it('follows none of its own writes, however late their events come', () => {
    open('');
    stop = address.listen();
    address.write('dashboard', 'ws_1');
    address.write('invoices', 'ws_1');
    address.write('tasks', 'ws_1');
    heard();
    heard();
    heard();
    expect(routes).toEqual([]);
    expect(location.hash).toBe('#page=tasks&workspace=ws_1');
  });

  it('follows a change not yet heard when the route is written, instead of writing over it', () => {
    open('#page=dashboard&workspace=ws_1');
    stop = address.listen();
    change('#page=pipeline&workspace=ws_1');
    const length = history.length;
    address.write('dashboard', 'ws_1');
    expect(routes).toEqual([pipeline]);
    expect(location.hash).toBe('#page=pipeline&workspace=ws_1');
    expect(history.length).toBe(length);
    heard();
    expect(routes).toEqual([pipeline]);
    // The route of the change is written as usual afterwards.
    address.write('pipeline', 'ws_1');
    address.write('invoices', 'ws_1');
    expect(location.hash).toBe('#page=invoices&workspace=ws_1');
    expect(routes).toEqual([pipeline]);
  });

  it('follows Back to an address it wrote itself', async () => {
    open('');
    stop = address.listen();
    address.write('dashboard', 'ws_1');
    address.write('pipeline', 'ws_1');
    const back = new Promise<void>((resolve) => {
      const arrived = () => {
        if (location.hash !== '#page=dashboard&workspace=ws_1') return;
        window.removeEventListener('hashchange', arrived);
        resolve();
      };
      window.addEventListener('hashchange', arrived);
    });
    history.back();
    await back;
    expect(routes).toEqual([dashboard]);
  });

  it('follows nothing once it stopped listening', () => {
    open('#page=dashboard&workspace=ws_1');
    address.listen()();
    change('#page=pipeline&workspace=ws_1');
    heard();
    expect(routes).toEqual([]);
  });
});
