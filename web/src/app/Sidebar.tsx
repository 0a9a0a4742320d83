import { useDeferredValue, useState } from 'react';
import type { ModuleDefinition } from '../data/catalogue/types';
import type { Workspace } from '../data/types';
import type { NavGroup } from './navigation_groups';
import { sidebar_group_open, toggles_after_navigation, type GroupToggles } from './sidebar_groups';
import { Wordmark } from './Wordmark';

export interface SidebarProps {
  workspaces: readonly Workspace[];
  active: Workspace | null;
  page: string;
  groups: readonly NavGroup[];
  modules: readonly ModuleDefinition[];
  memberMode: boolean;
  footer: string;
  onSelectBusiness: (id: string) => void;
  onNavigate: (page: string) => void;
  onAddBusiness: (destination: string) => void;
}

function NavItem({
  label,
  target,
  page,
  onNavigate,
  tutorialId,
}: {
  label: string;
  target: string;
  page: string;
  onNavigate: (page: string) => void;
  tutorialId?: string;
}) {
  const current = page === target;
  return (
    <li>
      <button
        type="button"
        className={current ? 'nav-item active' : 'nav-item'}
        aria-current={current ? 'page' : undefined}
        data-tutorial-id={tutorialId}
        onClick={() => onNavigate(target)}
      >
        {label}
      </button>
    </li>
  );
}

/** The wide-screen sidebar: wordmark, business switcher, navigation and runtime footer. */
export function Sidebar(props: SidebarProps) {
  const { workspaces, active, groups, modules, memberMode, footer, onSelectBusiness, onNavigate, onAddBusiness } =
    props;
  // The page is marked after the page itself has changed, in a render of its own: a window drawn
  // without compositing repaints in one rectangle what changed in a frame, so a mark changed with
  // the page would widen that frame's repaint from the main column to the whole window.
  const page = useDeferredValue(props.page);
  const [toggled, set_toggled] = useState<GroupToggles>({});
  const [seen_page, set_seen_page] = useState(page);
  if (seen_page !== page) {
    // Arriving on a page held by a collapsed group opens that group again.
    set_seen_page(page);
    set_toggled(toggles_after_navigation(toggled, groups, page));
  }
  const has_vision = active !== null && modules.some((module) => module.id === 'vision');

  return (
    <aside className="app-sidebar">
      <Wordmark />

      <div className="workspace-switcher" data-tutorial-id="workspace-switcher">
        <label className="switcher-caption" htmlFor="workspace-switcher-select">
          ACTIVE BUSINESS
        </label>
        <select
          id="workspace-switcher-select"
          value={active?.id ?? ''}
          disabled={workspaces.length === 0}
          onChange={(event) => onSelectBusiness(event.target.value)}
        >
          {workspaces.length === 0 ? <option value="">Create a business to begin</option> : null}
          {workspaces.length > 0 && !active ? (
            <option value="" disabled>
              Choose a business
            </option>
          ) : null}
          {workspaces.map((workspace) => (
            <option key={workspace.id} value={workspace.id}>
              {workspace.name}
            </option>
          ))}
        </select>
      </div>

      <nav aria-label="Ostrabel navigation" className="sidebar-nav">
        <p className="nav-heading">RUN YOUR BUSINESS</p>
        <ul>
          <NavItem label="Home" target="dashboard" page={page} onNavigate={onNavigate} tutorialId="nav-dashboard" />
          {has_vision ? (
            <NavItem
              label="Vision · Job photos"
              target="vision"
              page={page}
              onNavigate={onNavigate}
              tutorialId="nav-vision"
            />
          ) : null}
        </ul>
        {groups.map((group) => {
          const open = sidebar_group_open(group, page, toggled);
          const items = group.modules.filter((module) => module.id !== 'vision');
          return (
            // The section names the marks of its items, so a guide can point at its title while it is closed.
            <section
              key={group.id}
              className="nav-group"
              data-tutorial-holds={items.map((module) => `nav-${module.id}`).join(' ')}
            >
              <button
                type="button"
                className="nav-group-title"
                aria-expanded={open}
                onClick={() => set_toggled((current) => ({ ...current, [group.id]: !open }))}
              >
                <span>{group.label}</span>
                <span className="chevron" aria-hidden="true">
                  ⌄
                </span>
              </button>
              {open ? (
                <ul>
                  {items.map((module) =>
                    active ? (
                      <NavItem
                        key={module.id}
                        label={module.label}
                        target={module.id}
                        page={page}
                        onNavigate={onNavigate}
                        tutorialId={`nav-${module.id}`}
                      />
                    ) : (
                      <li key={module.id}>
                        <button
                          type="button"
                          className="nav-item locked"
                          title={`Create a business to open ${module.label}`}
                          data-tutorial-id={`nav-${module.id}`}
                          onClick={() => onAddBusiness(module.id)}
                        >
                          {module.label}
                          <span className="nav-plus" aria-hidden="true">
                            +
                          </span>
                        </button>
                      </li>
                    ),
                  )}
                </ul>
              ) : null}
            </section>
          );
        })}
        <p className="nav-heading">UNDERSTAND &amp; MANAGE</p>
        <ul>
          {active && !memberMode ? (
            <NavItem label="Guided setup" target="setup" page={page} onNavigate={onNavigate} />
          ) : null}
          {active ? (
            <NavItem
              label="Switch Center"
              target="switch-center"
              page={page}
              onNavigate={onNavigate}
              tutorialId="nav-switch-center"
            />
          ) : null}
          {memberMode ? null : (
            <NavItem
              label="Company & connections"
              target="businesses"
              page={page}
              onNavigate={onNavigate}
              tutorialId="nav-businesses"
            />
          )}
          <NavItem label="Reports" target="reports" page={page} onNavigate={onNavigate} tutorialId="nav-reports" />
          <NavItem label="Settings" target="settings" page={page} onNavigate={onNavigate} tutorialId="nav-settings" />
        </ul>
      </nav>

      <footer className="sidebar-footer">
        <span className="status-dot" aria-hidden="true" />
        <span>{footer}</span>
      </footer>
    </aside>
  );
}
