#pragma once
// An edit of one styled line by byte range, queued by scripts for the current line or addressed to a numbered
// line of the terminal. Offsets are byte offsets into the line's text; StyledLine::apply_operation applies
// it.

#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/src/session/shared_text.hpp"
#include "core/src/session/styled_line.hpp"

namespace quorle::core {

struct LineOperation {
    // Replaces [begin, end) with `str` coloured with `style`; with begin == end it inserts.
    struct Insert {
        SharedText str;
        std::size_t begin = 0;
        std::size_t end = 0;
        Style style;
    };
    // Replaces [begin, end) with `str` coloured with the style of the line's first span.
    struct Replace {
        SharedText str;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // Recolours [begin, end); the text is unchanged.
    struct Highlight {
        std::size_t begin = 0;
        std::size_t end = 0;
        Style style;
    };
    struct Remove {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    // The line is not shown at all.
    struct Gag {};

    std::variant<Insert, Replace, Highlight, Remove, Gag> value;

    template <class Op>
    requires std::is_constructible_v<decltype(value), Op&&> LineOperation(
        Op&& op)  // NOLINT(google-explicit-constructor): an operation is any of its kinds
        : value(std::forward<Op>(op)) {}
};

}  // namespace quorle::core
