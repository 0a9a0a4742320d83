import { afterEach, describe, expect, it, vi } from 'vitest';
import { create_route_writer, hash_for_route, read_hash_route } from './hash_route';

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
