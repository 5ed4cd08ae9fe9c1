/*
 * Ties the shared automation file steps to the hotkey record: loading goes from text through
 * parse_hotkeys to a map, and saving goes from hotkeys_json to the file.
 */
#include "core/src/models/hotkeys_file.hpp"

namespace quorle::core {
namespace {

constexpr AutomationFileKind kHotkeyFile{"hotkeys", "hotkeys.json", "Hotkeys", false};

}  // namespace

base::Result<HotkeyMap> parse_hotkeys(std::string_view text) {
    return parse_named_records<HotkeyDefinition>(text, hotkey_definition_from_json);
}

nlohmann::ordered_json hotkeys_json(const HotkeyMap& hotkeys) {
    return named_records_json(hotkeys, hotkey_definition_to_json);
}

base::Result<HotkeyMap> load_hotkeys(std::string_view server) {
    auto text = read_automation_text(kHotkeyFile, server);
    if (!text) return std::unexpected(std::move(text.error()));
    // No file means no hotkeys. An empty file is different: it has text, of length 0, and goes on
    // to the parser.
    if (!*text) return HotkeyMap();
    auto hotkeys = parse_hotkeys(**text);
    if (!hotkeys)
        return std::unexpected(automation_parse_error(kHotkeyFile, server, std::move(hotkeys.error())));
    return hotkeys;
}

base::Result<void> save_hotkeys(std::string_view server, const HotkeyMap& hotkeys) {
    // The lambda runs before the call returns, so holding the map by reference is enough.
    return write_automation_json(kHotkeyFile, server, [&] { return hotkeys_json(hotkeys); });
}

}  // namespace quorle::core
