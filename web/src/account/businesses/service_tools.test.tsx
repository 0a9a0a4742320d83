import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import * as store from '../../data/store';
import { get_workspace_setting, set_workspace_setting } from '../../data/store';
import { SERVICE_TOOLS_SETTING, SHOP_TOOLS_CHANGED_EVENT } from '../../data/catalogue';
import { ServiceToolsCard } from './ServiceToolsCard';
import { use_service_tools_setting } from './use_service_tools_setting';

beforeEach(() => localStorage.clear());
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('use_service_tools_setting', () => {
  it.each([
    ['true', true],
    ['TRUE', false],
    ['false', false],
    ['1', false],
    [null, false],
  ])('setting %j reads as %s', async (value, expected) => {
    if (value !== null) await set_workspace_setting('ws_a', SERVICE_TOOLS_SETTING, value);
    const read = vi.spyOn(store, 'get_workspace_setting');
    const { result } = renderHook(() => use_service_tools_setting('ws_a'));
    await waitFor(() => expect(read).toHaveBeenCalled());
    await act(async () => undefined);
    expect(result.current).toBe(expected);
  });

  it('reads again when the switch changes, after a synchronisation pass, on storage changes and on focus', async () => {
    const { result } = renderHook(() => use_service_tools_setting('ws_a'));
    await act(async () => undefined);
    expect(result.current).toBe(false);
    let value = false;
    for (const event of [SHOP_TOOLS_CHANGED_EVENT, 'ostrabel:location-access-changed', 'storage', 'focus']) {
      value = !value;
      await set_workspace_setting('ws_a', SERVICE_TOOLS_SETTING, String(value));
      await act(async () => {
        window.dispatchEvent(new Event(event));
      });
      await waitFor(() => expect(result.current).toBe(value));
    }
  });

  it("never answers a previous workspace's setting for the new one", async () => {
    await set_workspace_setting('ws_a', SERVICE_TOOLS_SETTING, 'true');
    const { result, rerender } = renderHook(({ id }) => use_service_tools_setting(id), {
      initialProps: { id: 'ws_a' },
    });
    await waitFor(() => expect(result.current).toBe(true));
    let release: (value: string | null) => void = () => undefined;
    vi.spyOn(store, 'get_workspace_setting').mockImplementation(
      () =>
        new Promise((resolve) => {
          release = resolve;
        }),
    );
    rerender({ id: 'ws_b' });
    expect(result.current).toBe(false);
    await act(async () => release('true'));
    expect(result.current).toBe(true);
  });

  it('keeps the last answer when a read fails', async () => {
    await set_workspace_setting('ws_a', SERVICE_TOOLS_SETTING, 'true');
    const { result } = renderHook(() => use_service_tools_setting('ws_a'));
    await waitFor(() => expect(result.current).toBe(true));
    vi.spyOn(store, 'get_workspace_setting').mockRejectedValue(new Error('disk gone'));
    await act(async () => {
      window.dispatchEvent(new Event('focus'));
    });
    expect(result.current).toBe(true);
  });
});

describe('ServiceToolsCard', () => {
  it('stores the switch and tells the page', async () => {
    const changed = vi.fn();
    window.addEventListener(SHOP_TOOLS_CHANGED_EVENT, changed);
    render(<ServiceToolsCard workspaceId="ws_a" />);
    expect(screen.getByRole('heading', { name: 'Service tools' })).toBeInTheDocument();
    expect(
      screen.getByText('Enable scheduling, jobs and service reports if your shop also provides services.'),
    ).toBeInTheDocument();
    const box = screen.getByRole('checkbox', { name: 'Enable service tools for this location' });
    expect(box).not.toBeChecked();

    await userEvent.click(box);
    await waitFor(() => expect(box).toBeChecked());
    expect(await get_workspace_setting('ws_a', SERVICE_TOOLS_SETTING)).toBe('true');
    expect(changed).toHaveBeenCalledTimes(1);

    await userEvent.click(box);
    await waitFor(() => expect(box).not.toBeChecked());
    expect(await get_workspace_setting('ws_a', SERVICE_TOOLS_SETTING)).toBe('false');
    window.removeEventListener(SHOP_TOOLS_CHANGED_EVENT, changed);
  });

  it('disables the box while saving', async () => {
    let finish: () => void = () => undefined;
    vi.spyOn(store, 'set_workspace_setting').mockImplementation(
      () =>
        new Promise((resolve) => {
          finish = () => resolve();
        }),
    );
    render(<ServiceToolsCard workspaceId="ws_a" />);
    const box = screen.getByRole('checkbox');
    await userEvent.click(box);
    expect(box).toBeDisabled();
    await act(async () => finish());
    expect(box).toBeEnabled();
  });

  it.each([
    [new Error('The settings could not be saved: disk full'), 'The settings could not be saved: disk full'],
    [new Error(''), 'Could not save. Please retry.'],
  ])('shows a failed save and leaves the box as it was', async (failure, message) => {
    vi.spyOn(store, 'set_workspace_setting').mockRejectedValue(failure);
    const changed = vi.fn();
    window.addEventListener(SHOP_TOOLS_CHANGED_EVENT, changed);
    render(<ServiceToolsCard workspaceId="ws_a" />);
    const box = screen.getByRole('checkbox');
    await userEvent.click(box);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
    expect(box).not.toBeChecked();
    expect(changed).not.toHaveBeenCalled();
    window.removeEventListener(SHOP_TOOLS_CHANGED_EVENT, changed);
  });
});
