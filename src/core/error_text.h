#pragma once

#include <string>
#include <system_error>

namespace ostrabel {

// The system's sentence for an errno value, as the host's messages quote it.
inline std::string error_text(int error) { return std::generic_category().message(error); }

}  // namespace ostrabel
