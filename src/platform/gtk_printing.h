#pragma once
// Printing a page (the page's window.print()). People get WebKit's own print dialog. A view
// driven by automation does not print at all when its page asks, so there the page's
// window.print() is routed to the host, which prints the page without any dialog to a PDF file
// in the download folder (GTK's file printer), so that tests read what a print shows; the window
// then hears `desktop-download-finished` for it, as for a download.
#include <webkit2/webkit2.h>

#include <functional>
#include <nlohmann/json.hpp>

namespace ostrabel {

// The name (before "(2)"… is added for a taken one) of a print saved to the download folder.
inline constexpr const char* kPrintFileName = "ostrabel-print.pdf";

// Makes the page of `view` print to a PDF file as above when it calls window.print(); `report`
// receives each print's outcome as the payload of `desktop-download-finished`. Call before the
// view loads its page. Only for a view driven by automation.
void print_to_file_on_request(WebKitWebView* view, std::function<void(const nlohmann::json&)> report);

}  // namespace ostrabel
