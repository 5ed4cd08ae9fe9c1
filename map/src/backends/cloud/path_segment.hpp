#pragma once
// Outside text as one segment of a request path.

#include <string>
#include <string_view>

namespace quorle::map {

// Every byte but the ASCII letters and digits and - . _ ~ as % and two upper-case hexadecimal digits, so that
// the text never adds a segment, a query or a fragment; a text made only of dots has its dots encoded too,
// so that it is never read as "." or "..".
[[nodiscard]] std::string percent_encode_segment(std::string_view text);

}  // namespace quorle::map
