/*
 * Loads and saves a server's triggers by combining the shared automation-file functions with the
 * JSON conversions of a single trigger.
 */
#include "core/src/models/triggers_file.hpp"

namespace quorle::core {
namespace {

// Unlike its siblings, this file's write failure shows the path in plain form.
constexpr AutomationFileKind kTriggersFile{"triggers", "triggers.json", "Triggers", true};

}  // namespace

base::Result<TriggerMap> parse_triggers(std::string_view text) {
    return parse_named_records<TriggerDefinition>(text, trigger_definition_from_json);
}

nlohmann::ordered_json triggers_json(const TriggerMap& triggers) {
    return named_records_json(triggers, trigger_definition_to_json);
}

base::Result<TriggerMap> load_triggers(std::string_view server) {
    auto text = read_automation_text(kTriggersFile, server);
    if (!text) return std::unexpected(std::move(text.error()));
    // No error but no text: there is no file, which gives an empty map.
    if (!*text) return TriggerMap();
    auto triggers = parse_triggers(**text);
    // parse_triggers knows only the text, so the file and server are added to its error here.
    if (!triggers)
        return std::unexpected(automation_parse_error(kTriggersFile, server, std::move(triggers.error())));
    return triggers;
}

base::Result<void> save_server_triggers(std::string_view server, const TriggerMap& triggers) {
    // The document is built only when write_automation_json calls the lambda.
    return write_automation_json(kTriggersFile, server, [&] { return triggers_json(triggers); });
}

}  // namespace quorle::core
