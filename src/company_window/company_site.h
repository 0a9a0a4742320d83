#pragma once
// The public web site as the company sign-in windows see it. A company window shows the site's
// sign-in page and stays on the site: what it may load, what goes to the system browser (the
// payment provider's pages), and what is refused.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paths.h"

namespace ostrabel {

struct CompanySite {
  std::string origin;                      // "https://<host>" (a port only where the site has one)
  std::vector<std::string> payment_hosts;  // hosts of the payment provider's pages, exactly
  std::string certificate_file;            // tests only: the loopback site's certificate, trusted for its host
  std::string decisions_file;              // tests only: where the windows note each decision (decision_notes.h)
};

// The site of this build: the public web site and the payment provider's page hosts.
CompanySite built_company_site();

// The built site, with the test settings of the environment applied when the program runs for
// automation: OSTRABEL_COMPANY_SITE_ORIGIN (a loopback stand-in of the site),
// OSTRABEL_COMPANY_SITE_CERT_FILE (its certificate, trusted for its host only) and
// OSTRABEL_COMPANY_WINDOW_DECISIONS (the file the windows note their decisions in).
CompanySite company_site_for_run(const CompanySite& built, bool automation, const EnvLookup& env);

// The parts of an absolute address that the rules below look at; nothing for anything else.
struct WebAddress {
  std::string scheme;  // lower case
  bool has_userinfo = false;
  std::string host;  // lower case
  std::string port;  // as written; empty when none was written
  std::string rest;  // the path, query and fragment as written
};
std::optional<WebAddress> parse_web_address(std::string_view url);

// The host of the site's origin; empty when the origin is not an https origin.
std::string company_site_host(const CompanySite& site);

// True only for https, no user name or password, no port written, and a host that is exactly
// one of the payment page hosts.
bool is_payment_url(const CompanySite& site, std::string_view url);

// True only for https, no user name or password, the port the site's origin has (none in a
// release) and exactly the site's host (no sub-domain, no other host).
bool is_company_site_url(const CompanySite& site, std::string_view url);

enum class CompanyNavigation {
  load,          // the window goes there
  open_outside,  // the system's browser opens it; the window stays where it is
  refuse,        // nothing happens
};

// Before each navigation of a company window: a payment page opens outside, the site loads, and
// everything else is refused.
CompanyNavigation company_window_navigation(const CompanySite& site, std::string_view url);

// When the page asks for a new window, which is never opened: a payment page or a page of the
// site opens outside, anything else is refused.
CompanyNavigation company_window_new_window(const CompanySite& site, std::string_view url);

// The sign-in page of the site ("/?view=signin", with "&account=forgot" for recovery); nothing
// when the site's origin is not an https origin (a path, query or fragment included).
std::optional<std::string> company_sign_in_address(const CompanySite& site, bool recovery);

}  // namespace ostrabel
