import { act, cleanup, render, renderHook, waitFor } from '@testing-library/react';
import { useEffect, useLayoutEffect } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { use_workspace_currency } from './use_workspace_currency';

const store = vi.hoisted(() => ({
  get_workspace_setting: vi.fn<(id: string, key: string) => Promise<string | null>>(),
}));
vi.mock('../data/store', () => store);

/** A read that the test answers when it chooses. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

describe('use_workspace_currency', () => {
  beforeEach(() => {
    store.get_workspace_setting.mockReset();
  });
  afterEach(() => {
    cleanup();
    vi.restoreAllMocks();
  });

  it.each([undefined, null, ''])('without a business (%j) answers USD at once and reads nothing', (id) => {
    const { result } = renderHook(() => use_workspace_currency(id));
    expect(result.current).toEqual({ currency: 'USD', loading: false });
    expect(store.get_workspace_setting).not.toHaveBeenCalled();
  });

  it.each([
    [' eur ', 'EUR'],
    ['JPY', 'JPY'],
    ['BTC', 'USD'],
    ['', 'USD'],
    [null, 'USD'],
  ])('loads, then holds the stored %j as %s', async (stored, code) => {
    const read = deferred<string | null>();
    store.get_workspace_setting.mockReturnValue(read.promise);
    const { result } = renderHook(() => use_workspace_currency('ws_a'));
    expect(result.current).toEqual({ currency: null, loading: true });
    expect(store.get_workspace_setting).toHaveBeenCalledWith('ws_a', 'currency');
    await act(async () => read.resolve(stored));
    expect(result.current).toEqual({ currency: code, loading: false });
  });

  it('holds USD without an error when the read fails', async () => {
    store.get_workspace_setting.mockRejectedValue(new Error('database is locked'));
    const { result } = renderHook(() => use_workspace_currency('ws_a'));
    await waitFor(() => expect(result.current).toEqual({ currency: 'USD', loading: false }));
  });

  it('drops the answer of a read overtaken by another business, whichever answers first', async () => {
    const reads = { ws_a: deferred<string | null>(), ws_b: deferred<string | null>() };
    store.get_workspace_setting.mockImplementation((id) => reads[id as 'ws_a' | 'ws_b'].promise);
    const { result, rerender } = renderHook(({ id }) => use_workspace_currency(id), {
      initialProps: { id: 'ws_a' },
    });
    rerender({ id: 'ws_b' });
    expect(result.current).toEqual({ currency: null, loading: true });
    await act(async () => reads.ws_b.resolve('JPY'));
    expect(result.current).toEqual({ currency: 'JPY', loading: false });
    await act(async () => reads.ws_a.resolve('EUR'));
    expect(result.current).toEqual({ currency: 'JPY', loading: false });
  });

  it('shows no earlier business’s currency while the next one loads', async () => {
    const reads = { ws_a: deferred<string | null>(), ws_b: deferred<string | null>() };
    store.get_workspace_setting.mockImplementation((id) => reads[id as 'ws_a' | 'ws_b'].promise);
    const { result, rerender } = renderHook(({ id }) => use_workspace_currency(id), {
      initialProps: { id: 'ws_a' },
    });
    await act(async () => reads.ws_a.resolve('EUR'));
    expect(result.current).toEqual({ currency: 'EUR', loading: false });
    rerender({ id: 'ws_b' });
    expect(result.current).toEqual({ currency: null, loading: true });
    await act(async () => reads.ws_b.resolve('GBP'));
    expect(result.current).toEqual({ currency: 'GBP', loading: false });
  });

  it('asks before the reads its screen sends as it is laid out and its panels send once shown', () => {
    const asked: string[] = [];
    store.get_workspace_setting.mockImplementation(() => {
      asked.push('currency');
      return new Promise<string | null>(() => undefined);
    });
    function Panel() {
      useEffect(() => {
        asked.push('panel');
      }, []);
      return null;
    }
    function Screen() {
      use_workspace_currency('ws_a');
      useLayoutEffect(() => {
        asked.push('screen');
      }, []);
      return <Panel />;
    }
    render(<Screen />);
    expect(asked).toEqual(['currency', 'screen', 'panel']);
  });

  it('drops an answer that arrives after the screen closed', async () => {
    const read = deferred<string | null>();
    store.get_workspace_setting.mockReturnValue(read.promise);
    const errors = vi.spyOn(console, 'error');
    const { result, unmount } = renderHook(() => use_workspace_currency('ws_a'));
    unmount();
    await act(async () => read.resolve('EUR'));
    expect(result.current).toEqual({ currency: null, loading: true });
    expect(errors).not.toHaveBeenCalled();
  });
});
