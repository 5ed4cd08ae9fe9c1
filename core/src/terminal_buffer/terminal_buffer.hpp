#pragma once
// The scrollback of one session pane: the last 10,000 lines the session showed, and no more than 64 MiB of
// their text, each with its absolute line number and its display spans. Partial lines (prompts) are joined
// here. Free of any GUI toolkit: the terminal widget turns display spans into its own text formats. Used on
// the window's thread only.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/src/session/runtime/line_operation.hpp"
#include "core/src/session/session_event.hpp"
#include "core/src/session/styled_line.hpp"

namespace quorle::core {

// One colour run of a line as drawn: the byte range [begin, end) of the line's text, inside the text, with
// its text colour and background (fully transparent for the default background).
struct DisplaySpan {
    std::size_t begin = 0;
    std::size_t end = 0;
    Rgba color;
    Rgba background;
    friend constexpr bool operator==(const DisplaySpan&, const DisplaySpan&) = default;
};

// The display spans of one line, one per span of the line and in its order. They are read from the line's
// own spans (a table look-up per colour) rather than kept beside them: a held line then costs its line
// alone. Copying shares the line.
class DisplaySpans {
  public:
    class iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DisplaySpan;
        using difference_type = std::ptrdiff_t;
        using reference = DisplaySpan;
        using pointer = void;

        iterator() = default;
        [[nodiscard]] DisplaySpan operator*() const noexcept;
        iterator& operator++() noexcept {
            ++span_;
            return *this;
        }
        iterator operator++(int) noexcept {
            iterator old = *this;
            ++span_;
            return old;
        }
        friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.span_ == b.span_; }

      private:
        friend class DisplaySpans;
        iterator(SpanList::iterator span, std::size_t text_size) : span_(span), text_size_(text_size) {}
        SpanList::iterator span_;
        std::size_t text_size_ = 0;
    };
    using const_iterator = iterator;
    using value_type = DisplaySpan;

    DisplaySpans() = default;
    explicit DisplaySpans(SharedStyledLine line) : line_(std::move(line)) {}

    [[nodiscard]] iterator begin() const noexcept;
    [[nodiscard]] iterator end() const noexcept;
    [[nodiscard]] std::size_t size() const noexcept { return line_ ? line_->spans().size() : 0; }
    [[nodiscard]] bool empty() const noexcept { return size() == 0; }
    [[nodiscard]] DisplaySpan operator[](std::size_t i) const noexcept;

    friend bool operator==(const DisplaySpans& a, const DisplaySpans& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    SharedStyledLine line_;
};

struct BufferedLine {
    SharedStyledLine line;
    // Set by a Gag addressed to this line; what the view does with it is the view's choice.
    bool gagged = false;

    BufferedLine() = default;
    explicit BufferedLine(SharedStyledLine styled) : line(std::move(styled)) {}

    [[nodiscard]] DisplaySpans spans() const { return DisplaySpans(line); }
};

// A position in the terminal: an absolute line number and a byte offset into that line's text.
struct TextPoint {
    std::size_t line = 0;
    std::size_t offset = 0;
};

// A selection with its start at or before its end.
struct TextSelection {
    TextPoint start;
    TextPoint end;
};

class TerminalBuffer {
  public:
    static constexpr std::size_t kMaxLines = 10'000;
    // A server that never sends a line feed makes lines of 64 KiB: the oldest go before their text passes
    // this. The newest line always stays.
    static constexpr std::size_t kMaxTextBytes = std::size_t{64} << 20;

    struct NumberedLine {
        std::size_t number;
        const BufferedLine& entry;
    };

    // The held lines from one number down to the oldest, newest first.
    class Lines {
      public:
        class iterator {
          public:
            using value_type = NumberedLine;
            using difference_type = std::ptrdiff_t;

            iterator() = default;
            NumberedLine operator*() const { return {number_, buffer_->at(number_)}; }
            iterator& operator++() {
                --number_;
                return *this;
            }
            iterator operator++(int) {
                iterator old = *this;
                --number_;
                return old;
            }
            friend bool operator==(const iterator& a, const iterator& b) { return a.number_ == b.number_; }

          private:
            friend class Lines;
            iterator(const TerminalBuffer* buffer, std::size_t number) : buffer_(buffer), number_(number) {}
            const TerminalBuffer* buffer_ = nullptr;
            std::size_t number_ = 0;
        };

        [[nodiscard]] iterator begin() const { return {buffer_, first_}; }
        [[nodiscard]] iterator end() const { return {buffer_, last_ - 1}; }
        [[nodiscard]] bool empty() const { return first_ < last_; }

      private:
        friend class TerminalBuffer;
        // Numbers first_ down to last_ (both included); empty when first_ < last_.
        Lines(const TerminalBuffer* buffer, std::size_t first, std::size_t last)
            : buffer_(buffer), first_(first), last_(last) {}
        const TerminalBuffer* buffer_;
        std::size_t first_;
        std::size_t last_;
    };

    TerminalBuffer();

    // Continues the last line with `line`, or starts a new line with it when one was asked for or the buffer
    // is empty. Starting a line beyond the limit evicts the oldest.
    void push(SharedStyledLine line);
    // The next push starts a new line.
    void ensure_new_line() noexcept { new_line_pending_ = true; }
    // One step of a session's buffer update.
    void apply(const BufferUpdate& update);
    // The last line, still open, becomes `line`; null removes it (its number is given to the next line).
    // With the last line ended already, `line` starts a new line as a push would.
    void replace_last(SharedStyledLine line);
    // Edits the held line with that number; an operation for a line not held is dropped.
    void apply_line_operation(std::size_t line_number, const LineOperation& operation);

    // Newest first from `line_number` (or the newest line); empty when that line is not held.
    [[nodiscard]] Lines iter_from(std::optional<std::size_t> line_number = std::nullopt) const;

    // The selected text, lines joined by line feeds. Lines no longer held are left out; offsets are clamped
    // to their line and moved back to a character boundary.
    [[nodiscard]] std::string line_text(const std::optional<TextSelection>& selection) const;

    // The first word, newest line first and left to right, whose lower-case form starts with the lower-cased
    // `prefix`, as written in the line; words in `offered` are skipped. At most `line_limit` lines are
    // searched.
    [[nodiscard]] std::optional<std::string> find_completion(std::string_view prefix,
                                                             const std::unordered_set<std::string>* offered,
                                                             std::size_t line_limit) const;

    // The number of the newest line (0 while empty) and the number of lines held.
    [[nodiscard]] std::size_t line_count() const noexcept { return line_count_; }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    // The bytes of text of the held lines.
    [[nodiscard]] std::size_t text_bytes() const noexcept { return text_bytes_; }

  private:
    [[nodiscard]] std::size_t oldest_number() const noexcept { return line_count_ - size_ + 1; }
    [[nodiscard]] bool holds(std::size_t number) const noexcept {
        return size_ > 0 && number >= oldest_number() && number <= line_count_;
    }
    // The slot of the entry `from_front` places behind the oldest.
    [[nodiscard]] std::size_t slot(std::size_t from_front) const noexcept {
        const std::size_t i = head_ + from_front;
        return i >= max_lines_ ? i - max_lines_ : i;
    }
    [[nodiscard]] const BufferedLine& at(std::size_t number) const;
    [[nodiscard]] BufferedLine& at(std::size_t number);
    void push_back(BufferedLine entry);
    void pop_front();
    void pop_back();
    // The held line with that number becomes `line`.
    void set_line(BufferedLine& entry, SharedStyledLine line);
    void evict_beyond_text_limit();
    // The last line is complete: a line that grew here gives back its spare room.
    void finish_growing();

    // A ring over slots reserved up front, so entries never move and eviction costs constant time.
    std::vector<BufferedLine> slots_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
    std::size_t max_lines_ = kMaxLines;
    std::size_t line_count_ = 0;
    std::size_t text_bytes_ = 0;
    bool new_line_pending_ = false;
    // The last line when a join made it here: while nothing else holds it, the next join adds to it in
    // place, so a line that grows by many joins costs what is added, not its whole length every time.
    std::shared_ptr<StyledLine> growing_;
};

}  // namespace quorle::core
