// Arbitrary bytes into the strict JSON reader and the settings record. Besides crashes it checks that the
// reader accepts exactly what nlohmann accepts (less a byte-order mark and deep nesting) and that an error
// is made of the reader's own words and a position only, never of document text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.hpp"
#include "core/src/models/settings.hpp"

namespace {

constexpr std::string_view kKinds[] = {
    "trailing characters",
    "byte-order mark before the JSON value",
    "invalid UTF-8 in a string",
    "control character in a string",
    "invalid escape in a string",
    "unexpected end of input",
    "syntax error",
    "JSON nested deeper than 128 levels",
};

bool is_reader_error(std::string_view message) {
    const auto at = message.rfind(" at line ");
    if (at == std::string_view::npos) return false;
    const std::string_view where = message.substr(at + 9);
    const auto column = where.find(" column ");
    if (column == std::string_view::npos || column == 0 || where.size() == column + 8) return false;
    const auto digits = [](std::string_view s) { return s.find_first_not_of("0123456789") == s.npos; };
    if (!digits(where.substr(0, column)) || !digits(where.substr(column + 8))) return false;
    for (std::string_view kind : kKinds) {
        if (message.substr(0, at) == kind) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = quorle::base::parse_json(text);
    const bool nlohmann_accepts = nlohmann::json::accept(text);
    if (value) {
        if (!nlohmann_accepts) std::abort();
        (void)value->as_u64();
        (void)value->as_i64();
        (void)value->as_f64();
    } else {
        const std::string& message = value.error().message();
        if (!is_reader_error(message)) std::abort();
        const bool own_rule = message.starts_with("byte-order mark") || message.starts_with("JSON nested");
        if (nlohmann_accepts && !own_rule) std::abort();
    }
    (void)quorle::core::Settings::parse(text);
    return 0;
}
