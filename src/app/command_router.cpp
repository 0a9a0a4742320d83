/*
 * Routes each page command call through one chain: the permission check on window label and page
 * origin, then the host-command dispatcher, then the SQL service, then the URL opener, and a
 * not-found failure when none of them claims the name. Only the first step that accepts a call
 * answers it.
 */
#include "app/command_router.h"

#include "core/args.h"
#include "core/permissions.h"

namespace ostrabel {

bool receives_host_events(const AppContext& context, std::string_view window_label, std::string_view page_origin) {
  return context.permissions.allows("event.listen", window_label, page_origin);
}

void CommandRouter::handle(CommandCall&& call, const std::string& page_origin) {
  if (!context_.permissions.allows(call.name, call.window_label, page_origin))
    return call.reply(CommandResult::failure(not_allowed_message(call.name)));
  // Host command names are tried before SQL names; a false return leaves the call untouched, so it
  // can still go on to the next step.
  if (dispatcher_.dispatch_invoke(call)) return;
  if (sql_.handle(call.name, call.args, call.reply)) return;
  if (call.name == "opener.open_url") return open_url(call);
  call.reply(CommandResult::failure(not_found_message(call.name)));
}

void CommandRouter::open_url(CommandCall& call) {
  std::string url;
  try {
    url = ArgReader(call.name, call.args).text("url");
  } catch (const ArgError& e) {
    return call.reply(CommandResult::failure(e.what()));
  }
  // The decoded URL passes the opener scope check before any program is started, so a refused URL
  // never reaches opener_.
  if (!opener_scope_allows(context_, url)) return call.reply(CommandResult::failure(opener_refusal(url)));
  std::string failure = opener_ ? opener_(url) : "No program is available to open " + url;
  call.reply(failure.empty() ? CommandResult::success(nullptr) : CommandResult::failure(failure));
}

}  // namespace ostrabel
