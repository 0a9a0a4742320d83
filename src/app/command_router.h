#pragma once
// Every command call of a page passes here: the permission check on the calling window's label
// and the page's origin first, then the host commands, the SQL service and the opener.
#include <functional>
#include <string>

#include "app/app_context.h"
#include "app/dispatcher.h"
#include "core/command_call.h"
#include "platform/sql_service.h"

namespace ostrabel {

// True when a window's page may hear host events: those that may listen for them (the main
// window on the application's own pages). Other windows get no event, as they get no command.
bool receives_host_events(const AppContext& context, std::string_view window_label, std::string_view page_origin);

// Opens an address with the system's default program; empty on success, else the reason.
using SystemOpener = std::function<std::string(const std::string& url)>;

class CommandRouter {
 public:
  CommandRouter(const AppContext& context, Dispatcher& dispatcher, SqlService& sql, SystemOpener opener)
      : context_(context), dispatcher_(dispatcher), sql_(sql), opener_(std::move(opener)) {}

  // Answers the call exactly once through its reply channel (now or later, possibly on another
  // thread). `page_origin` is the origin of the page that made the call.
  void handle(CommandCall&& call, const std::string& page_origin);

 private:
  void open_url(CommandCall& call);

  const AppContext& context_;
  Dispatcher& dispatcher_;
  SqlService& sql_;
  SystemOpener opener_;
};

}  // namespace ostrabel
