#pragma once
// Build configuration: the values that differ between a development build and a release.
// One value each, shared by every part of the host that names them. Development values.
#include <array>
#include <string_view>

namespace ostrabel::config {

// The hosted backend (web mode only; the desktop page may load images from and connect to it).
inline constexpr std::string_view kHostedBackendOrigin = "https://ostrabel-dev.supabase.co";
// The public web site; the update manifest is served from it.
inline constexpr std::string_view kPublicSiteOrigin = "https://dev.ostrabel.app";
// Hosts of the payment provider's pages that the main window may open in the system browser.
inline constexpr std::array<std::string_view, 3> kPaymentProviderHosts{"checkout.stripe.com", "billing.stripe.com",
                                                                       "invoice.stripe.com"};
// Hosts of the payment provider's hosted pages (checkout, billing portal, invoices, payment links)
// that a company sign-in window hands to the system browser instead of showing them.
inline constexpr std::array<std::string_view, 4> kPaymentPageHosts{"checkout.stripe.com", "billing.stripe.com",
                                                                   "invoice.stripe.com", "buy.stripe.com"};
// Address prefixes of the map service's directions and place searches, opened in the system browser.
inline constexpr std::array<std::string_view, 2> kMapServicePrefixes{"https://www.google.com/maps/dir/",
                                                                     "https://www.google.com/maps/search/"};
// Minisign public key (Ed25519) that verifies update packages: base64 of the two-line key file.
// Development key; release builds set their own.
inline constexpr std::string_view kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzI4NjJBRDlDNkE0MUIxMQpSV1FSRzZURzJTcUd3dGtld0gxSnVzL2w5eFdzZz"
    "NFMFBuWjVDZ1ZmZ082ZEZvRFNJeVpYOEZvRAo=";

}  // namespace ostrabel::config
