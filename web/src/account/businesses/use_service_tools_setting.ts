// Whether the retail service-tools switch is on for a business, read again as it changes.
import { useEffect, useRef, useState } from 'react';
import { get_workspace_setting } from '../../data/store';
import { SERVICE_TOOLS_REREAD_EVENTS, SERVICE_TOOLS_SETTING, service_tools_enabled } from '../../data/catalogue';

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
function useServiceToolsSetting(workspace_id: string | null | undefined): boolean {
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
    for (const name of SERVICE_TOOLS_REREAD_EVENTS) window.addEventListener(name, read);
    return () => {
      live = false;
      for (const name of SERVICE_TOOLS_REREAD_EVENTS) window.removeEventListener(name, read);
    };
  }, [workspace_id]);

  return answer !== null && answer.workspace_id === workspace_id && answer.enabled;
}

export const use_service_tools_setting = useServiceToolsSetting;
