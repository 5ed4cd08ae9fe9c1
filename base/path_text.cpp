/*
 * Turns paths and texts into the forms that messages show. Path bytes go through lossy_utf8 first,
 * and quoted_path is quoted_text applied to that result. The escaping loop works on decoded code
 * points: it picks the short escapes first and asks is_printable only about the rest.
 */
#include "base/path_text.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "base/utf8.hpp"

namespace quorle::base {
namespace {

bool is_printable(char32_t c) {
    if (c == U' ') return true;
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_CONTROL_CHAR:
        case U_FORMAT_CHAR:
        case U_UNASSIGNED:
        case U_PRIVATE_USE_CHAR:
        case U_SURROGATE:
        case U_LINE_SEPARATOR:
        case U_PARAGRAPH_SEPARATOR:
        case U_SPACE_SEPARATOR:
        // Combining marks would join the quote or backslash before them on screen.
        case U_NON_SPACING_MARK:
        case U_ENCLOSING_MARK:
        case U_COMBINING_SPACING_MARK:
            return false;
        default:
            return true;
    }
}

}  // namespace

std::string plain_path(const std::filesystem::path& path) { return lossy_utf8(path.native()); }

std::string quoted_path(const std::filesystem::path& path) { return quoted_text(lossy_utf8(path.native())); }

std::string quoted_text(std::string_view text) {
    std::string out = "\"";
    // Room for the text and both quotes; escapes can still make it grow.
    out.reserve(text.size() + 2);
    std::size_t pos = 0;
    while (pos < text.size()) {
        // decode_utf8 has to move pos forward, as nothing else in the loop does.
        const char32_t c = decode_utf8(text, pos);
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (is_printable(c)) {
                    append_utf8(out, c);
                } else {
                    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace quorle::base
