#pragma once
// The lexical pieces of JavaScript text that the light readings of a script share: names, line ends, blanks
// and comments, and how far a string, template or regular expression reaches. Each reading makes its own
// decisions over these; none of them is a parse.

#include <cstddef>
#include <string_view>

namespace quorle::script::js_text {

// A byte of a name or number; every non-ASCII byte counts, so names in any script read whole.
[[nodiscard]] bool is_identifier_byte(unsigned char c);

// The length of the line terminator at `at` (LF, CR, U+2028 or U+2029), or 0.
[[nodiscard]] std::size_t line_terminator_size(std::string_view text, std::size_t at);

// Words after which an expression is still to come, so a slash starts a regular expression.
[[nodiscard]] bool is_operator_word(std::string_view word);

// Whether a number starts at `at`: a digit, or a dot before one.
[[nodiscard]] bool starts_number(std::string_view text, std::size_t at);

// Past the name or number at `at`; a number takes its dots too.
[[nodiscard]] std::size_t word_end(std::string_view text, std::size_t at);

struct Blanks {
    std::size_t end = 0;
    // Whether a line ended among them, a multi-line comment included.
    bool newline = false;
};

// Past the white space and comments at `at`.
[[nodiscard]] Blanks skip_blanks(std::string_view text, std::size_t at);

struct Skipped {
    std::size_t end = 0;
    bool closed = false;
};

// From the opening quote at `at` to past the closing one, or to the end of the text.
[[nodiscard]] Skipped skip_string(std::string_view text, std::size_t at);

// From the opening slash at `at` to past the flags, or to the line end that leaves it open.
[[nodiscard]] Skipped skip_regex(std::string_view text, std::size_t at);

struct TemplatePart {
    enum class Stop { End, Substitution, Unclosed };
    // Past the closing backtick or the `${`, or the end of the text.
    std::size_t end = 0;
    Stop stop = Stop::Unclosed;
};

// From inside a template literal (just past its backtick, or past a substitution's closing brace) to its end
// or its next substitution.
[[nodiscard]] TemplatePart skip_template_part(std::string_view text, std::size_t at);

}  // namespace quorle::script::js_text
