// The company sign-in window's host command: `open_company_sign_in` opens the public web site's
// sign-in page in a window of its own (or shows the one already open), which stays on the site.
#include <mutex>

#include "company_window/company_site.h"
#include "company_window/decision_notes.h"
#include "core/args.h"
#include "core/command_registry.h"
#include "core/window_host.h"

namespace ostrabel {

namespace {

constexpr const char* kWindowTitle = "Ostrabel — Company profiles";
constexpr int kWidth = 1440, kHeight = 900, kMinWidth = 900, kMinHeight = 650;

// Calls take turns, so that two calls for one label open one window.
std::mutex g_opening;

WindowRequest company_window_request(const std::string& label, const std::string& address, const CompanySite& site,
                                     WindowHost* windows) {
  WindowRequest request;
  request.label = label;
  request.url = address;
  request.title = kWindowTitle;
  request.width = kWidth;
  request.height = kHeight;
  request.min_width = kMinWidth;
  request.min_height = kMinHeight;
  // Each handler keeps its own copy of the site; the opener's failures are dropped.
  request.allow_navigation = [site, windows](const std::string& url) {
    CompanyNavigation decision = company_window_navigation(site, url);
    if (decision == CompanyNavigation::open_outside) (void)windows->open_with_system(url);
    note_company_decision(site.decisions_file, decision, url);
    return decision == CompanyNavigation::load;
  };
  request.new_window_requested = [site, windows](const std::string& url) {
    CompanyNavigation decision = company_window_new_window(site, url);
    if (decision == CompanyNavigation::open_outside) (void)windows->open_with_system(url);
    note_company_decision(site.decisions_file, decision, url);
  };
  return request;
}

CommandResult open_company_sign_in(const nlohmann::json& args, const HostContext& host) {
  const bool recovery = ArgReader("open_company_sign_in", args).boolean("recovery");
  if (host.window_label != "main")
    return CommandResult::failure("Open company sign-in from the Ostrabel start screen.");
  const std::string label = recovery ? "company-recovery" : "company";
  const char* cannot_open = "Could not open company sign-in. Check your internet connection.";
  if (!host.windows || !host.company_site) return CommandResult::failure(cannot_open);
  std::lock_guard lock(g_opening);
  switch (host.windows->present(label)) {
    case WindowHost::Presented::shown:
      return CommandResult::success();
    case WindowHost::Presented::show_failed:
      return CommandResult::failure("Could not show company sign-in");
    case WindowHost::Presented::focus_failed:
      return CommandResult::failure("Could not focus company sign-in");
    case WindowHost::Presented::missing:
      break;
  }
  std::optional<std::string> address = company_sign_in_address(*host.company_site, recovery);
  if (!address) return CommandResult::failure("Invalid company URL");
  std::string error;
  if (!host.windows->open(company_window_request(label, *address, *host.company_site, host.windows), error))
    return CommandResult::failure(cannot_open);
  return CommandResult::success();
}

const CommandRegistration kCommands{{
    {"open_company_sign_in", RunMode::spawned, open_company_sign_in},
}};

}  // namespace

}  // namespace ostrabel
