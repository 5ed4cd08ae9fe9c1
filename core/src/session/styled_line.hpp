#pragma once
// A line of session text with the colour runs that cover it. Lines are immutable once built and shared
// between the session thread and the window as `std::shared_ptr<const StyledLine>`; every edit builds a new
// line. A line keeps its text, spans and raw text in one allocation: the window holds 10,000 of them per
// pane.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/src/session/connection/csi_param.hpp"

namespace quorle::core {

struct LineOperation;

// The order is the number SGR uses.
enum class AnsiColor : std::uint8_t { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

// The kinds of colour, outside VtColor so that they are complete (default member initializers included)
// where VtColor's variant asks whether they can be default-constructed.
namespace vt_color {

// `bold` selects the bright variant of the colour.
struct Ansi {
    AnsiColor color = AnsiColor::White;
    bool bold = false;
    friend constexpr bool operator==(const Ansi&, const Ansi&) = default;
};
struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend constexpr bool operator==(const Rgb&, const Rgb&) = default;
};
// Text echoed by scripts and status messages.
struct Echo {
    friend constexpr bool operator==(const Echo&, const Echo&) = default;
};
// The local echo of each command sent to the server.
struct Output {
    friend constexpr bool operator==(const Output&, const Output&) = default;
};
struct Warn {
    friend constexpr bool operator==(const Warn&, const Warn&) = default;
};
// The terminal's own background.
struct DefaultBackground {
    friend constexpr bool operator==(const DefaultBackground&, const DefaultBackground&) = default;
};

}  // namespace vt_color

struct VtColor {
    using Ansi = vt_color::Ansi;
    using Rgb = vt_color::Rgb;
    using Echo = vt_color::Echo;
    using Output = vt_color::Output;
    using Warn = vt_color::Warn;
    using DefaultBackground = vt_color::DefaultBackground;

    // The order is the tag.
    std::variant<Ansi, Rgb, Echo, Output, Warn, DefaultBackground> value;

    constexpr VtColor() = default;
    template <class C>
    requires std::is_constructible_v<decltype(value), C>
    constexpr VtColor(C c) : value(c) {}  // NOLINT(google-explicit-constructor): a colour is any of its kinds

    friend constexpr bool operator==(const VtColor&, const VtColor&) = default;
};

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// The colour the terminal draws for `color`, alike for text and background.
[[nodiscard]] Rgba display_color(const VtColor& color) noexcept;

struct Style {
    VtColor fg = VtColor::Ansi{AnsiColor::White, false};
    VtColor bg = VtColor::DefaultBackground{};

    // White text on the terminal's background: where every VT processor starts and where SGR 0 returns.
    [[nodiscard]] static constexpr Style default_style() noexcept { return {}; }
    [[nodiscard]] static constexpr Style echo() noexcept {
        return {VtColor::Echo{}, VtColor::DefaultBackground{}};
    }
    [[nodiscard]] static constexpr Style output() noexcept {
        return {VtColor::Output{}, VtColor::DefaultBackground{}};
    }
    [[nodiscard]] static constexpr Style warn() noexcept {
        return {VtColor::Warn{}, VtColor::DefaultBackground{}};
    }

    // The style that one SGR sequence (CSI ... m) with these parameter items sets; no items at all reset it.
    // Codes for what a line cannot show (backgrounds, underline and the like) are skipped; a sequence that
    // holds an unknown code, or that ends inside an extended colour, changes nothing at all.
    [[nodiscard]] Style apply_sgr(std::span<const CsiParam> items) const noexcept;

    friend constexpr bool operator==(const Style&, const Style&) = default;
};

// A colour run over the byte range [begin_pos, end_pos) of a line's text.
struct VtSpan {
    Style style;
    std::size_t begin_pos = 0;
    std::size_t end_pos = 0;
    friend constexpr bool operator==(const VtSpan&, const VtSpan&) = default;
};

// The spans of a line as it stores them, read as `VtSpan` values; valid while the line is unchanged.
class SpanList {
  public:
    // How the records are kept. Each holds its end and text colour (32 bits each); its start only when not
    // every span starts where the one before it ends (the first at 0), its background only when not every
    // background is the default one.
    static constexpr std::uint8_t kTiles = 8;
    static constexpr std::uint8_t kOnDefaultBackground = 16;
    [[nodiscard]] static constexpr std::size_t record_size(std::uint8_t form) noexcept {
        return 16 - ((form & kTiles) != 0 ? 4 : 0) - ((form & kOnDefaultBackground) != 0 ? 4 : 0);
    }

    class iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = VtSpan;
        using difference_type = std::ptrdiff_t;
        using reference = VtSpan;
        using pointer = void;

        iterator() = default;
        [[nodiscard]] VtSpan operator*() const noexcept;
        [[nodiscard]] VtSpan operator[](difference_type n) const noexcept { return *(*this + n); }
        iterator& operator++() noexcept { return *this += 1; }
        iterator operator++(int) noexcept {
            iterator old = *this;
            *this += 1;
            return old;
        }
        iterator& operator--() noexcept { return *this += -1; }
        iterator operator--(int) noexcept {
            iterator old = *this;
            *this += -1;
            return old;
        }
        iterator& operator+=(difference_type n) noexcept {
            record_ += n * static_cast<difference_type>(record_size(form_));
            return *this;
        }
        iterator& operator-=(difference_type n) noexcept { return *this += -n; }
        friend iterator operator+(iterator it, difference_type n) noexcept { return it += n; }
        friend iterator operator+(difference_type n, iterator it) noexcept { return it += n; }
        friend iterator operator-(iterator it, difference_type n) noexcept { return it -= n; }
        friend difference_type operator-(iterator a, iterator b) noexcept {
            return (a.record_ - b.record_) / static_cast<difference_type>(record_size(a.form_));
        }
        friend bool operator==(iterator a, iterator b) noexcept { return a.record_ == b.record_; }
        friend auto operator<=>(iterator a, iterator b) noexcept { return a.record_ <=> b.record_; }

      private:
        friend class SpanList;
        iterator(const std::byte* first, const std::byte* record, std::uint8_t form)
            : first_(first), record_(record), form_(form) {}
        const std::byte* first_ = nullptr;
        const std::byte* record_ = nullptr;
        std::uint8_t form_ = 0;
    };
    using const_iterator = iterator;
    using value_type = VtSpan;
    using size_type = std::size_t;

    SpanList() = default;

    [[nodiscard]] iterator begin() const noexcept { return {records_, records_, form_}; }
    [[nodiscard]] iterator end() const noexcept {
        return {records_, records_ + size_ * record_size(form_), form_};
    }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] bool empty() const noexcept { return size_ == 0; }
    [[nodiscard]] VtSpan operator[](std::size_t i) const noexcept {
        return begin()[static_cast<std::ptrdiff_t>(i)];
    }
    [[nodiscard]] VtSpan front() const noexcept { return (*this)[0]; }
    [[nodiscard]] VtSpan back() const noexcept { return (*this)[size_ - 1]; }
    [[nodiscard]] std::vector<VtSpan> to_vector() const { return {begin(), end()}; }

    friend bool operator==(const SpanList& a, const SpanList& b) noexcept;
    friend bool operator==(const SpanList& a, const std::vector<VtSpan>& b) noexcept;

  private:
    friend class StyledLine;
    SpanList(const std::byte* records, std::size_t size, std::uint8_t form)
        : records_(records), size_(size), form_(form) {}
    const std::byte* records_ = nullptr;
    std::size_t size_ = 0;
    std::uint8_t form_ = 0;
};

class StyledLine;
using SharedStyledLine = std::shared_ptr<const StyledLine>;

// Spans are sorted and cover the text from 0 to its length without gaps or overlaps (empty spans may sit at
// boundaries); all offsets lie on character boundaries. `raw` is the line as the server sent it, escape
// sequences included, CR and LF left out; lines the program makes itself have none.
//
// Texts are limited to 4 GiB and span offsets are kept in 32 bits (larger ones, which no line can use,
// read back as 2^32 - 1). The raw text is kept as the bytes that the text lacks, so that a line without
// escape sequences stores its text once.
class StyledLine {
  public:
    StyledLine() = default;
    // `raw` is kept exactly as given.
    StyledLine(std::string_view text, std::span<const VtSpan> spans,
               std::optional<std::string_view> raw = std::nullopt);
    StyledLine(std::string_view text, std::initializer_list<VtSpan> spans,
               std::optional<std::string_view> raw = std::nullopt)
        : StyledLine(text, std::span<const VtSpan>(spans.begin(), spans.size()), raw) {}
    StyledLine(const StyledLine& other);
    StyledLine& operator=(const StyledLine& other);
    StyledLine(StyledLine&&) noexcept = default;
    StyledLine& operator=(StyledLine&&) noexcept = default;
    ~StyledLine() = default;

    // A line received from the server: `text` must be valid UTF-8; `raw_bytes` becomes `raw` with every
    // invalid sequence replaced by U+FFFD.
    [[nodiscard]] static StyledLine from_server(std::string_view text, std::span<const VtSpan> spans,
                                                std::string_view raw_bytes);
    [[nodiscard]] static StyledLine from_server(std::string_view text, std::initializer_list<VtSpan> spans,
                                                std::string_view raw_bytes) {
        return from_server(text, std::span<const VtSpan>(spans.begin(), spans.size()), raw_bytes);
    }

    // One echo-coloured span over the whole text (also when it is empty), no raw text.
    [[nodiscard]] static StyledLine echo(std::string_view text);
    // The same with the colours of a command's local echo and of a warning.
    [[nodiscard]] static StyledLine output(std::string_view text);
    [[nodiscard]] static StyledLine warn(std::string_view text);

    // `a` continued by `b`: `b`'s spans shift behind `a`'s text; raw texts join where present.
    [[nodiscard]] static StyledLine concat(const StyledLine& a, const StyledLine& b);

    // The edited line, or none for a gag. `line` is released, never changed.
    [[nodiscard]] static SharedStyledLine apply_operation(const LineOperation& operation,
                                                          SharedStyledLine line);

    [[nodiscard]] std::string_view text() const noexcept;
    [[nodiscard]] SpanList spans() const noexcept;
    [[nodiscard]] bool has_raw() const noexcept;
    // Put together from the text on every call.
    [[nodiscard]] std::optional<std::string> raw() const;

    // Offsets from scripts are not trusted: past the end they clamp to the length, inside a character they
    // move back to its start, and a start after the end makes an empty range at the start.
    [[nodiscard]] StyledLine replace_range(std::string_view str, std::size_t begin, std::size_t end,
                                           const Style& style) const;
    [[nodiscard]] StyledLine highlight_range(std::size_t begin, std::size_t end, const Style& style) const;
    [[nodiscard]] StyledLine remove_range(std::size_t begin, std::size_t end) const;

    // What `concat` of this line and `more` gives, in place, with room to spare so that a line that grows
    // by many appends costs what is added. Only for a line that nothing else can see yet.
    void append(const StyledLine& more);
    // Gives back the room `append` kept.
    void shrink_to_fit();

    // The bytes of the line's one allocation, by part.
    struct Storage {
        std::size_t header = 0;
        std::size_t spans = 0;
        std::size_t text = 0;
        std::size_t raw = 0;
        [[nodiscard]] std::size_t total() const noexcept { return header + spans + text + raw; }
    };
    [[nodiscard]] Storage storage() const noexcept;

    friend bool operator==(const StyledLine& a, const StyledLine& b);

  private:
    struct Header;
    [[nodiscard]] Header header() const noexcept;
    void set_header(const Header& h) noexcept;
    [[nodiscard]] const std::byte* span_records() const noexcept;
    [[nodiscard]] std::uint8_t span_form() const noexcept;
    [[nodiscard]] const std::byte* text_bytes() const noexcept;
    [[nodiscard]] const std::byte* raw_bytes() const noexcept;
    [[nodiscard]] StyledLine with_spans(std::span<const VtSpan> spans) const;
    [[nodiscard]] static StyledLine joined(const StyledLine& a, const StyledLine& b, bool growable);

    // Header, span records, text, raw encoding; null for an empty line without raw text.
    std::unique_ptr<std::byte[]> data_;
};

}  // namespace quorle::core
