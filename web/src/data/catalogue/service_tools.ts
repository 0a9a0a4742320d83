// The retail service-tools switch: a shop that also does service work turns on
// scheduling, jobs and photo reports for its location.
import { useEffect, useRef, useState } from 'react';
import { get_workspace_setting } from '../store';

/** The workspace setting that holds the switch ("true" turns it on; any other text is off). */
export const SERVICE_TOOLS_SETTING = 'retail_service_tools';
/** Fired on the window after the switch was saved. */
export const SHOP_TOOLS_CHANGED_EVENT = 'ostrabel:shop-tools-changed';
/** Fired on the window after a synchronisation pass, which may have brought a changed switch. */
export const LOCATION_ACCESS_CHANGED_EVENT = 'ostrabel:location-access-changed';
const REREAD_EVENTS = [SHOP_TOOLS_CHANGED_EVENT, LOCATION_ACCESS_CHANGED_EVENT, 'storage', 'focus'];

/** Whether a stored setting value turns service tools on: only the exact text "true". */
export function service_tools_enabled(value: string | null | undefined): boolean {
  return value === 'true';
}

interface Answer {
  workspace_id: string;
  enabled: boolean;
}

/**
 * Whether service tools are on for the workspace. Read again when the workspace changes,
 * when the switch is saved, after a synchronisation pass, on storage changes and when the
 * window regains focus; a
 * failed read keeps the last answer, and an answer for another workspace counts as off.
 */
export function use_service_tools_setting(workspace_id: string | null | undefined): boolean {
  const [answer, set_answer] = useState<Answer | null>(null);
  const latest_read = useRef(0);

  useEffect(() => {
    if (!workspace_id) return undefined;
    let live = true;
    const read = () => {
      const read_id = ++latest_read.current;
      get_workspace_setting(workspace_id, SERVICE_TOOLS_SETTING).then(
        (value) => {
          if (live && read_id === latest_read.current)
            set_answer({ workspace_id, enabled: service_tools_enabled(value) });
        },
        () => undefined,
      );
    };
    read();
    for (const name of REREAD_EVENTS) window.addEventListener(name, read);
    return () => {
      live = false;
      for (const name of REREAD_EVENTS) window.removeEventListener(name, read);
    };
  }, [workspace_id]);

  return answer !== null && answer.workspace_id === workspace_id && answer.enabled;
}
