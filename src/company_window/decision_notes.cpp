/*
 * Turns a company window's decision and the address it concerned into one note line, and appends
 * that line to the file a test names.
 */
#include "company_window/decision_notes.h"

#include <fstream>
#include <optional>

namespace ostrabel {

namespace {

// Refuse, and any value outside the three cases, is written as "refuse".
const char* decision_word(CompanyNavigation decision) {
  switch (decision) {
    case CompanyNavigation::load:
      return "load";
    case CompanyNavigation::open_outside:
      return "outside";
    case CompanyNavigation::refuse:
      break;
  }
  return "refuse";
}

std::string noted_address(std::string_view url) {
  std::optional<WebAddress> address = parse_web_address(url);
  if (!address) return "(not an address)";
  // An address without an authority, such as "mailto:x@y", is noted as "mailto:".
  if (address->host.empty() && address->rest.empty()) return address->scheme + ":";
  std::string noted = address->scheme + "://" + address->host;
  if (!address->port.empty()) noted += ":" + address->port;
  return noted + address->rest.substr(0, address->rest.find_first_of("?#"));
}

}  // namespace

std::string company_decision_note(CompanyNavigation decision, std::string_view url) {
  return std::string(decision_word(decision)) + " " + noted_address(url);
}

void note_company_decision(const std::filesystem::path& file, CompanyNavigation decision, std::string_view url) {
  if (file.empty()) return;
  const std::string line = company_decision_note(decision, url) + "\n";
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out.write(line.data(), static_cast<std::streamsize>(line.size()));
}

}  // namespace ostrabel
