// Settings card of a shop: turns service tools on or off for the business.
import { useId, useState } from 'react';
import { set_workspace_setting } from '../../data/store';
import { SERVICE_TOOLS_SETTING, SHOP_TOOLS_CHANGED_EVENT, flag_text } from '../../data/catalogue';
import { use_service_tools_setting } from './use_service_tools_setting';

interface Saved {
  workspace_id: string;
  enabled: boolean;
}

export function ServiceToolsCard({ workspaceId }: { workspaceId: string }) {
  const title_id = useId();
  const stored = use_service_tools_setting(workspaceId);
  const [saving, set_saving] = useState<boolean | null>(null);
  const [saved, set_saved] = useState<Saved | null>(null);
  const [error, set_error] = useState('');
  const [seen_stored, set_seen_stored] = useState(stored);

  // A fresh read of the setting takes over from what this card last saved.
  if (seen_stored !== stored) {
    set_seen_stored(stored);
    set_saved(null);
  }

  const checked = saving ?? (saved && saved.workspace_id === workspaceId ? saved.enabled : stored);

  async function change(enabled: boolean) {
    set_saving(enabled);
    set_error('');
    try {
      await set_workspace_setting(workspaceId, SERVICE_TOOLS_SETTING, flag_text(enabled));
      set_saved({ workspace_id: workspaceId, enabled });
      window.dispatchEvent(new Event(SHOP_TOOLS_CHANGED_EVENT));
    } catch (failure) {
      const message = failure instanceof Error ? failure.message : typeof failure === 'string' ? failure : '';
      set_error(message || 'Could not save. Please retry.');
    } finally {
      set_saving(null);
    }
  }

  return (
    <section className="card stack" aria-labelledby={title_id}>
      <h3 id={title_id}>Service tools</h3>
      <p className="muted">Enable scheduling, jobs and service reports if your shop also provides services.</p>
      <label className="toolbar">
        <input
          type="checkbox"
          checked={checked}
          disabled={saving !== null}
          onChange={(event) => void change(event.target.checked)}
        />
        {' Enable service tools for this location'}
      </label>
      {error && (
        <p className="alert" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}

export default ServiceToolsCard;
