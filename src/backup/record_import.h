#pragma once
// The all-or-nothing insert of a batch of module records (spreadsheet and CSV imports).
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/host_context.h"

namespace ostrabel {

// Checks the batch before anything is opened; answers the first failure's sentence, or nothing.
std::optional<std::string> validate_record_import(const std::string& workspace_id, const nlohmann::json& records);

// Validates, then inserts every record in one transaction: all of them or none.
// Answers the failure's sentence, or nothing on success. An empty batch touches nothing.
std::optional<std::string> insert_record_batch(const HostContext& host, const std::string& workspace_id,
                                               const nlohmann::json& records);

}  // namespace ostrabel
