#include "core/tests/support/line_printing.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace quorle::core {

namespace {
constexpr const char* kAnsiNames[] = {"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White"};
}

void PrintTo(const VtColor& color, std::ostream* os) {
    if (const auto* a = std::get_if<VtColor::Ansi>(&color.value)) {
        *os << kAnsiNames[static_cast<int>(a->color)] << (a->bold ? "+bold" : "");
    } else if (const auto* c = std::get_if<VtColor::Rgb>(&color.value)) {
        *os << fmt::format("Rgb({},{},{})", c->r, c->g, c->b);
    } else {
        constexpr const char* kNames[] = {"", "", "Echo", "Output", "Warn", "DefaultBackground"};
        *os << kNames[color.value.index()];
    }
}

void PrintTo(const Style& style, std::ostream* os) {
    PrintTo(style.fg, os);
    *os << "/";
    PrintTo(style.bg, os);
}

void PrintTo(const VtSpan& span, std::ostream* os) {
    *os << "(";
    PrintTo(span.style, os);
    *os << ", " << span.begin_pos << ", " << span.end_pos << ")";
}

void PrintTo(const StyledLine& line, std::ostream* os) {
    *os << "\"" << line.text() << "\" [";
    for (const VtSpan& span : line.spans()) PrintTo(span, os);
    *os << "]";
    if (line.raw()) *os << " raw \"" << *line.raw() << "\"";
}

namespace test {

std::vector<CsiParam> sgr_items(std::string_view parameters) {
    std::vector<CsiParam> items;
    std::size_t i = 0;
    while (i < parameters.size()) {
        if (parameters[i] == ';' || parameters[i] == ':') {
            items.push_back(CsiParam::of_separator(parameters[i++]));
            continue;
        }
        std::int64_t n = 0;
        while (i < parameters.size() && parameters[i] >= '0' && parameters[i] <= '9')
            n = n * 10 + (parameters[i++] - '0');
        items.push_back(CsiParam::of_number(n));
    }
    return items;
}

bool spans_tile_text(const StyledLine& line) {
    std::size_t at = 0;
    for (const VtSpan& span : line.spans()) {
        if (span.begin_pos != at || span.end_pos < span.begin_pos || span.end_pos > line.text().size())
            return false;
        if (base::floor_char_boundary(line.text(), span.end_pos) != span.end_pos) return false;
        at = span.end_pos;
    }
    return at == line.text().size();
}

}  // namespace test
}  // namespace quorle::core
