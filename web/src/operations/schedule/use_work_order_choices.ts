// The work orders "Link work order" offers: the open ones the board read, and the one the
// appointment links when it is not among them (closed since, say), read on its own so that the
// link still shows as it is.
import { useEffect, useState } from 'react';
import { parse_record_data } from '../../data/catalogue';
import { get_module_record } from '../../data/store';
import type { WorkOrderRecord } from './dispatch';

interface LinkedRead {
  id: string;
  order: WorkOrderRecord | null;
}

function useWorkOrderChoices(
  workspace_id: string,
  open_orders: readonly WorkOrderRecord[],
  linked_id: string,
): readonly WorkOrderRecord[] {
  const missing = linked_id !== '' && !open_orders.some((order) => order.id === linked_id);
  const [read, set_read] = useState<LinkedRead | null>(null);

  useEffect(() => {
    if (!missing) return;
    let current = true;
    const settle = (order: WorkOrderRecord | null) => {
      if (current) set_read({ id: linked_id, order });
    };
    // A work order that is gone (or cannot be read) is not offered, as before it closed.
    get_module_record(workspace_id, 'work-orders', linked_id).then(
      (record) => settle(record ? { id: record.id, data: parse_record_data(record.data_json) } : null),
      () => settle(null),
    );
    return () => {
      current = false;
    };
  }, [workspace_id, linked_id, missing]);

  const linked = missing && read?.id === linked_id ? read.order : null;
  return linked ? [linked, ...open_orders] : open_orders;
}

export const use_work_order_choices = useWorkOrderChoices;
