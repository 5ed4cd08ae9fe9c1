#pragma once
// Readable GoogleTest output for lines, spans and styles, and a short way to write the SGR items of a test.

#include <ostream>
#include <string_view>
#include <vector>

#include "core/src/session/styled_line.hpp"

namespace quorle::core {

void PrintTo(const VtColor& color, std::ostream* os);
void PrintTo(const Style& style, std::ostream* os);
void PrintTo(const VtSpan& span, std::ostream* os);
void PrintTo(const StyledLine& line, std::ostream* os);

namespace test {

// "38;5:1" -> 38, ';', 5, ':', 1: the items the parser would deliver for that parameter text.
std::vector<CsiParam> sgr_items(std::string_view parameters);

inline constexpr Style kDefault = Style::default_style();
inline constexpr Style ansi(AnsiColor c, bool bold = false) {
    return {VtColor::Ansi{c, bold}, VtColor::DefaultBackground{}};
}
inline constexpr Style rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {VtColor::Rgb{r, g, b}, VtColor::DefaultBackground{}};
}

// Whether spans are sorted and tile the text from 0 to its end, each on a character boundary.
bool spans_tile_text(const StyledLine& line);

}  // namespace test
}  // namespace quorle::core
