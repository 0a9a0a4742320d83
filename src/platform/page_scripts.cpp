/*
 * Builds the JavaScript texts the host adds to its pages, and the text that delivers a host event
 * to a page. The bridge script defines window.__OSTRABEL_HOST__, which sends calls as JSON over
 * the `ostrabel` WebKit message handler, or hands large ones to window.__OSTRABEL_SHARED__, and
 * reads the replies that come back. The link opener script looks the host object up at click time
 * and calls it. event_dispatch_script calls the bridge's hidden __emit, which reaches the handlers
 * registered with listen.
 */
#include "platform/page_scripts.h"

#include <nlohmann/json.hpp>

namespace ostrabel {

// A call goes out as the JSON text of {cmd, args}, with args {} when none are given. invoke
// resolves with reply.value, or with the rows rebuilt by rowsOf when the reply carries a table. It
// rejects with reply.error as the host sent it, or with the message text of a failure in sending
// or reading the reply.
std::string_view bridge_script() {
  // jsonPieces writes only arrays and plain objects itself and leaves every other value to
  // JSON.stringify. `open` holds the lists and objects still being written, so meeting one of them
  // again re-runs JSON.stringify to raise the page's own cycle error. A long text is cut every
  // TEXT_SLICE characters, one fewer when the last character would be a lead surrogate, so no pair
  // is split: a 70000-character text whose 65536th character is a lead surrogate yields a quote,
  // 65535 characters, the other 4465 and a closing quote.
  static constexpr std::string_view kScript = R"JS((() => {
  if (window.__OSTRABEL_HOST__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ostrabel;
  if (!channel) return;
  const listeners = new Map();
  let nextId = 1;
  let nextCall = 1;
  const messageOf = (e) => (e && typeof e.message === 'string' ? e.message : String(e));

  // A text that is already the JSON of one value (host.jsonText), written into a call as it
  // stands: neither escaped as a text nor parsed and written anew. It may be an argument, a
  // member of an object argument or an item of a list; anywhere else (inside an object that
  // is itself an item of a list) the call is refused instead of sending something else.
  // The text may also come as its UTF-8 bytes (an ArrayBuffer, such as a file read as bytes),
  // which are handed to the host as they are, never made a text of the page.
  class JsonText {
    constructor(text) {
      this.text = text instanceof ArrayBuffer ? text : String(text);
      Object.freeze(this);
    }
    toJSON() {
      throw new TypeError('A JSON text can only be an argument, a member of one or an item of a list.');
    }
  }
  const holdsJsonText = (list) => list.some((item) => item instanceof JsonText);

  // The JSON text of a call is written piece by piece, as JSON.stringify would write it whole:
  // lists longer than LIST_SLICE and texts longer than TEXT_SLICE a slice at a time, so that the
  // page can pause between slices. A small call is written at once, in one turn of the page.
  const LIST_SLICE = 500;
  const TEXT_SLICE = 65536;
  const isLong = (v) => (Array.isArray(v) && v.length > LIST_SLICE) || (typeof v === 'string' && v.length > TEXT_SLICE);
  const isPlainObject = (v) => {
    if (v === null || typeof v !== 'object' || Array.isArray(v) || typeof v.toJSON === 'function') return false;
    const proto = Object.getPrototypeOf(v);
    return proto === Object.prototype || proto === null;
  };
  function* jsonPieces(value, open) {
    if (value instanceof JsonText) {
      yield value.text;
      return;
    }
    if (typeof value === 'string' && value.length > TEXT_SLICE) {
      yield '"';
      for (let at = 0; at < value.length; ) {
        let end = Math.min(at + TEXT_SLICE, value.length);
        const code = value.charCodeAt(end - 1);
        if (end < value.length && code >= 0xd800 && code <= 0xdbff) end -= 1;
        yield JSON.stringify(value.slice(at, end)).slice(1, -1);
        at = end;
      }
      yield '"';
      return;
    }
    if (!Array.isArray(value) && !isPlainObject(value)) {
      yield JSON.stringify(value);
      return;
    }
    if (open.has(value)) JSON.stringify(value);  // a cycle: throws the page's own error
    open.add(value);
    if (Array.isArray(value) && value.length <= LIST_SLICE && !holdsJsonText(value)) {
      yield JSON.stringify(value);
    } else if (Array.isArray(value)) {
      yield '[';
      for (let at = 0; at < value.length; at += LIST_SLICE) {
        const slice = value.slice(at, at + LIST_SLICE);
        if (slice.some((item) => open.has(item))) JSON.stringify(value);
        if (!holdsJsonText(slice)) {
          yield (at ? ',' : '') + JSON.stringify(slice).slice(1, -1);
          continue;
        }
        for (let i = 0; i < slice.length; i += 1) {
          if (at + i) yield ',';
          yield* jsonPieces(slice[i], open);
        }
      }
      yield ']';
    } else {
      let first = true;
      yield '{';
      for (const key of Object.keys(value)) {
        const item = value[key];
        const head = (first ? '' : ',') + JSON.stringify(key) + ':';
        if (isLong(item) || isPlainObject(item) || item instanceof JsonText || (Array.isArray(item) && holdsJsonText(item))) {
          yield head;
          yield* jsonPieces(item, open);
        } else {
          const text = JSON.stringify(item);
          if (text === undefined) continue;  // as JSON.stringify leaves such a member out
          yield head + text;
        }
        first = false;
      }
      yield '}';
    }
    open.delete(value);
  }

  // Large texts go through the bridge's side in the web process (`__OSTRABEL_SHARED__`, defined
  // before any script of the page runs): a call whose text is longer than PART characters, or
  // that holds text given as bytes, is handed to it in its pieces (never joined into one text
  // here), and it hands the host the text in a memory file; a long reply is left
  // with it by the host, and taken once, already parsed. Once a call's text has grown past
  // PART, writing it pauses for the page whenever it has kept it busy for BUSY_MS: the
  // arguments of a large call are read over several turns of the page and must not change
  // until the call has answered. A smaller call is written at once and goes out whole, as
  // one message.
  const shared = window.__OSTRABEL_SHARED__;
  const PART = 262144;
  const BUSY_MS = 8;
  const pause = () => new Promise((resolve) => setTimeout(resolve, 0));
  const unreadable = () => new Error('The answer of the desktop host could not be read.');
  const send = async (call) => {
    const pieces = jsonPieces(call, new Set());
    const written = [];
    let length = 0;
    let bytes = false;
    let busySince = performance.now();
    for (;;) {
      const next = pieces.next();
      if (next.done) break;
      written.push(next.value);
      if (typeof next.value === 'string') {
        length += next.value.length;
      } else {
        length += next.value.byteLength;
        bytes = true;
      }
      if (length > PART && performance.now() - busySince > BUSY_MS) {
        await pause();
        busySince = performance.now();
      }
    }
    if (length <= PART && !bytes) return channel.postMessage(written.join(''));
    return new Promise((resolve, reject) => {
      const done = (reply, failure) => (failure === undefined ? resolve(reply) : reject(new Error(failure)));
      if (!shared || !shared.post(written, done)) reject(unreadable());
    });
  };

  // A reply is the JSON text of {ok, value} or {ok, error}; a long one comes as "#reply <id>"
  // and is taken, parsed, from the web process. A large call's reply comes parsed.
  const receive = (reply) => {
    if (typeof reply !== 'string') return reply;
    if (!reply.startsWith('#reply ')) return JSON.parse(reply);
    const value = shared ? shared.take(reply.slice(7)) : undefined;
    if (value === undefined) throw unreadable();
    return value;
  };

  // A list of rows the host wrote as its columns ({names, columns}): one object per row, its
  // members in column order. A name met twice keeps its first place and its last value, as
  // JSON.parse treats a repeated member; `__proto__` is a member like any other.
  const rowsOf = ({ names, columns }) => {
    const count = columns.length ? columns[0].length : 0;
    const plain = !names.includes('__proto__');
    const rows = [];
    for (let r = 0; r < count; r += 1) {
      const row = {};
      for (let c = 0; c < names.length; c += 1) {
        if (plain || names[c] !== '__proto__') row[names[c]] = columns[c][r];
        else Object.defineProperty(row, '__proto__', { value: columns[c][r], enumerable: true, writable: true, configurable: true });
      }
      rows.push(row);
    }
    return rows;
  };

  const host = {
    jsonText(text) {
      return new JsonText(text);
    },
    invoke(cmd, args) {
      return send({ cmd: String(cmd), args: args === undefined ? {} : args }).then(receive).then(
        (reply) => {
          if (reply.ok) return reply.table ? rowsOf(reply.table) : reply.value;
          throw reply.error;
        },
        (e) => { throw messageOf(e); });
    },
    listen(event, handler) {
      const id = nextId++;
      if (!listeners.has(event)) listeners.set(event, new Map());
      listeners.get(event).set(id, handler);
      return id;
    },
    unlisten(event, id) {
      const handlers = listeners.get(event);
      if (handlers) handlers.delete(id);
    },
  };
  Object.defineProperty(host, '__emit', {
    value(event, payload) {
      const handlers = listeners.get(event);
      if (!handlers) return;
      for (const handler of [...handlers.values()]) {
        try { handler(payload); } catch (e) { setTimeout(() => { throw e; }); }
      }
    },
  });
  Object.freeze(host);
  Object.defineProperty(window, '__OSTRABEL_HOST__', { value: host, enumerable: false });
})();
)JS";
  // The returned view points into static storage and stays valid for the whole run. In the script,
  // __emit runs over a copy of the event's handlers, so a handler that calls unlisten does not
  // disturb the loop. A handler's exception is thrown again from a timer, so the remaining
  // handlers still run.
  return kScript;
}

// Sends a link the page would open in a new window to the host's opener.open_url command instead.
// This covers a plain left click on a link with target _blank, or a left click with Ctrl or Shift
// held. Clicks with Meta or Alt, other buttons and clicks the page has already handled are left
// alone. composedPath also finds links inside shadow trees. Only http, https, mailto and tel
// addresses are taken, and a failed call is ignored.
std::string_view link_opener_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  window.addEventListener('click', (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const anchor = e.composedPath().find((el) => el instanceof Element && el.localName === 'a');
    if (!anchor || !anchor.href) return;
    if (anchor.target !== '_blank' && !e.ctrlKey && !e.shiftKey) return;
    let url;
    try { url = new URL(anchor.href); } catch { return; }
    if (!['http:', 'https:', 'mailto:', 'tel:'].includes(url.protocol)) return;
    e.preventDefault();
    const host = window.__OSTRABEL_HOST__;
    if (host) host.invoke('opener.open_url', { url: url.href }).catch(() => {});
  });
})();
)JS";
  return kScript;
}

// Adds the class plain-effects to the page's root element. It is not one of the scripts in
// injected_page_scripts.
std::string_view plain_effects_script() {
  // At document start the root element may not be there yet: then it is marked as soon as the
  // parser has made it, before the page's own scripts run.
  static constexpr std::string_view kScript = R"JS((() => {
  const mark = () => document.documentElement.classList.add('plain-effects');
  if (document.documentElement) { mark(); return; }
  new MutationObserver((_, observer) => {
    if (!document.documentElement) return;
    observer.disconnect();
    mark();
  }).observe(document, { childList: true });
})();)JS";
  return kScript;
}

// The bridge comes first, then the link opener.
std::vector<std::string_view> injected_page_scripts() { return {bridge_script(), link_opener_script()}; }

// The event name is written as a JSON string literal, so quotes in it stay inside the text; it
// must be valid UTF-8, or nlohmann's dump throws. payload_json goes in as it stands and must
// already be one JSON value. Event "ready" with payload {"a":1} gives a call of __emit("ready",
// {"a":1}). The leading test makes the script do nothing on a page without the bridge.
std::string event_dispatch_script(std::string_view event, std::string_view payload_json) {
  return "window.__OSTRABEL_HOST__ && window.__OSTRABEL_HOST__.__emit(" + nlohmann::json(std::string(event)).dump() +
         ", " + std::string(payload_json) + ");";
}

}  // namespace ostrabel
