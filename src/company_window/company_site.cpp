/*
 * Parses absolute addresses into a scheme, a user-info flag, a host, a port and the rest, and uses
 * them to decide where a company window may go. Each rule passes both the site's origin and the
 * candidate address through https_address, which keeps only https addresses with a host and no
 * user name. It then compares hosts and ports as plain text. Payment hosts are tested before the
 * site itself, so a payment host equal to the site's host opens outside rather than loading. The
 * site comes from the build settings, and the environment can override it only when the program
 * runs for automation.
 */
#include "company_window/company_site.h"

#include <algorithm>
#include <cctype>

#include "config/build_config.h"

namespace ostrabel {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// A scheme must start with a letter, followed only by letters, digits, '+', '-' or '.'. So "1http"
// and the empty text both fail.
bool is_scheme(std::string_view s) {
  if (s.empty() || !std::isalpha(static_cast<unsigned char>(s.front()))) return false;
  return std::all_of(s.begin(), s.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// The empty text counts as all digits, which is how an address without a port passes the port
// check in parse_web_address.
bool all_digits(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
}

// A plain https address: no user name or password.
std::optional<WebAddress> https_address(std::string_view url) {
  std::optional<WebAddress> address = parse_web_address(url);
  if (!address || address->scheme != "https" || address->has_userinfo || address->host.empty()) return std::nullopt;
  return address;
}

}  // namespace

CompanySite built_company_site() {
  CompanySite site;
  site.origin = std::string(config::kPublicSiteOrigin);
  for (std::string_view host : config::kPaymentPageHosts) site.payment_hosts.emplace_back(host);
  return site;
}

CompanySite company_site_for_run(const CompanySite& built, bool automation, const EnvLookup& env) {
  CompanySite site = built;
  // Without automation the environment is ignored entirely. Otherwise each variable that is set
  // replaces only its own field.
  if (!automation) return site;
  if (auto origin = env("OSTRABEL_COMPANY_SITE_ORIGIN")) site.origin = *origin;
  if (auto certificate = env("OSTRABEL_COMPANY_SITE_CERT_FILE")) site.certificate_file = *certificate;
  if (auto decisions = env("OSTRABEL_COMPANY_WINDOW_DECISIONS")) site.decisions_file = *decisions;
  return site;
}

std::optional<WebAddress> parse_web_address(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos || !is_scheme(url.substr(0, colon))) return std::nullopt;
  WebAddress address;
  address.scheme = lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  // Without "//" only the scheme is set; the host and rest stay empty, and https_address then
  // rejects the address.
  if (rest.substr(0, 2) != "//") return address;  // no authority (mailto:, about:, data:)
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, std::min(rest.find_first_of("/?#\\"), rest.size()));
  address.rest = std::string(rest.substr(authority.size()));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    address.has_userinfo = true;
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  std::string_view port;
  // A bracketed host keeps its brackets, and anything after ']' must be ':' followed by the port.
  if (authority.starts_with('[')) {
    std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
  } else if (std::size_t port_colon = authority.rfind(':'); port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    port = authority.substr(port_colon + 1);
  }
  // A port such as "abc" makes the whole address invalid.
  if (!all_digits(port)) return std::nullopt;
  address.host = lower(host);
  address.port = std::string(port);
  return address;
}

std::string company_site_host(const CompanySite& site) {
  std::optional<WebAddress> origin = https_address(site.origin);
  return origin ? origin->host : std::string();
}

bool is_payment_url(const CompanySite& site, std::string_view url) {
  std::optional<WebAddress> address = https_address(url);
  // Any written port, even ":443", disqualifies a payment address.
  if (!address || !address->port.empty()) return false;
  return std::find(site.payment_hosts.begin(), site.payment_hosts.end(), address->host) != site.payment_hosts.end();
}

bool is_company_site_url(const CompanySite& site, std::string_view url) {
  std::optional<WebAddress> origin = https_address(site.origin);
  std::optional<WebAddress> address = https_address(url);
  return origin && address && address->host == origin->host && address->port == origin->port;
}

CompanyNavigation company_window_navigation(const CompanySite& site, std::string_view url) {
  if (is_payment_url(site, url)) return CompanyNavigation::open_outside;
  return is_company_site_url(site, url) ? CompanyNavigation::load : CompanyNavigation::refuse;
}

// A new-window request never loads in place. Even the site's own pages go to the system browser.
CompanyNavigation company_window_new_window(const CompanySite& site, std::string_view url) {
  return is_payment_url(site, url) || is_company_site_url(site, url) ? CompanyNavigation::open_outside
                                                                     : CompanyNavigation::refuse;
}

std::optional<std::string> company_sign_in_address(const CompanySite& site, bool recovery) {
  std::optional<WebAddress> origin = https_address(site.origin);
  if (!origin || (!origin->rest.empty() && origin->rest != "/")) return std::nullopt;
  std::string base = site.origin.substr(0, site.origin.size() - origin->rest.size());
  return base + (recovery ? "/?view=signin&account=forgot" : "/?view=signin");
}

}  // namespace ostrabel
