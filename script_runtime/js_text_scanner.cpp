/*
 * Finds where the lexical pieces of a script end, working on bytes and offsets without building
 * tokens. A scanning function takes the offset of a piece and returns the offset past it, which
 * the caller feeds to the next call; nothing is remembered between calls. Strings, regular
 * expressions and templates also report whether they were closed, and their end is clamped to the
 * text's size, so it stays a valid offset when the text breaks off. Telling a regular expression
 * from a division, and finding the brace that closes a substitution, is left to the caller.
 */
#include "script_runtime/js_text_scanner.hpp"

#include <algorithm>
#include <array>

namespace quorle::script::js_text {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool is_identifier_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '$' || c == '\\' || c >= 0x80;
}

std::size_t line_terminator_size(std::string_view text, std::size_t at) {
    if (at >= text.size()) return 0;
    // CR LF counts as two terminators of one byte each, so skip_blanks passes it in two steps.
    if (text[at] == '\n' || text[at] == '\r') return 1;
    // U+2028 and U+2029 in UTF-8.
    const std::string_view rest = text.substr(at, 3);
    return rest == "\xE2\x80\xA8" || rest == "\xE2\x80\xA9" ? 3 : 0;
}

bool is_operator_word(std::string_view word) {
    static constexpr std::array<std::string_view, 15> kWords = {
        "return", "typeof", "instanceof", "in",   "of",    "new",   "delete", "void",
        "throw",  "case",   "do",         "else", "yield", "await", "extends"};
    return std::find(kWords.begin(), kWords.end(), word) != kWords.end();
}

bool starts_number(std::string_view text, std::size_t at) {
    if (at >= text.size()) return false;
    return is_digit(text[at]) || (text[at] == '.' && at + 1 < text.size() && is_digit(text[at + 1]));
}

std::size_t word_end(std::string_view text, std::size_t at) {
    // Decided once from the first byte: 1.5 is read whole, while a.b ends before its dot.
    const bool number = at < text.size() && (is_digit(text[at]) || text[at] == '.');
    while (at < text.size() &&
           (is_identifier_byte(static_cast<unsigned char>(text[at])) || (number && text[at] == '.')))
        ++at;
    return at;
}

Blanks skip_blanks(std::string_view text, std::size_t at) {
    Blanks blanks;
    while (at < text.size()) {
        const std::string_view rest = text.substr(at);
        // Ends line comments too: their branch stops before the terminator, so that newline gets
        // set here.
        if (const std::size_t terminator = line_terminator_size(text, at); terminator != 0) {
            blanks.newline = true;
            at += terminator;
        } else if (rest[0] == ' ' || rest[0] == '\t' || rest[0] == '\v' || rest[0] == '\f') {
            ++at;
        } else if (rest.starts_with("\xC2\xA0")) {
            at += 2;
        } else if (rest.starts_with("\xEF\xBB\xBF")) {
            at += 3;
        } else if (rest.starts_with("//")) {
            while (at < text.size() && line_terminator_size(text, at) == 0) ++at;
        } else if (rest.starts_with("/*")) {
            const std::size_t close = rest.find("*/", 2);
            const std::size_t end = close == std::string_view::npos ? rest.size() : close + 2;
            // A multi-line comment counts as a line end.
            for (std::size_t i = 0; i < end && !blanks.newline; ++i) {
                if (line_terminator_size(rest, i) != 0) blanks.newline = true;
            }
            at += end;
        } else {
            // Other non-ASCII characters are read as parts of names.
            break;
        }
    }
    blanks.end = at;
    return blanks;
}

Skipped skip_string(std::string_view text, std::size_t at) {
    const char quote = text[at];
    ++at;
    while (at < text.size() && text[at] != quote) at += text[at] == '\\' ? 2 : 1;
    // A backslash as the last byte moves at one past the size, hence the clamp.
    return {.end = std::min(at + 1, text.size()), .closed = at < text.size()};
}

Skipped skip_regex(std::string_view text, std::size_t at) {
    ++at;
    bool in_class = false;
    while (at < text.size() && line_terminator_size(text, at) == 0) {
        const char c = text[at];
        if (c == '\\') {
            // Together with the step at the loop's end this passes the escaped character, so \/
            // does not close.
            ++at;
        } else if (c == '[') {
            // A slash inside a class is plain: /[/]/g ends at 6, past the flag.
            in_class = true;
        } else if (c == ']') {
            in_class = false;
        } else if (c == '/' && !in_class) {
            ++at;
            while (at < text.size() && is_identifier_byte(static_cast<unsigned char>(text[at]))) ++at;
            return {.end = at, .closed = true};
        }
        ++at;
    }
    return {.end = std::min(at, text.size()), .closed = false};
}

TemplatePart skip_template_part(std::string_view text, std::size_t at) {
    while (at < text.size()) {
        if (text[at] == '\\') {
            // Passes an escaped backtick, and the dollar of \${, whose brace is then ordinary
            // text.
            at += 2;
        } else if (text[at] == '`') {
            return {.end = at + 1, .stop = TemplatePart::Stop::End};
        } else if (text.substr(at, 2) == "${") {
            // For a${b}c` read from 0 this gives 3; resumed at 5, past the brace, the next call
            // ends at 7.
            return {.end = at + 2, .stop = TemplatePart::Stop::Substitution};
        } else {
            ++at;
        }
    }
    return {.end = std::min(at, text.size()), .stop = TemplatePart::Stop::Unclosed};
}

}  // namespace quorle::script::js_text
