#pragma once
#include <filesystem>

namespace ostrabel {

// The one folder that holds the page's database, the host commands' database and the
// host's files: $OSTRABEL_DATA_DIR, else $XDG_DATA_HOME/com.ostrabel.desktop,
// else ~/.local/share/com.ostrabel.desktop. Not created here.
std::filesystem::path app_data_dir();

// The user's home folder ($HOME, else the password database).
std::filesystem::path home_dir();

}  // namespace ostrabel
