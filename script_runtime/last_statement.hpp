#pragma once
// What the last statement of a classic script is, read from its text once when it is compiled: the host
// sends a string completion value as a command unless it came from an assignment such as `target = m[1];`.

#include <string_view>

namespace quorle::script {

// Whether the statement that gives a valid script its completion value is an assignment expression (`=` or
// a compound form, in parentheses or as the last item of a comma list). Trailing declarations and empty
// statements are passed over, as they leave the completion value alone. A token-level reading, not a full
// parse: strings, templates, regular expressions, comments and automatic semicolons are understood; any text
// it cannot follow reads as no assignment.
[[nodiscard]] bool ends_in_assignment(std::string_view source);

}  // namespace quorle::script
