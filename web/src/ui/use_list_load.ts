import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { failure_message } from './failure_message';

/** Where the load of a page's list stands, with what it read once it is ready. */
export type ListState<Data> =
  { status: 'loading' } | { status: 'failed'; message: string } | { status: 'ready'; data: Data };

export interface LoadedList<Data> {
  list: ListState<Data>;
  /** What was read, or null while loading or after a failure. */
  data: Data | null;
  /** False once the page has closed. */
  mounted: RefObject<boolean>;
  /** Reads the list again. */
  reload: () => Promise<void>;
  /** Changes what is shown in place (one row saved, moved or deleted); nothing before the list is ready. */
  change: (change: (data: Data) => Data) => void;
}

/**
 * The list of a page: read when the page opens, again when `load` changes (another business) or
 * `refresh` does; a failure shows its message, or `failure_text` when it has none. `on_loaded`
 * hears each read that arrived while the page is open.
 */
function useListLoad<Data>(
  load: () => Promise<Data>,
  failure_text: string,
  { refresh, on_loaded }: { refresh?: unknown; on_loaded?: (data: Data) => void } = {},
): LoadedList<Data> {
  const [list, set_list] = useState<ListState<Data>>({ status: 'loading' });
  const mounted = useRef(true);
  const loaded_now = useRef(on_loaded);

  useEffect(() => {
    loaded_now.current = on_loaded;
  });

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const reload = useCallback(async () => {
    try {
      const data = await load();
      if (!mounted.current) return;
      set_list({ status: 'ready', data });
      loaded_now.current?.(data);
    } catch (error) {
      if (mounted.current) set_list({ status: 'failed', message: failure_message(error, failure_text) });
    }
  }, [load, failure_text]);

  useEffect(() => {
    void reload();
  }, [reload, refresh]);

  const change = useCallback(
    (change: (data: Data) => Data) =>
      set_list((current) => (current.status === 'ready' ? { status: 'ready', data: change(current.data) } : current)),
    [],
  );

  return { list, data: list.status === 'ready' ? list.data : null, mounted, reload, change };
}

export const use_list_load = useListLoad;
