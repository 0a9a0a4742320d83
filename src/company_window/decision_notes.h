#pragma once
// Tests only: a company window's word on what it did with each address it was asked about. A
// refused address leaves the window as it was, which a test cannot tell apart from a click whose
// navigation has not been asked about yet; the note is the window saying it was asked and what it
// answered. The file is named by a test setting (CompanySite::decisions_file); without one
// nothing is written.
//
// One line per decision: "<load|outside|refuse> <address>". The address is written without a user
// name, password, query or fragment, so that nothing secret an address may carry is written down;
// an address without a host is written as its scheme alone ("mailto:").
#include <filesystem>
#include <string>
#include <string_view>

#include "company_window/company_site.h"

namespace ostrabel {

std::string company_decision_note(CompanyNavigation decision, std::string_view url);

// Appends the note to `file` as one line; does nothing when `file` is empty. A note that cannot
// be written is dropped: the window's decision stands either way.
void note_company_decision(const std::filesystem::path& file, CompanyNavigation decision, std::string_view url);

}  // namespace ostrabel
