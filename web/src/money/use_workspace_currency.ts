// The currency of one business, read once per screen and per business. Screens show "—" for
// amounts until it is known (see currency_display.ts).
import { useLayoutEffect, useState } from 'react';
import { get_workspace_setting } from '../data/store';
import { CURRENCY_SETTING_KEY, DEFAULT_CURRENCY, normalize_currency_code, type CurrencyCode } from './currency';
import type { WorkspaceCurrency } from './currency_display';

interface ReadCurrency {
  workspace_id: string;
  value: WorkspaceCurrency;
}

const WITHOUT_WORKSPACE: WorkspaceCurrency = { currency: DEFAULT_CURRENCY, loading: false };
const LOADING: WorkspaceCurrency = { currency: null, loading: true };

/**
 * The business's currency: USD at once without a business; otherwise nothing while its
 * setting is read, then the setting's listed code (USD for a missing, empty or unlisted one,
 * and when the read fails). A read overtaken by another business, or answered after the
 * screen closed, is dropped.
 *
 * The read is sent as the screen is laid out, ahead of the reads its panels send once it is
 * shown: the desktop answers reads in the order they come, and a currency answered behind a
 * screen's long reads would fill in its amounts in a frame of their own after its figures.
 */
function useWorkspaceCurrency(workspace_id?: string | null): WorkspaceCurrency {
  const [read, set_read] = useState<ReadCurrency | null>(null);

  useLayoutEffect(() => {
    if (!workspace_id) return;
    let current = true;
    const settle = (currency: CurrencyCode) => {
      if (current) set_read({ workspace_id, value: { currency, loading: false } });
    };
    get_workspace_setting(workspace_id, CURRENCY_SETTING_KEY).then(
      (value) => settle(normalize_currency_code(value)),
      () => settle(DEFAULT_CURRENCY),
    );
    return () => {
      current = false;
    };
  }, [workspace_id]);

  if (!workspace_id) return WITHOUT_WORKSPACE;
  // Until this business's own answer arrives, an answer for another one is not shown.
  if (read?.workspace_id !== workspace_id) return LOADING;
  return read.value;
}

export const use_workspace_currency = useWorkspaceCurrency;
