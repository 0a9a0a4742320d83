#pragma once
// Backup files a person keeps (a manual export, the copy saved before a restore or before a
// business is deleted): a snapshot of the whole database written by the host straight into a
// new file of the download folder, as its rows are read. The text is the one the page's
// downloads wrote: the bundle's JSON indented by two spaces.
#include <filesystem>
#include <string_view>

#include "core/host_context.h"
#include "core/result.h"

namespace ostrabel {

// Writes the snapshot into a new file of `host.download_dir` under the safe form of `file_name`
// (or "<stem> (2)<ext>"… when taken, as downloads are named) and flushes it to the disk: its
// path once it is complete there. On failure the sentence (the snapshot's, or what kept the
// file from being made, written or flushed), and no file is left behind.
Result<std::filesystem::path> save_backup_file(const HostContext& host, std::string_view file_name);

}  // namespace ostrabel
