// Scripts run in the desktop window by the benchmarks that time what a press or an opening costs
// there: the longest the page could answer nothing else, and a save through a record form.
import { WAIT_UNTIL } from './seeded_desktop';

// Page-side script text defining `watch_stalls()`: starts a chain of zero-delay timers, each
// noting how long the page made it wait; the function it answers stops the chain and answers
// the longest wait in milliseconds (the longest the page could answer nothing else).
export const WATCH_STALLS = `
  const watch_stalls = () => {
    let longest = 0;
    let last = performance.now();
    let watching = true;
    const tick = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (watching) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    return () => {
      watching = false;
      return Math.max(longest, performance.now() - last);
    };
  };`;

// Page-side script text defining `watch_frames()`: asks for every frame from then on, noting the
// longest time between two; the function it answers stops asking and answers the longest frame in
// milliseconds (the frame still being waited for counts up to the moment it is stopped).
export const WATCH_FRAMES = `
  const watch_frames = () => {
    let longest = 0;
    let last = performance.now();
    let watching = true;
    const frame = () => {
      const now = performance.now();
      longest = Math.max(longest, now - last);
      last = now;
      if (watching) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    return () => {
      watching = false;
      return Math.max(longest, performance.now() - last);
    };
  };`;

// Page-side script text defining `settled()`: resolves once two frames in a row have gone by
// without a change of the document, and the page has drawn the last of them, so that what a
// bench did before (the typing into a form and what the form shows about it, such as the note
// that its draft is kept) is on the screen before the next step starts. A document that keeps
// changing is taken as it stands after 60 frames.
export const SETTLED = `
  const settled = () => new Promise((resolve) => {
    let changed = true;
    let frames_left = 60;
    const observer = new MutationObserver(() => { changed = true; });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    const check = () => {
      frames_left -= 2;
      if (!changed || frames_left <= 0) {
        observer.disconnect();
        setTimeout(resolve, 0);
        return;
      }
      changed = false;
      requestAnimationFrame(() => requestAnimationFrame(check));
    };
    requestAnimationFrame(check);
  });`;

// Page-side script text defining trace_save(start, is_shown): from then on notes when the
// form's dialog went and when the row showed (`is_shown()` turned true) (and each change of the document until then), every wait of the page longer than 8 ms (work
// between two timers; nested timers wait about 4 ms anyway), every frame, and every call the page
// made to the host (when it was posted and when its answer reached the page, with the command and
// the start of its SQL), all in milliseconds after the start given; the function it answers stops
// noting and answers the notes as lines of text. The calls are seen on the web view's message
// channel, which the bridge looks up on each call: the bridge object itself cannot be wrapped.
export const TRACE_SAVE = `
  const trace_save = (start, is_shown) => {
    const notes = [];
    const at = () => (performance.now() - start).toFixed(1);
    const channel = window.webkit?.messageHandlers?.ostrabel;
    const post = channel?.postMessage;
    const own_post = post !== undefined && Object.prototype.hasOwnProperty.call(channel, 'postMessage');
    if (post) {
      channel.postMessage = function (message) {
        const sent = performance.now();
        let what = '(large call)';
        if (typeof message === 'string') {
          try {
            const { cmd, args } = JSON.parse(message);
            const sql = args?.query ?? args?.statements?.map((s) => s.query.slice(0, 60)).join(' ; ');
            what = cmd + (sql ? ' ' + String(sql).slice(0, 140) : '');
          } catch { what = message.slice(0, 80); }
        }
        const answer = post.call(this, message);
        Promise.resolve(answer).then(
          () => notes.push((sent - start).toFixed(1) + ' .. ' + at() + '  bridge ' + (performance.now() - sent).toFixed(1) + ' ' + what),
          () => undefined,
        );
        return answer;
      };
    }
    let frames = true;
    const frame = () => {
      notes.push(at() + '  frame');
      if (frames) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    let watching = true;
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      if (now - last > 8) notes.push((last - start).toFixed(1) + ' .. ' + (now - start).toFixed(1) + '  page busy ' + (now - last).toFixed(1));
      last = now;
      if (watching) setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
    let gone = false;
    let shown = false;
    // What changed in the document before the row showed, one line per batch of changes.
    const where = (node) => {
      const element = node.nodeType === 1 ? node : node.parentElement;
      if (!element) return '?';
      const name = element.getAttribute('class') || element.getAttribute('role') || '';
      return element.tagName.toLowerCase() + (name ? '.' + name.split(' ')[0] : '');
    };
    const observer = new MutationObserver((changes) => {
      if (!shown) {
        const what = [...new Set(changes.map((c) => c.type[0] + ':' + where(c.target) + (c.attributeName ? '@' + c.attributeName : '')))];
        notes.push(at() + '  changed ' + what.slice(0, 6).join(' ') + (what.length > 6 ? ' …' : ''));
      }
      if (!gone && document.querySelector('[role="dialog"]') === null) { gone = true; notes.push(at() + '  dialog gone'); }
      if (!shown && is_shown()) { shown = true; notes.push(at() + '  row shown'); }
    });
    observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
    return () => {
      watching = false;
      frames = false;
      if (own_post) channel.postMessage = post;
      else if (post) delete channel.postMessage;
      observer.disconnect();
      return notes.sort((a, b) => parseFloat(a) - parseFloat(b)).join('\\n');
    };
  };`;

// Page-side script text defining `press_and_measure(button, is_shown, trace)`: presses the button
// and answers the milliseconds from the press until the dialog has gone and `is_shown()` holds,
// until the page could next run a timer (how long the press itself held it), the longest the page
// could answer nothing else until then, until the next frame after it, and the longest frame from
// the press until that frame; with `trace`, also what the press did (see trace_save).
const PRESS_AND_MEASURE = `
  ${WAIT_UNTIL}
  ${TRACE_SAVE}
  ${WATCH_STALLS}
  ${WATCH_FRAMES}
  const press_and_measure = async (button, is_shown, trace) => {
    const longest_stall = watch_stalls();
    const longest_frame = watch_frames();
    const start = performance.now();
    let held = null;
    setTimeout(() => { held = performance.now() - start; }, 0);
    const traced = trace ? trace_save(start, is_shown) : null;
    button.click();
    await wait_until(() => document.querySelector('[role="dialog"]') === null && is_shown());
    const shown = performance.now() - start;
    const stall = longest_stall();
    await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const frame = performance.now() - start;
    const figures = [shown, held ?? shown, stall, frame, longest_frame()];
    return traced ? [...figures, traced()] : figures;
  };`;

// Saves through the record form: a new record ("new") or an edit of the first row ("edit"), its
// first field set to the text given and the page settled after it (the press does not wait on a
// frame still drawing the typing). Answers the figures of press_and_measure, the row shown once
// the table's first column holds the text.
export const SAVE_ROW = `
  const done = arguments[arguments.length - 1];
  const [kind, text, trace] = arguments;
  ${SETTLED}
  ${PRESS_AND_MEASURE}
  const set_value = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
  const first_cells = () => [...document.querySelectorAll('tr.record-row td:first-child')].map((td) => td.textContent);
  const number_field = '[role="dialog"] input:not([role="combobox"])';
  (async () => {
    if (kind === 'new') document.querySelector('[data-tutorial-id^="new-"]').click();
    else document.querySelector('tr.record-row [data-tutorial-id^="edit-"]').click();
    await wait_until(() => document.querySelector(number_field) !== null);
    const dialog = document.querySelector('[role="dialog"]');
    const input = dialog.querySelector(number_field);
    set_value.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await settled();
    const save = dialog.querySelector('button[type="submit"]');
    done(await press_and_measure(save, () => first_cells().includes(text), trace));
  })();`;

// Pays the first invoice in view that has a balance to record, in full, through its payment
// dialog (opened from the row, the page settled after it). Answers the figures of
// press_and_measure, the row shown once it offers only its payment history (the invoice is paid);
// null when no row in view has a balance.
export const PAY_ROW = `
  const done = arguments[arguments.length - 1];
  const [trace] = arguments;
  ${SETTLED}
  ${PRESS_AND_MEASURE}
  const payment_button = (row) =>
    [...row.querySelectorAll('button')].find((b) => b.textContent === 'Record payment' || b.textContent === 'Record / history');
  (async () => {
    const row = [...document.querySelectorAll('tr.record-row')].find((tr) => payment_button(tr) !== undefined);
    if (!row) { done(null); return; }
    const number = row.querySelector('td').textContent;
    payment_button(row).click();
    await wait_until(() => document.querySelector('[role="dialog"] .payment-form button[type="submit"]') !== null);
    await settled();
    const record = document.querySelector('[role="dialog"] .payment-form button[type="submit"]');
    const paid = () => {
      const shown = [...document.querySelectorAll('tr.record-row')].find((tr) => tr.querySelector('td')?.textContent === number);
      return shown !== undefined && [...shown.querySelectorAll('button')].some((b) => b.textContent === 'Payment history');
    };
    done(await press_and_measure(record, paid, trace));
  })();`;

// Opens a page by its id and waits until it shows its rows and has listed every record (or, for
// the dashboard, until no records page is left). With a tab named, the page's tab of that name
// is chosen first (the expenses page opens on its books spreadsheet; its records are on the
// "Expense records" tab). Opening the page already shown changes nothing.
export const OPEN_PAGE = `
  const done = arguments[arguments.length - 1];
  // The tab is optional: without it, the callback is the last argument, not the tab.
  const [workspace, page, tab] = [...arguments].slice(0, -1);
  ${WAIT_UNTIL}
  (async () => {
    const before = document.querySelector('.records-page');
    const hash = 'page=' + page + '&workspace=' + workspace;
    const own_search = (shown) => shown.querySelector('[data-tutorial-id="search-' + page + '"]') !== null;
    if (window.location.hash.slice(1) === hash && before?.querySelector('tr.record-row') && (!tab || own_search(before))) {
      done(document.querySelector('.records-footer span')?.textContent ?? '');
      return;
    }
    window.location.hash = hash;
    if (tab) {
      const find_tab = () => [...document.querySelectorAll('[role="tab"]')].find((t) => t.textContent === tab);
      await wait_until(() => find_tab() !== undefined);
      if (find_tab().getAttribute('aria-selected') !== 'true') find_tab().click();
    }
    if (page === 'dashboard') await wait_until(() => document.querySelector('.records-page') === null);
    else
      await wait_until(() => {
        const shown = document.querySelector('.records-page');
        const footer = shown?.querySelector('.records-footer span')?.textContent ?? '';
        // The page's own list: a new one, or the one kept in place whose search is this page's.
        const own = shown !== null && (shown !== before || own_search(shown));
        return own && (!tab || own_search(shown)) && shown.querySelector('tr.record-row') !== null && !footer.includes('listing');
      });
    done(document.querySelector('.records-footer span')?.textContent ?? '');
  })();`;

// Opens a page by its id and takes apart the task that first draws it. Answers, in
// milliseconds from the address change: when the address change reached the page, the script
// until the first change of the document (React's render and commit), the style and layout of
// that change (forced at once), the rest of that task (effects, further renders), the paint of
// the next frame (from its animation callback until a timer queued there runs), the longest
// the page could answer nothing else until then and the number of elements added.
export const OPEN_BREAKDOWN = `
  const done = arguments[arguments.length - 1];
  const [workspace, page] = arguments;
  ${WATCH_STALLS}
  const stalls = watch_stalls();
  const elements = document.getElementsByTagName('*').length;
  let hash = null;
  window.addEventListener('hashchange', () => { hash = performance.now(); }, { once: true, capture: true });
  const start = performance.now();
  const observer = new MutationObserver(() => {
    observer.disconnect();
    const committed = performance.now();
    document.body.getBoundingClientRect();
    const laid_out = performance.now();
    setTimeout(() => {
      const task_end = performance.now();
      requestAnimationFrame(() => {
        const frame = performance.now();
        setTimeout(() => {
          const painted = performance.now();
          const from = hash ?? start;
          done([
            from - start,
            committed - from,
            laid_out - committed,
            task_end - laid_out,
            painted - frame,
            stalls(),
            document.getElementsByTagName('*').length - elements,
          ]);
        }, 0);
      });
    }, 0);
  });
  observer.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true });
  window.location.hash = 'page=' + page + '&workspace=' + workspace;`;
