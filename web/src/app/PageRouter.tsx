// Chooses the screen of a page id: the first row that applies wins.
import { Suspense, lazy, type ReactNode } from 'react';
import type { ModuleDefinition } from '../data/catalogue/types';
import type { ModuleRecord, Workspace } from '../data/types';
import { BusinessesPage } from '../account/businesses/BusinessesPage';
import { SetupJourneyPage } from '../account/onboarding/SetupJourneyPage';
import { SettingsPage } from '../backup/settings/SettingsPage';
import { PlaceholderPage } from '../shell/chrome/PlaceholderPage';
import { GenericRecordsPage } from '../shell/records/GenericRecordsPage';
import { CustomerPipelinePage } from '../operations/customers/CustomerPipelinePage';
import { SchedulePage } from '../operations/schedule/SchedulePage';
import { InventoryPage } from '../commerce/pages/InventoryPage';
import { ProductionPanel } from '../commerce/pages/ProductionPanel';
import { PurchaseOrdersPage } from '../commerce/pages/PurchaseOrdersPage';
import { CheckoutPage } from '../commerce/checkout/CheckoutPage';
import { hosted_checkout_services } from '../account/cloud/hosted_checkout_services';
import { industry_family } from '../data/catalogue/industry';
import { is_desktop_runtime } from '../host/runtime';
import { WorkOrdersPage } from '../operations/work_orders/WorkOrdersPage';
import { FinancialsPage } from '../finance/page/FinancialsPage';
import { CollectionsPanel } from '../finance/page/CollectionsPanel';
import { invoice_ledger } from '../finance/page/invoice_ledger';
import { ReportsPage } from '../finance/page/ReportsPage';
import { is_financial_module } from '../finance/documents/financial_modules';
import { WorkflowRunsPage } from '../workflows/WorkflowRunsPage';
import { WorkflowsPage } from '../workflows/WorkflowsPage';
import { hosted_switch_center } from '../import/switch_center/hosted_switch_center';
import type { RuntimeProfile } from '../shell/runtime_profile';
import { ShopHome } from './ShopHome';
import { WorkspacesHome } from './WorkspacesHome';
import { VisionPage } from '../operations/photo_reports/VisionPage';

export interface PageContext {
  page: string;
  active: Workspace | null;
  workspaces: readonly Workspace[];
  modules: readonly ModuleDefinition[];
  memberMode: boolean;
  retailShopMode: boolean;
  profile: RuntimeProfile;
  /** The account the tutorial and the setup journey keep their place for. */
  tutorialAccountId: string;
  onNavigate: (page: string) => void;
  onOpenBusiness: (workspace: Workspace) => void;
  onAddBusiness: (destination?: string) => void;
  onDeleteBusiness: (workspace: Workspace) => void;
  /** After a restore replaced all data: reload the business list and open the dashboard. */
  onRestored: () => void;
  /** Opens a work order of the active business in the technician workflow. */
  onOpenService: (record: ModuleRecord) => void;
  /** A work order was deleted: its technician workflow closes. */
  onWorkOrderDeleted: (id: string) => void;
  /** Bumped after each technician save, so the work-orders page lists again. */
  serviceRefresh: number;
}

// The Switch Center brings the import reader and wizard with it: loaded when first opened.
const SwitchCenterPage = lazy(() =>
  import('../import/switch_center/SwitchCenterPage').then((m) => ({ default: m.SwitchCenterPage })),
);

type Row = { when: (ctx: PageContext) => boolean; render: (ctx: PageContext) => ReactNode };

function module_of(ctx: PageContext): ModuleDefinition | undefined {
  return ctx.modules.find((module) => module.id === ctx.page);
}

function has_records_page(ctx: PageContext): boolean {
  return ctx.active !== null && (module_of(ctx)?.columns.length ?? 0) > 0;
}

function records_page(ctx: PageContext): ReactNode {
  return <GenericRecordsPage workspace={ctx.active as Workspace} module={module_of(ctx) as ModuleDefinition} />;
}

const on =
  (...pages: string[]) =>
  (ctx: PageContext) =>
    pages.includes(ctx.page);

const CUSTOMER_PAGES = ['contacts', 'leads', 'pipeline', 'jobs'];

// Module pages whose own screens are still to come open the generic records page until then;
// system pages without a screen yet open the placeholder page under their final ids.
const ROWS: readonly Row[] = [
  {
    when: (ctx) => on('dashboard')(ctx) && ctx.active !== null && ctx.retailShopMode,
    render: (ctx) => (
      <ShopHome
        workspace={ctx.active as Workspace}
        moduleIds={ctx.modules.map((module) => module.id)}
        owner={!ctx.memberMode}
        onNavigate={ctx.onNavigate}
      />
    ),
  },
  {
    when: on('dashboard'),
    render: (ctx) => (
      <WorkspacesHome
        workspaces={ctx.workspaces}
        active={ctx.active}
        profile={ctx.profile}
        memberMode={ctx.memberMode}
        moduleIds={ctx.modules.map((module) => module.id)}
        onAdd={() => ctx.onAddBusiness()}
        onOpen={ctx.onOpenBusiness}
        onNavigate={ctx.onNavigate}
      />
    ),
  },
  {
    when: (ctx) => on('setup')(ctx) && ctx.active !== null,
    render: (ctx) => (
      <SetupJourneyPage
        key={ctx.active?.id}
        business={ctx.active as Workspace}
        moduleIds={ctx.modules.map((module) => module.id)}
        owner={!ctx.memberMode}
        navigate={ctx.onNavigate}
        recordsTool={
          <Suspense fallback={null}>
            <SwitchCenterPage
              workspace={ctx.active as Workspace}
              onNavigate={ctx.onNavigate}
              owner={!ctx.memberMode}
              hosted={hosted_switch_center}
            />
          </Suspense>
        }
      />
    ),
  },
  {
    when: (ctx) => on('businesses')(ctx) && !ctx.memberMode,
    render: (ctx) => (
      <BusinessesPage
        workspaces={ctx.workspaces}
        active={ctx.active}
        onAdd={() => ctx.onAddBusiness()}
        onOpen={ctx.onOpenBusiness}
        onNavigate={ctx.onNavigate}
        onDelete={ctx.onDeleteBusiness}
      />
    ),
  },
  {
    when: on('settings'),
    render: (ctx) => (
      <SettingsPage
        workspace={ctx.active}
        canManageBackups={!ctx.memberMode}
        onRestored={ctx.onRestored}
        profile={ctx.profile}
      />
    ),
  },
  {
    when: (ctx) => on('workflows')(ctx) && ctx.active !== null,
    render: (ctx) => <WorkflowsPage workspace={ctx.active as Workspace} modules={ctx.modules} />,
  },
  {
    when: (ctx) => on('workflow-runs')(ctx) && ctx.active !== null,
    render: (ctx) => <WorkflowRunsPage workspace={ctx.active as Workspace} />,
  },
  {
    when: (ctx) => on('vision')(ctx) && ctx.active !== null && !ctx.retailShopMode,
    render: (ctx) => (
      <VisionPage
        key={ctx.active?.id}
        workspaceId={(ctx.active as Workspace).id}
        onOpenJobs={() => ctx.onNavigate('jobs')}
      />
    ),
  },
  {
    when: (ctx) => on('switch-center')(ctx) && ctx.active !== null,
    render: (ctx) => (
      <Suspense fallback={null}>
        <SwitchCenterPage
          workspace={ctx.active as Workspace}
          onNavigate={ctx.onNavigate}
          owner={!ctx.memberMode}
          hosted={hosted_switch_center}
        />
      </Suspense>
    ),
  },
  {
    // The counter: "products" opens its catalogue view.
    when: (ctx) => on('retail-sales', 'products')(ctx) && module_of(ctx) !== undefined && ctx.active !== null,
    render: (ctx) => (
      <CheckoutPage
        key={`${(ctx.active as Workspace).id}:${ctx.page}`}
        workspace={ctx.active as Workspace}
        services={hosted_checkout_services}
        serviceTools={!ctx.retailShopMode}
        initialView={ctx.page === 'products' ? 'products' : undefined}
        onNavigate={ctx.onNavigate}
      />
    ),
  },
  {
    when: on('reports'),
    render: (ctx) => (
      <ReportsPage
        workspace={ctx.active}
        navigate={ctx.onNavigate}
        serviceTools={!ctx.retailShopMode}
        renderCollections={(slot) => <CollectionsPanel {...slot} ledger={invoice_ledger} />}
      />
    ),
  },
  {
    when: (ctx) => on('inventory')(ctx) && has_records_page(ctx),
    render: (ctx) => <InventoryPage workspace={ctx.active as Workspace} module={module_of(ctx)} />,
  },
  {
    when: (ctx) => on('purchase-orders')(ctx) && has_records_page(ctx),
    render: (ctx) => <PurchaseOrdersPage workspace={ctx.active as Workspace} module={module_of(ctx)} />,
  },
  {
    // Manufacturers complete production orders through the hosted service, above the orders.
    when: (ctx) =>
      on('operations')(ctx) &&
      has_records_page(ctx) &&
      industry_family((ctx.active as Workspace).industry) === 'manufacturing-industrial' &&
      !is_desktop_runtime(),
    render: (ctx) => (
      <>
        <ProductionPanel workspaceId={(ctx.active as Workspace).id} />
        {records_page(ctx)}
      </>
    ),
  },
  {
    when: (ctx) => on('work-orders')(ctx) && has_records_page(ctx) && !ctx.retailShopMode,
    render: (ctx) => (
      <WorkOrdersPage
        workspace={ctx.active as Workspace}
        onOpenService={ctx.onOpenService}
        onDeleted={ctx.onWorkOrderDeleted}
        refreshVersion={ctx.serviceRefresh}
      />
    ),
  },
  {
    when: on('workflows', 'workflow-runs'),
    render: (ctx) => <PlaceholderPage pageId={ctx.page} workspace={ctx.active} />,
  },
  {
    when: (ctx) => on('calendar')(ctx) && has_records_page(ctx),
    render: (ctx) => (
      <SchedulePage
        key={(ctx.active as Workspace).id}
        workspace={ctx.active as Workspace}
        module={module_of(ctx) as ModuleDefinition}
      />
    ),
  },
  {
    when: (ctx) => on(...CUSTOMER_PAGES)(ctx) && has_records_page(ctx),
    render: (ctx) => (
      <CustomerPipelinePage
        workspace={ctx.active as Workspace}
        module={module_of(ctx) as ModuleDefinition}
        modules={ctx.modules}
        navigate={ctx.onNavigate}
      />
    ),
  },
  {
    when: (ctx) => has_records_page(ctx) && is_financial_module(ctx.page),
    render: (ctx) => {
      const module = module_of(ctx) as ModuleDefinition;
      return is_financial_module(module.id) ? (
        <FinancialsPage key={module.id} workspace={ctx.active as Workspace} module={{ ...module, id: module.id }} />
      ) : null;
    },
  },
  { when: has_records_page, render: records_page },
];

export function page_screen(ctx: PageContext): ReactNode {
  const row = ROWS.find((candidate) => candidate.when(ctx));
  return row ? row.render(ctx) : <PlaceholderPage pageId={ctx.page} workspace={ctx.active} />;
}
