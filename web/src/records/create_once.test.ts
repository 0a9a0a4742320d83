import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { IDBFactory } from 'fake-indexeddb';
import { install_fake_desktop_host, type FakeDesktopHost } from '../test/fake_desktop_host';
import { create_local_schema, create_workspace, list_module_records } from '../data/store';
import * as store from '../data/store';
import {
  ALREADY_SAVED_DIFFERENT_MESSAGE,
  create_record_once,
  is_recovery_token,
  with_recovery_token,
} from './create_once';

const TOKEN = '0f8fad5b-d9cb-469f-a165-70867728950e';

describe('with_recovery_token', () => {
  it.each([
    ['a valid token', TOKEN, true],
    ['an upper-case token', TOKEN.toUpperCase(), false],
    ['a short token', TOKEN.slice(1), false],
    ['a token with other letters', TOKEN.replace('f', 'g'), false],
    ['no token', undefined, false],
  ])('with %s', (_, token, kept) => {
    const data = token === undefined ? { name: 'Ann' } : { name: 'Ann', _recovery_token: token };
    const result = with_recovery_token(data);
    expect(result.name).toBe('Ann');
    expect(is_recovery_token(result._recovery_token)).toBe(true);
    expect(result._recovery_token === token).toBe(kept);
  });

  it('gives each form a token of its own', () => {
    expect(with_recovery_token({})._recovery_token).not.toBe(with_recovery_token({})._recovery_token);
  });
});

let host: FakeDesktopHost | null = null;

describe.each(['desktop', 'browser'] as const)('create_record_once, %s store', (backend) => {
  let workspace_id = '';
  beforeEach(async () => {
    localStorage.clear();
    if (backend === 'desktop') host = install_fake_desktop_host();
    else globalThis.indexedDB = new IDBFactory();
    await create_local_schema();
    workspace_id = (await create_workspace('Alder Plumbing', 'Plumber')).id;
  });
  afterEach(() => {
    host?.uninstall();
    host = null;
    vi.restoreAllMocks();
  });

  it('answers the same record when the same form is saved twice', async () => {
    const data = { name: 'Ann', phone: '555', _recovery_token: TOKEN };
    const first = await create_record_once(workspace_id, 'contacts', data);
    const again = await create_record_once(workspace_id, 'contacts', { ...data });
    expect(first.id).toBe(`rec_recovery_${TOKEN}`);
    expect(again).toEqual(first);
    expect(await list_module_records(workspace_id, 'contacts')).toHaveLength(1);
  });

  it('does not count another key order as a change', async () => {
    const first = await create_record_once(workspace_id, 'contacts', {
      name: 'Ann',
      phone: '555',
      _recovery_token: TOKEN,
    });
    const again = await create_record_once(workspace_id, 'contacts', {
      _recovery_token: TOKEN,
      phone: '555',
      name: 'Ann',
    });
    expect(again.id).toBe(first.id);
  });

  it('refuses a repeat with changed values and writes nothing', async () => {
    await create_record_once(workspace_id, 'contacts', { name: 'Ann', _recovery_token: TOKEN });
    await expect(
      create_record_once(workspace_id, 'contacts', { name: 'Anna', _recovery_token: TOKEN }),
    ).rejects.toThrow(ALREADY_SAVED_DIFFERENT_MESSAGE);
    const stored = await list_module_records(workspace_id, 'contacts');
    expect(stored.map((r) => JSON.parse(r.data_json).name)).toEqual(['Ann']);
  });

  it('creates a plain record for data without a valid token', async () => {
    const create = vi.spyOn(store, 'create_module_record');
    const data = { name: 'Ann', _recovery_token: TOKEN.toUpperCase() };
    const a = await create_record_once(workspace_id, 'contacts', data);
    const b = await create_record_once(workspace_id, 'contacts', data);
    expect(a.id).not.toBe(b.id);
    expect(a.id).toMatch(/^rec_[0-9a-f-]{36}$/);
    expect(create.mock.calls.every((call) => call[3] === undefined)).toBe(true);
  });
});
