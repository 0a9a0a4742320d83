import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { core_modules, modules_for_industry } from '../data/catalogue';
import type { Workspace } from '../data/types';
import { desktop_store } from '../test/desktop_business';
import type { FakeDesktopHost } from '../test/fake_desktop_host';
import { runtime_profile_texts } from '../shell/runtime_profile';
import { page_screen, type PageContext } from './PageRouter';

const plumber: Workspace = { id: 'ws_plumber', name: 'Northside Electric', industry: 'Plumber', created_at: '' };
const shop: Workspace = { id: 'ws_shop', name: 'Corner Store', industry: 'Retail Store', created_at: '' };
const maker: Workspace = { id: 'ws_maker', name: 'Ridge Fabrication', industry: 'Manufacturing', created_at: '' };
const businesses: Record<string, Workspace | null> = { plumber, shop, none: null };

function context(page: string, active: Workspace | null, retail_shop_mode = false): PageContext {
  return {
    page,
    active,
    workspaces: [plumber, shop],
    modules: active ? modules_for_industry(active.industry, false) : core_modules,
    memberMode: false,
    retailShopMode: retail_shop_mode,
    profile: runtime_profile_texts('desktop'),
    tutorialAccountId: 'device:test',
    onNavigate: () => undefined,
    onOpenBusiness: () => undefined,
    onAddBusiness: () => undefined,
    onDeleteBusiness: () => undefined,
    onRestored: () => undefined,
    onOpenService: () => undefined,
    onWorkOrderDeleted: () => undefined,
    serviceRefresh: 0,
  };
}

let host: FakeDesktopHost;

beforeEach(async () => {
  host = await desktop_store();
});

afterEach(() => {
  cleanup();
  host.uninstall();
});

describe('page router', () => {
  it('puts the production panel above a manufacturer’s production orders in the browser', async () => {
    host.uninstall();
    render(<>{page_screen(context('operations', maker))}</>);
    expect(await screen.findByRole('heading', { name: 'Complete production' })).toBeInTheDocument();
    expect(await screen.findByRole('alert')).toHaveTextContent('Sign in online to record shared production.');
  });

  it('shows a manufacturer’s production orders without the shared production panel on the desktop', async () => {
    render(<>{page_screen(context('operations', maker))}</>);
    expect(await screen.findByRole('heading', { level: 1, name: 'Production Orders' })).toBeInTheDocument();
    expect(screen.queryByRole('heading', { name: 'Complete production' })).not.toBeInTheDocument();
  });

  it.each([
    ['dashboard', 'shop', true, 'Corner Store', 'YOUR SHOP'],
    ['dashboard', 'shop', false, 'Corner Store', 'YOUR WORKSPACE'],
    ['dashboard', 'none', false, 'Welcome to Ostrabel', 'YOUR WORKSPACE'],
    [
      'businesses',
      'none',
      false,
      'Connect the tools you already use—or skip this step. Ostrabel works on its own.',
      'COMPANY & CONNECTIONS',
    ],
    ['contacts', 'plumber', false, 'Customers', 'PLUMBER'],
    ['switch-center', 'plumber', false, 'Switch Center', 'BRING YOUR BUSINESS WITH YOU'],
    ['switch-center', 'none', false, 'switch-center', 'OSTRABEL'],
    // A retail shop never opens the work orders screen; without the module it is a placeholder.
    ['work-orders', 'shop', true, 'work-orders', 'OSTRABEL'],
    // Business-bound pages without a business, modules the business lacks and system pages
    // without a screen of their own open the placeholder page under their ids.
    ['workflows', 'none', false, 'workflows', 'OSTRABEL'],
    ['contacts', 'none', false, 'contacts', 'OSTRABEL'],
    ['products', 'plumber', false, 'products', 'OSTRABEL'],
    ['products', 'shop', true, 'Sales & checkout', 'CUSTOMERS · PRODUCTS · PAYMENTS'],
    ['retail-sales', 'shop', true, 'Sales & checkout', 'CUSTOMERS · PRODUCTS · PAYMENTS'],
    ['reports', 'plumber', false, 'Reports', 'BUSINESS INTELLIGENCE'],
    ['reports', 'none', false, 'Reports', 'BUSINESS INTELLIGENCE'],
    ['reports', 'shop', true, 'Shop reports', 'BUSINESS INTELLIGENCE'],
    ['marketplace', 'none', false, 'Marketplace', 'OSTRABEL'],
  ])('page %s with business %s (shop mode %s) opens "%s"', async (page, business, shop_mode, heading, eyebrow) => {
    render(<>{page_screen(context(page, businesses[business], shop_mode))}</>);
    expect(await screen.findByRole('heading', { level: 1, name: heading })).toBeInTheDocument();
    expect(screen.getByText(eyebrow)).toBeInTheDocument();
  });

  it.each([
    ['inventory', 'Search SKU, item, supplier or location...'],
    ['purchase-orders', 'Search PO number, vendor or status...'],
    ['work-orders', 'Search work order, job, technician or status...'],
  ])('opens the own screen of %s in place of the generic records page', async (page, placeholder) => {
    render(<>{page_screen(context(page, plumber))}</>);
    expect(await screen.findByPlaceholderText(placeholder)).toBeInTheDocument();
  });

  it('tells the desktop program that the counter lives on the website', async () => {
    render(<>{page_screen(context('retail-sales', shop, true))}</>);
    expect(
      await screen.findByText('Shared checkout is available on the Ostrabel website. Sign in there to use it.'),
    ).toBeInTheDocument();
  });

  it('opens the Switch Center of the desktop program with where to import instead', async () => {
    render(<>{page_screen(context('switch-center', plumber))}</>);
    expect(
      await screen.findByText('Sign in on the Ostrabel website to bring your records into a shared workspace.'),
    ).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Import or resume customers' })).toBeNull();
  });
});
