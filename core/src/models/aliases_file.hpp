#pragma once
// A server's aliases: aliases.json in its aliases folder, read and written whole as a map from name to
// record.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/src/models/alias_definition.hpp"
#include "core/src/models/automation_file.hpp"

namespace quorle::core {

using AliasMap = NamedRecords<AliasDefinition>;

// An empty map when the file or its folders do not exist; nothing is created.
[[nodiscard]] base::Result<AliasMap> load_aliases(std::string_view server);
// Replaces the file whole; the aliases folder must exist and is not created.
[[nodiscard]] base::Result<void> save_aliases(std::string_view server, const AliasMap& aliases);

// The text of a aliases.json, and the document written for a map.
[[nodiscard]] base::Result<AliasMap> parse_aliases(std::string_view text);
[[nodiscard]] nlohmann::ordered_json aliases_json(const AliasMap& aliases);

}  // namespace quorle::core
