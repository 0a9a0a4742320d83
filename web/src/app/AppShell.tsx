// The signed-in application: navigation, pages and the daily-work toolbar.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { NewBusinessDialog } from '../account/businesses/NewBusinessDialog';
import { LOCATION_STRUCTURE_CHANGED_EVENT } from '../account/businesses/create_business';
import { export_backup_bundle } from '../backup/backup_transfer';
import { save_recovery_copy } from '../backup/recovery_copies';
import { core_modules, industry_family, modules_for_industry } from '../data/catalogue';
import { use_service_tools_setting } from '../account/businesses/use_service_tools_setting';
import { delete_workspace, list_workspaces } from '../data/store';
import { is_desktop_runtime } from '../host/runtime';
import { finish_left_over_saves_in_turn } from '../workflows/save_intents';
import type { ModuleRecord, Workspace } from '../data/types';
import { TechnicianBar } from '../operations/technician/TechnicianBar';
import { open_service_step, type OpenServiceOrder } from '../operations/technician/open_service';
import { DailyWorkToolbar } from './DailyWorkToolbar';
import { DesktopAppDownloadCard } from './DesktopAppDownloadCard';
import { MobileHeader } from './MobileHeader';
import { page_screen } from './PageRouter';
import { Sidebar } from './Sidebar';
import { choose_active_business, create_load_order } from './business_list';
import { delete_business_with_recovery } from './business_deletion';
import { DEFAULT_PAGE, create_address_route, read_hash_route } from '../shell/hash_route';
import { navigation_groups } from './navigation_groups';
import { tutorial_account_id } from './tutorial_account';
import { runtime_profile_texts } from '../shell/runtime_profile';
import { GlobalSearch } from '../shell/search/GlobalSearch';
import { TutorialOverlay } from '../shell/tutorial/TutorialOverlay';
import { NO_WORKSPACE_SCOPE } from '../shell/tutorial/tutorial_state';
import './app_shell.css';
import { failure_message } from '../ui/failure_message';

const INIT_FAILED_MESSAGE = 'Could not initialize local database.';
const MEMBER_ADD_MESSAGE = 'Ask your company owner to add or change locations.';
const MEMBER_DELETE_MESSAGE = 'Only the company owner can delete a location.';

interface AddBusinessState {
  destination: string;
}

/** Company member access exists only with the hosted backend; this build works as the owner. */
const MEMBER_MODE = false;

export function AppShell() {
  const profile = useMemo(() => runtime_profile_texts(), []);
  // The address as the shell first read it; a change made after this is followed.
  const [initial_hash] = useState(() => window.location.hash);
  const initial = useMemo(() => read_hash_route(initial_hash), [initial_hash]);
  const [workspaces, set_workspaces] = useState<Workspace[]>([]);
  const [active_id, set_active_id] = useState(initial.workspace_id);
  const [page, set_page] = useState(initial.page);
  const [address] = useState(() =>
    create_address_route((route) => {
      set_page(route.page);
      set_active_id(route.workspace_id);
    }, initial_hash),
  );
  const [loading, set_loading] = useState(true);
  const [error, set_error] = useState('');
  const [adding, set_adding] = useState<AddBusinessState | null>(null);
  const [tutorial_account, set_tutorial_account] = useState(() => tutorial_account_id());
  const load_order = useRef(create_load_order());
  const deleting = useRef(false);
  // The work order open for service, above every page of its business; nothing of it is stored.
  const [service, set_service] = useState<OpenServiceOrder | null>(null);
  const [service_expanded, set_service_expanded] = useState(true);
  const [service_refresh, set_service_refresh] = useState(0);
  const service_unsaved = useRef(false);
  const service_openings = useRef(0);

  const active = workspaces.find((workspace) => workspace.id === active_id) ?? null;
  const service_tools = use_service_tools_setting(active?.id);
  const modules = useMemo(
    () => (active ? modules_for_industry(active.industry, service_tools) : core_modules),
    [active, service_tools],
  );
  const groups = useMemo(() => navigation_groups(modules), [modules]);
  // The pages Tutorial Mode visits besides the business's modules.
  const tutorial_pages = useMemo(
    () => [
      'dashboard',
      ...(MEMBER_MODE ? [] : ['businesses']),
      'reports',
      'settings',
      ...(active ? ['switch-center'] : []),
    ],
    [active],
  );
  const retail_shop_mode = active !== null && industry_family(active.industry) === 'retail-commerce' && !service_tools;

  const reload = useCallback(async (select_id?: string): Promise<void> => {
    const ticket = load_order.current.start();
    const listed = await list_workspaces();
    if (!load_order.current.accept(ticket)) return;
    set_workspaces(listed);
    set_active_id((current) => choose_active_business(listed, select_id, current));
  }, []);

  useEffect(() => {
    let live = true;
    void (async () => {
      try {
        await reload();
        // Saves that a stopped page left without their follow-up are finished in the background.
        void finish_left_over_saves_in_turn().catch((failure) => {
          console.error('Ostrabel could not finish interrupted saves:', failure);
        });
      } catch (failure) {
        if (live) set_error(failure_message(failure, INIT_FAILED_MESSAGE));
      } finally {
        if (live) set_loading(false);
      }
    })();
    return () => {
      live = false;
    };
  }, [reload]);

  useEffect(() => address.listen(), [address]);

  useEffect(() => {
    if (!loading) address.write(page, active_id);
  }, [address, loading, page, active_id]);

  useEffect(() => {
    const refresh = () => set_tutorial_account(tutorial_account_id());
    window.addEventListener('focus', refresh);
    window.addEventListener('storage', refresh);
    return () => {
      window.removeEventListener('focus', refresh);
      window.removeEventListener('storage', refresh);
    };
  }, []);

  const navigate = useCallback((next: string) => set_page(next), []);

  const open_service = (record: ModuleRecord) => {
    if (!active) return;
    const step = open_service_step(service, active.id, record, service_unsaved.current);
    if (step.kind === 'replace') {
      if (step.question && !window.confirm(step.question)) return;
      service_openings.current += 1;
      service_unsaved.current = false;
      set_service({ workspace_id: active.id, record, opening: service_openings.current });
    }
    set_service_expanded(true);
  };

  const service_saved = useCallback((record: ModuleRecord) => {
    set_service((current) => (current && current.record.id === record.id ? { ...current, record } : current));
    set_service_refresh((version) => version + 1);
  }, []);

  const service_unsaved_change = useCallback((unsaved: boolean) => {
    service_unsaved.current = unsaved;
  }, []);

  const work_order_deleted = useCallback((id: string) => {
    set_service((current) => (current && current.record.id === id ? null : current));
  }, []);

  const open_in_business = useCallback((business_id: string, next: string) => {
    set_active_id(business_id);
    set_page(next);
  }, []);

  const open_business = useCallback((workspace: Workspace) => {
    set_active_id(workspace.id);
    set_page(DEFAULT_PAGE);
  }, []);

  const start_add = useCallback((destination: string = DEFAULT_PAGE) => {
    if (MEMBER_MODE) {
      set_error(MEMBER_ADD_MESSAGE);
      return;
    }
    set_adding({ destination });
  }, []);

  const business_created = async (workspace: Workspace) => {
    const destination = adding?.destination ?? DEFAULT_PAGE;
    await reload(workspace.id);
    set_adding(null);
    set_page(destination === '' || destination === DEFAULT_PAGE ? 'setup' : destination);
    window.dispatchEvent(new Event(LOCATION_STRUCTURE_CHANGED_EVENT));
  };

  const delete_business = async (workspace: Workspace) => {
    if (MEMBER_MODE) {
      set_error(MEMBER_DELETE_MESSAGE);
      return;
    }
    // One deletion at a time: a second press while one runs would ask again for the same business.
    if (deleting.current) return;
    deleting.current = true;
    set_error('');
    try {
      const outcome = await delete_business_with_recovery(workspace, {
        export_bundle: export_backup_bundle,
        prompt: (message) => window.prompt(message),
        alert: (message) => window.alert(message),
        download: save_recovery_copy,
        delete_workspace,
      });
      if (outcome !== 'deleted') return;
      await reload();
      set_page('businesses');
    } catch (failure) {
      set_error(failure_message(failure, 'The business could not be deleted.'));
    } finally {
      deleting.current = false;
    }
  };

  const restored = async () => {
    try {
      await reload();
      set_page('dashboard');
    } catch (failure) {
      set_error(failure_message(failure, 'The business list could not be reloaded.'));
    }
  };

  if (loading) {
    return (
      <div className="centered-state" role="status">
        <h1>Starting Ostrabel…</h1>
        <p>{profile.opening}</p>
      </div>
    );
  }

  const destination_module = adding ? modules.find((module) => module.id === adding.destination) : undefined;
  return (
    <div className="app-shell">
      <Sidebar
        workspaces={workspaces}
        active={active}
        page={page}
        groups={groups}
        modules={modules}
        memberMode={MEMBER_MODE}
        footer={profile.footer}
        onSelectBusiness={(id) => {
          set_active_id(id);
          set_page(DEFAULT_PAGE);
        }}
        onNavigate={navigate}
        onAddBusiness={start_add}
      />
      <main className="app-main" id="main-content">
        {is_desktop_runtime() ? null : <DesktopAppDownloadCard />}
        <MobileHeader active={active} page={page} groups={groups} memberMode={MEMBER_MODE} onNavigate={navigate} />
        {/* The search, the day's shortcuts, help and guided setup share two compact rows, so that
            the page's heading and its first rows are in the window at its smallest size. */}
        <div className="shell-top">
          <GlobalSearch
            key={active_id}
            businesses={workspaces}
            activeBusinessId={active_id}
            navigate={open_in_business}
          />
          <DailyWorkToolbar
            hasBusiness={active !== null}
            modules={modules}
            page={page}
            retailShopMode={retail_shop_mode}
            onNavigate={navigate}
          />
          {active && !MEMBER_MODE && page !== 'setup' ? (
            <div className="guided-setup-bar">
              <button
                type="button"
                className="button-ghost"
                aria-describedby="guided-setup-hint"
                title="Imports, connections, team and your first task"
                onClick={() => navigate('setup')}
              >
                Continue guided setup
              </button>
              <span className="muted guided-setup-hint" id="guided-setup-hint">
                Imports, connections, team and your first task
              </span>
            </div>
          ) : null}
        </div>
        {service && active?.id === service.workspace_id ? (
          <TechnicianBar
            key={service.opening}
            order={service}
            expanded={service_expanded}
            onExpandChange={set_service_expanded}
            onSaved={service_saved}
            onUnsavedChange={service_unsaved_change}
          />
        ) : null}
        {error ? (
          <p className="alert shell-error" role="alert">
            {error}
          </p>
        ) : null}
        <fieldset className="page-area" data-tutorial-page={page} key={`${active_id}:${page}`}>
          {page_screen({
            page,
            active,
            workspaces,
            modules,
            memberMode: MEMBER_MODE,
            retailShopMode: retail_shop_mode,
            profile,
            tutorialAccountId: tutorial_account,
            onNavigate: navigate,
            onOpenBusiness: open_business,
            onAddBusiness: start_add,
            onDeleteBusiness: (workspace) => void delete_business(workspace),
            onRestored: () => void restored(),
            onOpenService: open_service,
            onWorkOrderDeleted: work_order_deleted,
            serviceRefresh: service_refresh,
          })}
        </fieldset>
      </main>
      {tutorial_account ? (
        <TutorialOverlay
          key={`${tutorial_account}\n${active?.id ?? NO_WORKSPACE_SCOPE}`}
          currentPage={page}
          modules={modules}
          globalPages={tutorial_pages}
          navigate={navigate}
          scope={{ accountId: tutorial_account, businessId: active?.id ?? NO_WORKSPACE_SCOPE }}
        />
      ) : null}
      {adding ? (
        <NewBusinessDialog
          destinationLabel={destination_module?.label}
          onClose={() => set_adding(null)}
          onCreated={business_created}
        />
      ) : null}
    </div>
  );
}

export default AppShell;
