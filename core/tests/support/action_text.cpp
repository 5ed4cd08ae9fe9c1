#include "core/tests/support/action_text.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <optional>

#include "base/overloaded.hpp"

namespace quorle::core::test {
namespace {

constexpr const char* kAnsiNames[] = {"black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"};

std::string style_text(const Style& style) { return color_text(style.fg) + "/" + color_text(style.bg); }

std::string list_text(const SharedTexts& texts) {
    return texts ? fmt::format("[{}]", fmt::join(*texts, "|")) : "null";
}

std::string list_text(const std::optional<std::vector<std::string>>& texts) {
    return texts ? fmt::format("[{}]", fmt::join(*texts, "|")) : "-";
}

const char* bool_text(bool value) { return value ? "true" : "false"; }

}  // namespace

std::string color_text(const VtColor& color) {
    return std::visit(base::Overloaded{
                          [](const VtColor::Ansi& c) {
                              return std::string(kAnsiNames[static_cast<int>(c.color)]) + (c.bold ? "+" : "");
                          },
                          [](const VtColor::Rgb& c) { return fmt::format("rgb({},{},{})", c.r, c.g, c.b); },
                          [](const VtColor::Echo&) { return std::string("echo"); },
                          [](const VtColor::Output&) { return std::string("output"); },
                          [](const VtColor::Warn&) { return std::string("warn"); },
                          [](const VtColor::DefaultBackground&) { return std::string("bg"); },
                      },
                      color.value);
}

std::string operation_text(const LineOperation& operation) {
    return std::visit(
        base::Overloaded{
            [](const LineOperation::Insert& op) {
                return fmt::format("Insert({},{},{},{})", *op.str, op.begin, op.end, style_text(op.style));
            },
            [](const LineOperation::Replace& op) {
                return fmt::format("Replace({},{},{})", *op.str, op.begin, op.end);
            },
            [](const LineOperation::Highlight& op) {
                return fmt::format("Highlight({},{},{})", op.begin, op.end, style_text(op.style));
            },
            [](const LineOperation::Remove& op) { return fmt::format("Remove({},{})", op.begin, op.end); },
            [](const LineOperation::Gag&) { return std::string("Gag"); },
        },
        operation.value);
}

std::string action_text(const RuntimeAction& action) {
    return std::visit(
        base::Overloaded{
            [](const RuntimeAction::Echo& a) { return fmt::format("Echo({})", *a.text); },
            [](const RuntimeAction::SendCommand& a) { return fmt::format("SendCommand({})", *a.text); },
            [](const RuntimeAction::SendRaw& a) { return fmt::format("SendRaw({})", *a.text); },
            [](const RuntimeAction::Reload&) { return std::string("Reload"); },
            [](const RuntimeAction::AddAlias& a) {
                return fmt::format("AddAlias({},{},{})", *a.name, a.definition->pattern,
                                   a.definition->script.value_or("-"));
            },
            [](const RuntimeAction::AddTrigger& a) {
                const TriggerDefinition& d = *a.definition;
                return fmt::format("AddTrigger({},{},{},{},{},{},{})", *a.name, list_text(d.patterns),
                                   list_text(d.raw_patterns), list_text(d.anti_patterns),
                                   d.script.value_or("-"), bool_text(d.prompt), bool_text(d.enabled));
            },
            [](const RuntimeAction::AddJavascriptFunctionAlias& a) {
                return fmt::format("AddJavascriptFunctionAlias({},{},#{})", *a.name, list_text(a.patterns),
                                   a.function_index);
            },
            [](const RuntimeAction::AddJavascriptFunctionTrigger& a) {
                return fmt::format("AddJavascriptFunctionTrigger({},{},{},{},#{},{},{})", *a.name,
                                   list_text(a.patterns), list_text(a.raw_patterns),
                                   list_text(a.anti_patterns), a.function_index, bool_text(a.prompt),
                                   bool_text(a.enabled));
            },
            [](const RuntimeAction::SetAliasEnabled& a) {
                return fmt::format("SetAliasEnabled({},{})", *a.name, bool_text(a.enabled));
            },
            [](const RuntimeAction::SetTriggerEnabled& a) {
                return fmt::format("SetTriggerEnabled({},{})", *a.name, bool_text(a.enabled));
            },
            [](const RuntimeAction::PerformLineOperation& a) {
                return fmt::format("Line({},{})", a.line_number, operation_text(a.operation));
            },
            [](const RuntimeAction::SetCurrentLocation& a) {
                return fmt::format("Location({},{})", a.area_id.to_string(),
                                   a.room_number ? a.room_number->to_string() : "-");
            },
            [](const auto&) { return std::string("other"); },
        },
        action.value);
}

std::vector<std::string> action_texts(const std::vector<RuntimeAction>& actions) {
    std::vector<std::string> texts;
    texts.reserve(actions.size());
    for (const RuntimeAction& action : actions) texts.push_back(action_text(action));
    return texts;
}

}  // namespace quorle::core::test
