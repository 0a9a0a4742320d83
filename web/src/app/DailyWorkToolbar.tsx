import type { ModuleDefinition } from '../data/catalogue/types';
import { MyWorkPanel } from '../operations/tasks/MyWorkPanel';
import { ScheduleAlerts } from '../operations/schedule/ScheduleAlerts';
import { OPEN_HELP_EVENT } from '../shell/help/help_events';
import { QuickNavDock } from '../shell/help/QuickNavDock';
import { TUTORIAL_START_EVENT } from '../shell/tutorial/tutorial_events';

const SHORTCUTS: readonly [string, string][] = [
  ['jobs', 'Jobs'],
  ['calendar', 'Schedule'],
  ['vision', 'Vision · Job photos'],
];

export interface DailyWorkToolbarProps {
  hasBusiness: boolean;
  modules: readonly ModuleDefinition[];
  page: string;
  /** A retail shop works without the service tools of the day (My Work). */
  retailShopMode: boolean;
  onNavigate: (page: string) => void;
}

/** Shortcuts to the day's work and My Work, with page navigation and the tutorial and help buttons on the right. */
export function DailyWorkToolbar({ hasBusiness, modules, page, retailShopMode, onNavigate }: DailyWorkToolbarProps) {
  const shortcuts = hasBusiness ? SHORTCUTS.filter(([id]) => modules.some((module) => module.id === id)) : [];
  return (
    <div className="toolbar daily-work-toolbar" role="toolbar" aria-label="Daily work tools">
      <div className="toolbar daily-work-shortcuts">
        {shortcuts.map(([id, label]) => (
          <button
            key={id}
            type="button"
            className={page === id ? 'button-primary' : 'button-ghost'}
            aria-current={page === id ? 'page' : undefined}
            onClick={() => onNavigate(id)}
          >
            {label}
          </button>
        ))}
        {retailShopMode ? null : <MyWorkPanel />}
        <ScheduleAlerts />
      </div>
      <div className="toolbar daily-work-end">
        <QuickNavDock />
        <button
          type="button"
          className="button-ghost"
          onClick={() => window.dispatchEvent(new Event(TUTORIAL_START_EVENT))}
        >
          Tutorial
        </button>
        <button
          type="button"
          className="button-ghost"
          data-tutorial-id="open-help"
          onClick={() => window.dispatchEvent(new Event(OPEN_HELP_EVENT))}
        >
          Help
        </button>
      </div>
    </div>
  );
}
