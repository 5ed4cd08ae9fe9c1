#pragma once
// A server's triggers: triggers.json in its triggers folder, read and written whole as a map from name to
// record.

#include <string>
#include <string_view>

#include "base/error.hpp"
#include "core/src/models/automation_file.hpp"
#include "core/src/models/trigger_definition.hpp"

namespace quorle::core {

using TriggerMap = NamedRecords<TriggerDefinition>;

// An empty map when the file or its folders do not exist; nothing is created.
[[nodiscard]] base::Result<TriggerMap> load_triggers(std::string_view server);
// Replaces the file whole; the triggers folder must exist and is not created.
[[nodiscard]] base::Result<void> save_server_triggers(std::string_view server, const TriggerMap& triggers);

// The text of a triggers.json, and the document written for a map.
[[nodiscard]] base::Result<TriggerMap> parse_triggers(std::string_view text);
[[nodiscard]] nlohmann::ordered_json triggers_json(const TriggerMap& triggers);

}  // namespace quorle::core
