// Back, Forward and the "Go to" page finder of the toolbar. The finder lists the options of the
// shell's page selector and chooses one there, so the shell opens the page as for a user's choice.
import { useEffect, useEffectEvent, useRef, useState } from 'react';
import { Modal } from '../../ui/Modal';
import { has_open_modal_layer } from '../../ui/modal_layers';
import { is_page_finder_shortcut } from '../shortcuts';
import {
  filter_page_options,
  page_selector_options,
  select_page_option,
  selected_page_label,
  type PageOption,
} from './page_selector';
import './help.css';

export function QuickNavDock() {
  const [label, set_label] = useState('');
  const [options, set_options] = useState<PageOption[] | null>(null);
  const [query, set_query] = useState('');
  const search = useRef<HTMLInputElement>(null);
  const frame = useRef(0);

  const reread_label = () => {
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(() => set_label(selected_page_label()));
  };

  const open_finder = () => {
    set_options(page_selector_options());
    set_query('');
  };

  const on_reread = useEffectEvent(() => reread_label());
  const on_key = useEffectEvent((event: KeyboardEvent) => {
    if (!is_page_finder_shortcut(event)) return;
    if (options !== null) {
      event.preventDefault();
      return;
    }
    // A dialog of a page stays as it is: nothing opens over it that could lead away from it.
    if (has_open_modal_layer()) return;
    event.preventDefault();
    open_finder();
  });

  useEffect(() => {
    const reread = () => on_reread();
    const key = (event: KeyboardEvent) => on_key(event);
    reread();
    document.addEventListener('change', reread, true);
    window.addEventListener('popstate', reread);
    window.addEventListener('hashchange', reread);
    window.addEventListener('keydown', key);
    return () => {
      document.removeEventListener('change', reread, true);
      window.removeEventListener('popstate', reread);
      window.removeEventListener('hashchange', reread);
      window.removeEventListener('keydown', key);
      cancelAnimationFrame(frame.current);
    };
  }, []);

  const finder_open = options !== null;
  useEffect(() => {
    if (!finder_open) return undefined;
    const id = requestAnimationFrame(() => search.current?.focus());
    return () => cancelAnimationFrame(id);
  }, [finder_open]);

  const choose = (option: PageOption) => {
    if (!select_page_option(option.value)) return;
    set_options(null);
    reread_label();
  };

  const matches = options ? filter_page_options(options, query) : [];

  return (
    <div className="quick-nav-dock" role="group" aria-label="Ostrabel page navigation">
      <button
        type="button"
        className="button-ghost"
        aria-label="Go back to the previous Ostrabel page"
        onClick={() => window.history.back()}
      >
        <span aria-hidden="true">←</span> Back
      </button>
      <button type="button" className="button-ghost quick-nav-launcher" aria-label="Find a page" onClick={open_finder}>
        <span aria-hidden="true">⌕</span> Go to <span className="quick-nav-current">{label || 'Navigate'}</span>
        <kbd className="key-hint quick-nav-hint">Ctrl Shift K</kbd>
      </button>
      <button
        type="button"
        className="button-ghost"
        aria-label="Go forward to the next Ostrabel page"
        onClick={() => window.history.forward()}
      >
        Forward <span aria-hidden="true">→</span>
      </button>
      {options !== null ? (
        <Modal
          title="Go anywhere in Ostrabel"
          eyebrow="QUICK NAVIGATION"
          ariaLabel="Go to a Ostrabel page"
          closeLabel="Close quick navigation"
          cardClassName="quick-nav-finder"
          onClose={() => set_options(null)}
        >
          <input
            ref={search}
            type="search"
            className="quick-nav-search"
            aria-label="Search Dashboard, Inventory, Reports…"
            placeholder="Search Dashboard, Inventory, Reports…"
            value={query}
            onChange={(event) => set_query(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter' && matches.length > 0) {
                event.preventDefault();
                choose(matches[0]);
              }
            }}
          />
          {matches.length > 0 ? (
            <ul className="quick-nav-options">
              {matches.map((option) => (
                <li key={`${option.group}:${option.value}`}>
                  <button type="button" className="quick-nav-option" onClick={() => choose(option)}>
                    <strong>{option.label}</strong>
                    <span className="muted">{option.group}</span>
                    <span aria-hidden="true">→</span>
                  </button>
                </li>
              ))}
            </ul>
          ) : (
            <div className="quick-nav-empty">
              <strong>No matching page</strong>
              <p className="muted">Try a different tool or system page name.</p>
            </div>
          )}
          <footer className="quick-nav-footer muted">
            <span>Use Ctrl/⌘ + Shift + K for pages</span>
            <span>Back and Forward keep your page history</span>
          </footer>
        </Modal>
      ) : null}
    </div>
  );
}
