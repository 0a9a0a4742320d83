#include "platform/page_scripts.h"

#include <nlohmann/json.hpp>

namespace ostrabel {

std::string_view bridge_script() {
  static constexpr std::string_view kScript = R"JS((() => {
  if (window.__OSTRABEL_HOST__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ostrabel;
  if (!channel) return;
  const listeners = new Map();
  let nextId = 1;
  const messageOf = (e) => (e && typeof e.message === 'string' ? e.message : String(e));
  const host = {
    invoke(cmd, args) {
      let message;
      try {
        message = JSON.stringify({ cmd: String(cmd), args: args === undefined ? {} : args });
      } catch (e) {
        return Promise.reject(messageOf(e));
      }
      return channel.postMessage(message).then(
        (text) => {
          const reply = JSON.parse(text);
          if (reply.ok) return reply.value;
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
  return kScript;
}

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

std::vector<std::string_view> injected_page_scripts() { return {bridge_script(), link_opener_script()}; }

std::string event_dispatch_script(std::string_view event, std::string_view payload_json) {
  return "window.__OSTRABEL_HOST__ && window.__OSTRABEL_HOST__.__emit(" + nlohmann::json(std::string(event)).dump() +
         ", " + std::string(payload_json) + ");";
}

}  // namespace ostrabel
