#pragma once
// The file chooser's answer in end-to-end tests, which cannot click the system's dialog. Only
// when the program runs for automation (`--automation`) does it read OSTRABEL_TEST_FILE_CHOICE:
// the path of a file whose text is the path the chooser answers at each choice (nothing, and the
// choice counts as cancelled, when that file is missing or empty). Without the flag the setting
// is ignored and the user's own dialog always shows.
#include <filesystem>
#include <optional>

#include "platform/paths.h"

namespace ostrabel {

// The file that holds the tests' answers; nothing outside automation or when the setting is unset.
std::optional<std::filesystem::path> test_file_choice_setting(bool automation, const EnvLookup& env);

// The answer the file holds now: its text without a trailing line end, when that is an absolute
// path; nothing otherwise.
std::optional<std::filesystem::path> read_test_file_choice(const std::filesystem::path& answers);

}  // namespace ostrabel
