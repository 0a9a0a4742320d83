import type { Workspace } from '../data/types';
import type { NavGroup } from './navigation_groups';
import { Wordmark } from './Wordmark';

export interface MobileHeaderProps {
  active: Workspace | null;
  page: string;
  groups: readonly NavGroup[];
  memberMode: boolean;
  onNavigate: (page: string) => void;
}

/**
 * The narrow-screen header. Its page selector is always in the page (hidden by style on
 * wide screens): other features find it by its label and open pages through it.
 */
export function MobileHeader({ active, page, groups, memberMode, onNavigate }: MobileHeaderProps) {
  return (
    <header className="mobile-header">
      <Wordmark />
      <span className="mobile-business">{active ? active.name : 'No active business'}</span>
      <select
        className="page-selector"
        aria-label="Open Ostrabel page"
        data-tutorial-id="mobile-page-picker"
        value={page}
        onChange={(event) => onNavigate(event.target.value)}
      >
        <optgroup label="Business">
          <option value="dashboard">Home</option>
          {active && !memberMode ? <option value="setup">Guided setup</option> : null}
          {memberMode ? null : <option value="businesses">Company &amp; connections</option>}
        </optgroup>
        {active
          ? groups.map((group) => (
              <optgroup key={group.id} label={group.label}>
                {group.modules.map((module) => (
                  <option key={module.id} value={module.id}>
                    {module.label}
                  </option>
                ))}
              </optgroup>
            ))
          : null}
        <optgroup label="Manage">
          {active ? <option value="switch-center">Switch Center</option> : null}
          <option value="reports">Reports</option>
          <option value="settings">Settings</option>
        </optgroup>
      </select>
    </header>
  );
}
