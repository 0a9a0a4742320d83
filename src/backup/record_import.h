#pragma once
// The all-or-nothing insert of a batch of module records (spreadsheet and CSV imports).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/host_context.h"
#include "core/result.h"

namespace ostrabel {

// Checks the batch before anything is opened; answers the first failure's sentence, or nothing.
std::optional<std::string> validate_record_import(const std::string& workspace_id, const nlohmann::json& records);

// Validates, then inserts every record in one transaction: all of them or none. An empty batch
// touches nothing.
Result<> insert_record_batch(const HostContext& host, const std::string& workspace_id, const nlohmann::json& records);

}  // namespace ostrabel
