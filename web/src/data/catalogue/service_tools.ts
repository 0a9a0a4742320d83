// The retail service-tools switch: a shop that also does service work turns on
// scheduling, jobs and photo reports for its location. The hook that reads it and the
// settings card live with the business screens (account/businesses).

/** The workspace setting that holds the switch ("true" turns it on; any other text is off). */
export const SERVICE_TOOLS_SETTING = 'retail_service_tools';
/** Fired on the window after the switch was saved. */
export const SHOP_TOOLS_CHANGED_EVENT = 'ostrabel:shop-tools-changed';
/** Fired on the window after a synchronisation pass, which may have brought a changed switch. */
export const LOCATION_ACCESS_CHANGED_EVENT = 'ostrabel:location-access-changed';
/** The window events after which the switch is read again. */
export const SERVICE_TOOLS_REREAD_EVENTS = [
  SHOP_TOOLS_CHANGED_EVENT,
  LOCATION_ACCESS_CHANGED_EVENT,
  'storage',
  'focus',
];

/** Whether a stored setting value turns service tools on: only the exact text "true". */
export function service_tools_enabled(value: string | null | undefined): boolean {
  return value === 'true';
}
