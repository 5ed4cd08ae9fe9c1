/*
 * Reads triggers from JSON and writes them back in a short form. Reading takes two steps:
 * trigger_helper_from_json fills a TriggerHelper that keeps singular and plural members apart,
 * then trigger_definition_from_helper joins each pair into one list. Writing reverses this and
 * leaves out what reading would supply by default, so the defaults on both sides have to stay the
 * same.
 */
#include "core/src/models/trigger_definition.hpp"

#include "base/json_record.hpp"
#include "core/src/models/record_fields.hpp"

namespace quorle::core {

using record_fields::field_or;
using record_fields::optional_field;

namespace {

// The order matters: the tables and the literal indexes 8 to 10 in trigger_helper_from_json refer
// to it, and array-form records are read by it.
constexpr std::string_view kFields[] = {"pattern",      "patterns",      "raw_pattern", "raw_patterns",
                                        "anti_pattern", "anti_patterns", "script",      "package",
                                        "language",     "enabled",       "prompt"};

using OptionalText = std::optional<std::string>;
using OptionalList = std::optional<std::vector<std::string>>;

// Duplicates are kept: "a" with ["b", "a"] gives ["a", "b", "a"]. An empty single text still
// counts as an entry, so "" alone gives a list of one.
std::optional<std::vector<std::string>> merge(std::optional<std::string> one, OptionalList many) {
    if (one) {
        std::vector<std::string> list;
        list.reserve(1 + (many ? many->size() : 0));
        list.push_back(std::move(*one));
        if (many) std::move(many->begin(), many->end(), std::back_inserter(list));
        return list;
    }
    // An array that is present but empty is dropped here, so it reads the same as an absent one.
    if (many && !many->empty()) return many;
    return std::nullopt;
}

// A one-entry list goes out under the singular name, a longer one under the plural, an empty one not at all.
void put_list(nlohmann::ordered_json& out, const OptionalList& list, const char* one, const char* many) {
    if (!list || list->empty()) return;
    if (list->size() == 1) {
        out[one] = list->front();
    } else {
        out[many] = *list;
    }
}

}  // namespace

base::Result<TriggerHelper> trigger_helper_from_json(const base::JsonValue& value) {
    auto fields = base::RecordFields::read(value, kFields);
    if (!fields) return std::unexpected(std::move(fields.error()));
    TriggerHelper helper;
    // Slot i belongs to kFields[i]; a null here means the field is a list and its target is at the
    // same index in lists. lists can be shorter because the last two slots, script and package,
    // are texts.
    OptionalText* texts[] = {&helper.pattern,      nullptr, &helper.raw_pattern, nullptr,
                             &helper.anti_pattern, nullptr, &helper.script,      &helper.package};
    OptionalList* lists[] = {nullptr, &helper.patterns,     nullptr, &helper.raw_patterns,
                             nullptr, &helper.anti_patterns};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
        if (texts[i] != nullptr) {
            auto text = optional_field<OptionalText>(fields->get(i), kFields[i], base::read_optional_string);
            if (!text) return std::unexpected(std::move(text.error()));
            *texts[i] = std::move(*text);
        } else {
            auto list =
                optional_field<OptionalList>(fields->get(i), kFields[i], base::read_optional_string_list);
            if (!list) return std::unexpected(std::move(list.error()));
            *lists[i] = std::move(*list);
        }
    }
    // These three defaults repeat the member initialisers of TriggerHelper and decide what
    // trigger_definition_to_json may omit.
    auto language = field_or<ScriptLanguage>(fields->get(8), kFields[8], ScriptLanguage::Plaintext,
                                             script_language_from_json);
    if (!language) return std::unexpected(std::move(language.error()));
    auto enabled = field_or<bool>(fields->get(9), kFields[9], true, base::read_bool);
    if (!enabled) return std::unexpected(std::move(enabled.error()));
    auto prompt = field_or<bool>(fields->get(10), kFields[10], false, base::read_bool);
    if (!prompt) return std::unexpected(std::move(prompt.error()));
    helper.language = *language;
    helper.enabled = *enabled;
    helper.prompt = *prompt;
    return helper;
}

TriggerDefinition trigger_definition_from_helper(TriggerHelper helper) {
    // Initialised by position: the three lists share a type, so a swapped pair would compile and
    // silently mix up the patterns.
    return TriggerDefinition{merge(std::move(helper.pattern), std::move(helper.patterns)),
                             merge(std::move(helper.raw_pattern), std::move(helper.raw_patterns)),
                             merge(std::move(helper.anti_pattern), std::move(helper.anti_patterns)),
                             std::move(helper.script),
                             std::move(helper.package),
                             helper.language,
                             helper.enabled,
                             helper.prompt};
}

base::Result<TriggerDefinition> trigger_definition_from_json(const base::JsonValue& value) {
    auto helper = trigger_helper_from_json(value);
    if (!helper) return std::unexpected(std::move(helper.error()));
    return trigger_definition_from_helper(std::move(*helper));
}

nlohmann::ordered_json trigger_definition_to_json(const TriggerDefinition& trigger) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    put_list(out, trigger.patterns, "pattern", "patterns");
    put_list(out, trigger.raw_patterns, "raw_pattern", "raw_patterns");
    put_list(out, trigger.anti_patterns, "anti_pattern", "anti_patterns");
    if (trigger.script) out["script"] = *trigger.script;
    if (trigger.package) out["package"] = *trigger.package;
    // The remaining members are written only when they differ from their defaults, so an enabled
    // plaintext trigger with one pattern x and nothing else becomes {"pattern": "x"}.
    if (trigger.language != ScriptLanguage::Plaintext)
        out["language"] = script_language_to_json(trigger.language);
    if (!trigger.enabled) out["enabled"] = false;
    if (trigger.prompt) out["prompt"] = true;
    return out;
}

}  // namespace quorle::core
