// The search bar at the top of the main column and its dialog: records, workflows, runs and
// pages of the active business or of all the user's businesses, found by any visible word.
import {
  memo,
  useCallback,
  useEffect,
  useEffectEvent,
  useId,
  useMemo,
  useRef,
  useState,
  type KeyboardEvent,
} from 'react';
import type { Workspace } from '../../data/types';
import { is_desktop_runtime } from '../../host/runtime';
import { Modal } from '../../ui/Modal';
import { count_label } from '../chrome/count_label';
import { has_open_modal_layer } from '../../ui/modal_layers';
import { OPEN_HELP_EVENT } from '../help/help_events';
import { SEARCH_RESULT_LIMIT } from './rank_search_entries';
import type { SearchEntry } from './search_entry';
import { SearchIndex } from './search_index';
import { entry_fields } from './build_search_index';
import { build_search, forget_search_reads } from './search_reads';
import { is_search_shortcut } from '../shortcuts';
import './global_search.css';

export interface GlobalSearchProps {
  businesses: readonly Workspace[];
  activeBusinessId: string;
  navigate: (businessId: string, pageId: string) => void;
}

interface Built {
  building: boolean;
  index: SearchIndex;
  failures: readonly string[];
}

const NOTHING_BUILT: Built = { building: false, index: new SearchIndex([]), failures: [] };

function status_text(building: boolean, has_query: boolean, shown: number, more: boolean): string {
  if (building) return 'Searching your available records…';
  if (!has_query) return 'Search all tools in this business. Try a customer name or invoice number.';
  if (more) return `More than ${SEARCH_RESULT_LIMIT} matches — refine your search to see more.`;
  return count_label(shown, 'match', 'matches');
}

function result_meta(entry: SearchEntry): string {
  return `${entry.workspaceName} · ${entry.category}${entry.kind === 'page' ? ' · Open page' : ''}`;
}

export function GlobalSearch({ businesses, activeBusinessId, navigate }: GlobalSearchProps) {
  const [open, set_open] = useState(false);
  const [all_businesses, set_all_businesses] = useState(false);
  const [tool, set_tool] = useState('');
  const [query, set_query] = useState('');
  const [built, set_built] = useState<Built>(NOTHING_BUILT);
  const [selection, set_selection] = useState<{ of: readonly SearchEntry[]; index: number } | null>(null);
  const [detail, set_detail] = useState<SearchEntry | null>(null);
  // A fresh read (Refresh, the window regaining focus) bumps this; `fresh` says the next build reads all.
  const [rebuilds, set_rebuilds] = useState(0);
  const fresh = useRef(false);
  const generation = useRef(0);
  // The businesses the index shown was built of.
  const built_for = useRef<readonly Workspace[] | null>(null);
  const launcher = useRef<HTMLButtonElement>(null);
  const was_open = useRef(false);
  const list_id = useId();

  const active = businesses.find((business) => business.id === activeBusinessId) ?? null;
  const scope = useMemo(
    () => (all_businesses ? businesses : businesses.filter((business) => business.id === activeBusinessId)),
    [all_businesses, businesses, activeBusinessId],
  );

  // Builds whenever the dialog opens, is refreshed, or its scope changes while open, showing
  // what is found as the index grows; a build that a newer one overtook (or that the closing of
  // the dialog ended) stops and is dropped. A fresh read of the businesses already shown keeps
  // their results, ranked as before, until the new index is whole, and then shows it at once.
  useEffect(() => {
    const current = ++generation.current;
    if (!open) return;
    const read_all = fresh.current;
    fresh.current = false;
    const keep_shown = read_all && built_for.current === scope;
    const show = (shown: Built) => {
      built_for.current = scope;
      set_built(shown);
    };
    set_built((before) => ({ ...before, building: true }));
    const build = build_search(scope, {
      fresh: read_all,
      on_progress: (index) => {
        if (current === generation.current && !keep_shown) show({ building: true, index, failures: [] });
      },
    });
    build.done.then(
      (result) => {
        if (current === generation.current) show({ building: false, ...result });
      },
      (failure: unknown) => {
        if (current !== generation.current) return;
        show({
          building: false,
          index: new SearchIndex([]),
          failures: [failure instanceof Error ? failure.message : String(failure)],
        });
      },
    );
    return () => build.cancel();
  }, [open, scope, rebuilds]);

  const rebuild_fresh = () => {
    fresh.current = true;
    set_rebuilds((count) => count + 1);
  };

  // Anywhere in the window, over a page's open dialog too: the search opens on top of it, and
  // closing the search goes back to that dialog as it was.
  const on_window_key = useEffectEvent((event: globalThis.KeyboardEvent) => {
    if (!is_search_shortcut(event)) return;
    event.preventDefault();
    if (!open) set_open(true);
  });
  const on_window_focus = useEffectEvent(() => {
    // In a browser another tab may have changed the data meanwhile.
    if (!is_desktop_runtime()) forget_search_reads();
    if (open) rebuild_fresh();
  });
  useEffect(() => {
    const key = (event: globalThis.KeyboardEvent) => on_window_key(event);
    const focus = () => on_window_focus();
    const storage = () => {
      if (!is_desktop_runtime()) forget_search_reads();
    };
    window.addEventListener('keydown', key);
    window.addEventListener('focus', focus);
    window.addEventListener('storage', storage);
    return () => {
      window.removeEventListener('keydown', key);
      window.removeEventListener('focus', focus);
      window.removeEventListener('storage', storage);
    };
  }, []);

  useEffect(() => {
    // Closing gives the focus back to the launcher, or, over a page's dialog, to that dialog.
    if (was_open.current && !open && !has_open_modal_layer()) launcher.current?.focus();
    was_open.current = open;
  }, [open]);

  const ranked = useMemo(() => built.index.rank(query, tool, SEARCH_RESULT_LIMIT + 1), [built.index, query, tool]);
  // The same list for as long as the ranking is, so that the selection made in it holds.
  const shown = useMemo(
    () => (ranked.length > SEARCH_RESULT_LIMIT ? ranked.slice(0, SEARCH_RESULT_LIMIT) : ranked),
    [ranked],
  );
  const selected = selection?.of === shown ? selection.index : 0;
  const tools = useMemo(() => built.index.tool_options(), [built.index]);
  const has_query = query.trim() !== '';

  const close = useCallback(() => {
    set_open(false);
    set_detail(null);
  }, []);

  const open_page = useCallback(
    (entry: SearchEntry) => {
      close();
      navigate(entry.workspaceId, entry.moduleId);
    },
    [close, navigate],
  );

  // The same function for as long as `navigate` is, so that the results it is handed to keep.
  const choose = useCallback(
    (entry: SearchEntry) => {
      if (entry.kind === 'page') open_page(entry);
      else set_detail(entry);
    },
    [open_page],
  );

  const on_query_key = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      if (shown.length === 0) return;
      const step = event.key === 'ArrowDown' ? 1 : -1;
      set_selection({ of: shown, index: Math.min(shown.length - 1, Math.max(0, selected + step)) });
    } else if (event.key === 'Enter') {
      event.preventDefault();
      if (!built.building && shown[selected]) choose(shown[selected]);
    }
  };

  let subtitle = 'Choose a business to search';
  if (all_businesses) subtitle = 'Your available businesses';
  else if (active) subtitle = active.name;

  return (
    <div className="global-search-bar">
      <button
        type="button"
        className="global-search-launcher"
        aria-label="Search Ostrabel records and pages"
        ref={launcher}
        onClick={() => set_open(true)}
      >
        <span className="global-search-glyph" aria-hidden="true">
          ⌕
        </span>
        <span className="global-search-prompt">Search customers, jobs, invoices, appointments…</span>
        <kbd className="key-hint">Ctrl / ⌘ K</kbd>
      </button>
      <button type="button" className="button-ghost" onClick={() => window.dispatchEvent(new Event(OPEN_HELP_EVENT))}>
        Help
      </button>
      {open ? (
        <Modal
          title="Search Ostrabel"
          subtitle={subtitle}
          eyebrow=""
          closeLabel="Close search"
          cardClassName="global-search-dialog anchored-top"
          overOpenDialogs
          onClose={close}
        >
          <input
            type="search"
            role="combobox"
            className="global-search-query"
            aria-label="Search records and pages"
            aria-expanded={!detail && shown.length > 0}
            aria-controls={list_id}
            aria-autocomplete="list"
            aria-activedescendant={!detail && shown[selected] ? `${list_id}-${selected}` : undefined}
            placeholder="Name, email, invoice number, address, status…"
            value={query}
            autoFocus
            onChange={(event) => {
              set_query(event.target.value);
              set_detail(null);
            }}
            onKeyDown={on_query_key}
          />
          <div className="global-search-filters">
            <label className="global-search-scope">
              <input
                type="checkbox"
                checked={all_businesses}
                onChange={(event) => {
                  set_all_businesses(event.target.checked);
                  set_tool('');
                }}
              />{' '}
              All my businesses
            </label>
            <select aria-label="Filter search by tool" value={tool} onChange={(event) => set_tool(event.target.value)}>
              <option value="">All tools and pages</option>
              {tools.map(([id, category]) => (
                <option key={id} value={id}>
                  {category}
                </option>
              ))}
            </select>
            <button type="button" className="button-ghost" disabled={built.building} onClick={rebuild_fresh}>
              Refresh
            </button>
          </div>
          {built.failures.length > 0 && !built.building ? (
            <p className="alert" role="alert">
              {`Some results could not load: ${built.failures.join(', ')}. Retry to refresh them.`}
            </p>
          ) : null}
          <p className="status-text global-search-status" role="status">
            {status_text(built.building, has_query, shown.length, ranked.length > SEARCH_RESULT_LIMIT)}
          </p>
          {detail ? (
            <SearchDetail entry={detail} onBack={() => set_detail(null)} onOpen={() => open_page(detail)} />
          ) : (
            <>
              <ul
                className="global-search-results"
                role="listbox"
                id={list_id}
                aria-label="Search results"
                data-query={query}
              >
                {/* Rows are kept by their place in the list: a keystroke that changes the
                    results writes the new texts into the rows already drawn, rather than taking
                    them off the page and making new ones. */}
                {shown.map((entry, index) => (
                  <SearchResult
                    key={index}
                    entry={entry}
                    optionId={`${list_id}-${index}`}
                    selected={index === selected}
                    onChoose={choose}
                  />
                ))}
              </ul>
              {has_query && !built.building && shown.length === 0 ? (
                <p className="global-search-empty">
                  No matching records. Try another name, number, or tool. Refresh if you just changed a record.
                </p>
              ) : null}
            </>
          )}
          <p className="global-search-footer muted">
            Searches saved business records and pages, including workflows. File attachment contents and account secrets
            are not indexed.
          </p>
        </Modal>
      ) : null}
    </div>
  );
}

// One result of the list, at its place. A keystroke that keeps a result there (the same entry
// and selection) draws nothing of it again.
const SearchResult = memo(function SearchResult({
  entry,
  optionId,
  selected,
  onChoose,
}: {
  entry: SearchEntry;
  optionId: string;
  selected: boolean;
  onChoose: (entry: SearchEntry) => void;
}) {
  const fields = entry_fields(entry);
  return (
    <li
      id={optionId}
      role="option"
      aria-selected={selected}
      className={selected ? 'global-search-result selected' : 'global-search-result'}
      onClick={() => onChoose(entry)}
    >
      <strong>{entry.title}</strong>
      <span className="muted">{result_meta(entry)}</span>
      {fields.length > 1 ? (
        <span className="global-search-fields">
          {fields
            .slice(1, 4)
            .map((field) => `${field.label}: ${field.value}`)
            .join(' · ')}
        </span>
      ) : null}
    </li>
  );
});

function SearchDetail({ entry, onBack, onOpen }: { entry: SearchEntry; onBack: () => void; onOpen: () => void }) {
  return (
    <section className="global-search-detail" aria-label={entry.title}>
      <button type="button" className="button-ghost" onClick={onBack}>
        ← Back to results
      </button>
      <h3>{entry.title}</h3>
      <p className="muted">{`${entry.workspaceName} · ${entry.category}`}</p>
      <dl>
        {entry_fields(entry).map((field, index) => (
          <div key={`${field.label}:${index}`}>
            <dt>{field.label}</dt>
            <dd>{field.value}</dd>
          </div>
        ))}
      </dl>
      <button type="button" className="button-primary" onClick={onOpen}>
        {`Open ${entry.category}`}
      </button>
    </section>
  );
}
