/*
 * Reads JSON text into a JsonValue tree and reports failures with a line and column. parse_json
 * feeds nlohmann's SAX parser through an iterator that records the read position, and the tree
 * builder uses that position when an event alone doesn't say enough. Numbers stay as text in the
 * tree and are converted only when an accessor asks, so range and form are judged there. Writing
 * is separate and starts from nlohmann's ordered_json, not from JsonValue.
 */
#include "base/json.hpp"

#include <fmt/format.h>

#include <charconv>
#include <iterator>
#include <string_view>

namespace quorle::base {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A character iterator that records how far nlohmann's lexer has read, so that the builder knows where the
// token of each event ends (the lexer gives that only to errors).
class TrackedChars {
  public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    TrackedChars(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}

    reference operator*() const { return *at_; }
    // The position goes through a shared pointer because the parser works on its own copies of the
    // iterator; a position kept inside the iterator would never reach the builder.
    TrackedChars& operator++() {
        *furthest_ = ++at_;
        return *this;
    }
    TrackedChars operator++(int) {
        TrackedChars before = *this;
        ++*this;
        return before;
    }
    friend bool operator==(const TrackedChars& a, const TrackedChars& b) { return a.at_ == b.at_; }

  private:
    const char* at_;
    const char** furthest_;
};

// Builds the value tree from nlohmann's SAX events; it keeps members in order and duplicates as they are.
class TreeBuilder {
  public:
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    TreeBuilder(std::string_view text, const char* const* read_up_to, std::size_t max_depth)
        : text_(text), read_up_to_(read_up_to), max_depth_(max_depth) {}

    bool null() { return put(JsonValue{}); }
    bool boolean(bool v) {
        JsonValue value;
        value.kind = JsonValue::Kind::Boolean;
        value.boolean = v;
        return put(std::move(value));
    }
    // The lexer hands over 0 for "-0" too; only the text tells them apart.
    bool number_integer(std::int64_t v) {
        return put(number(v == 0 && last_number_is_negative_zero() ? "-0" : std::to_string(v)));
    }
    bool number_unsigned(std::uint64_t v) { return put(number(std::to_string(v))); }
    // The double is ignored in favour of the literal, so 1.50 keeps its last zero. Integers too
    // large for 64 bits also arrive here, and keep all their digits.
    bool number_float(double, const string_t& literal) { return put(number(literal)); }
    bool string(string_t& s) {
        JsonValue value;
        value.kind = JsonValue::Kind::String;
        value.text = std::move(s);
        return put(std::move(value));
    }
    bool binary(binary_t&) { return false; }
    bool start_object(std::size_t) { return open(JsonValue::Kind::Object); }
    // The key waits in the object's own frame until its value is complete, so keys of nested
    // objects can't overwrite it.
    bool key(string_t& k) {
        stack_.back().pending_key = std::move(k);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonValue::Kind::Array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& ex) {
        error_position_ = position;
        // Only the lexer's own words, before the token it quotes: the token is document text.
        std::string_view what = ex.what();
        what = what.substr(0, what.find("; last read: '"));
        // The string faults are tested before root_done_, so a malformed string after a complete
        // value is reported as a string fault, not as trailing characters.
        if (what.find("ill-formed UTF-8") != std::string_view::npos) {
            error_kind_ = "invalid UTF-8 in a string";
        } else if (what.find("control character") != std::string_view::npos) {
            error_kind_ = "control character in a string";
        } else if (what.find("backslash") != std::string_view::npos ||
                   what.find("'\\u'") != std::string_view::npos ||
                   what.find("surrogate") != std::string_view::npos) {
            error_kind_ = "invalid escape in a string";
        } else if (root_done_) {
            // The value was complete: the lexer stumbled over what follows it.
            error_kind_ = "trailing characters";
        } else if (what.find("unexpected end of input") != std::string_view::npos) {
            error_kind_ = "unexpected end of input";
        } else {
            error_kind_ = "syntax error";
        }
        return false;
    }

    [[nodiscard]] bool too_deep() const { return too_deep_; }
    [[nodiscard]] std::size_t too_deep_at() const { return too_deep_at_; }
    [[nodiscard]] std::size_t error_position() const { return error_position_; }
    [[nodiscard]] std::string_view error_kind() const { return error_kind_; }
    JsonValue take_root() { return std::move(root_); }

  private:
    struct Frame {
        JsonValue value;
        std::string pending_key;
    };

    static JsonValue number(std::string literal) {
        JsonValue value;
        value.kind = JsonValue::Kind::Number;
        value.text = std::move(literal);
        return value;
    }

    // Places a finished value: as the root when no container is open, else in the innermost one,
    // under its pending key if that is an object.
    bool put(JsonValue value) {
        if (stack_.empty()) {
            root_ = std::move(value);
            root_done_ = true;
            return true;
        }
        Frame& top = stack_.back();
        if (top.value.kind == JsonValue::Kind::Object) {
            top.value.members.emplace_back(std::move(top.pending_key), std::move(value));
            top.pending_key.clear();
        } else {
            top.value.items.push_back(std::move(value));
        }
        return true;
    }

    bool open(JsonValue::Kind kind) {
        // The stack holds the containers still open, so a limit of 2 accepts [[1]] and refuses the
        // third bracket of [[[1]]]. Returning false makes the parser stop.
        if (stack_.size() >= max_depth_) {
            too_deep_ = true;
            too_deep_at_ = read_offset() - 1;  // the bracket just read
            return false;
        }
        Frame frame;
        frame.value.kind = kind;
        stack_.push_back(std::move(frame));
        return true;
    }

    bool close() {
        // The frame must be gone before put() runs, since put() adds to the top of the stack. In
        // {"a":[1]}, closing the array pops its frame, which leaves the object on top to take the
        // array under "a"; closing the object then makes it the root.
        JsonValue done = std::move(stack_.back().value);
        stack_.pop_back();
        return put(std::move(done));
    }

    [[nodiscard]] std::size_t read_offset() const {
        return static_cast<std::size_t>(*read_up_to_ - text_.data());
    }

    // At a number event the lexer has read the number and, unless the text ended, the character after it.
    [[nodiscard]] bool last_number_is_negative_zero() const {
        // For [-0] the text read so far is "[-0]"; dropping the bracket leaves "[-0", which ends
        // with "-0". When the text ends right after the number, its last character is the 0 itself
        // and nothing is dropped.
        std::string_view read = text_.substr(0, read_offset());
        if (!read.empty() && read.back() != '0') read.remove_suffix(1);
        return read.ends_with("-0");
    }

    // A view, not a copy: the text must outlive the builder, and read_up_to_ must point into this
    // same buffer for the offsets to hold.
    std::string_view text_;
    const char* const* read_up_to_;
    std::size_t max_depth_;
    std::vector<Frame> stack_;
    JsonValue root_;
    bool root_done_ = false;
    bool too_deep_ = false;
    std::size_t too_deep_at_ = 0;
    std::size_t error_position_ = 0;
    std::string_view error_kind_ = "syntax error";
};

// Line and column (both from 1, column in characters) of a byte offset.
std::string where(std::string_view text, std::size_t offset) {
    // An error at the end of input may lie past the last byte, so the offset is clamped before the
    // loop indexes the text.
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return fmt::format("line {} column {}", line, column);
}

template <class T>
std::optional<T> parse_integer(std::string_view text) {
    T value{};
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be consumed. For "2.5" from_chars stops at the point after reading 2,
    // and the result is nothing rather than a truncated 2; "1e3" fails the same way.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

}  // namespace

JsonValue::JsonValue() = default;
JsonValue::~JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
// Being noexcept lets std::vector move its elements when it grows; otherwise growing the builder's
// stack would copy each open container with its contents.
JsonValue::JsonValue(JsonValue&&) noexcept = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue& JsonValue::operator=(JsonValue&&) noexcept = default;

// Scans in document order, so the first of several duplicate members wins. A member whose value is
// null still gives a pointer; nullptr means that the member is absent or this is not an object.
const JsonValue* JsonValue::find(std::string_view name) const noexcept {
    if (kind != Kind::Object) return nullptr;
    for (const auto& [key, value] : members) {
        if (key == name) return &value;
    }
    return nullptr;
}

std::optional<std::uint64_t> JsonValue::as_u64() const noexcept {
    // Any minus sign is refused, so "-0" gives nothing here although as_i64 reads it as 0.
    if (kind != Kind::Number || text.empty() || text.front() == '-') return std::nullopt;
    return parse_integer<std::uint64_t>(text);
}

std::optional<std::int64_t> JsonValue::as_i64() const noexcept {
    if (kind != Kind::Number) return std::nullopt;
    return parse_integer<std::int64_t>(text);
}

std::optional<double> JsonValue::as_f64() const noexcept {
    if (kind != Kind::Number) return std::nullopt;
    // Not strtod: it follows the process locale, which the GUI toolkit sets from the environment, and a
    // decimal comma would cut "2.5" to 2.
    const char* first = text.data();
    const char* last = first + text.size();
    double value = 0;
    auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond a double: zero or infinity with its sign, as the reader's own conversion gives.
        long double wide = 0;
        // Where long double has the wider range, as on x86-64 Linux, "1e-400" is read here and
        // narrows to 0. Assigning to result again makes the check below judge this second
        // conversion.
        result = std::from_chars(first, last, wide);
        value = static_cast<double>(wide);
    }
    if (result.ec != std::errc() || result.ptr != last) return std::nullopt;
    return value;
}

// Goes by spelling, not value: 1.0 and 1e3 are not integers, while a whole number too long for 64
// bits is one, even though as_u64 and as_i64 give nothing for it.
bool JsonValue::is_integer() const noexcept {
    return kind == Kind::Number && text.find_first_of(".eE") == std::string::npos;
}

std::string_view JsonValue::kind_name() const noexcept {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "boolean";
        case Kind::Number:
            return is_integer() ? "integer" : "floating point";
        case Kind::String:
            return "string";
        case Kind::Array:
            return "sequence";
        case Kind::Object:
            return "map";
    }
    return "value";
}

Result<JsonValue> parse_json(std::string_view text, JsonReadOptions options) {
    // nlohmann's parser would silently skip a leading byte-order mark, so it has to be refused
    // before parsing.
    if (text.starts_with(kBom)) return fail("byte-order mark before the JSON value at line 1 column 1");
    // The iterators and the builder all hold this variable's address, so it must outlive them.
    // Starting at the text's first byte makes the offset 0 before anything is read.
    const char* read_up_to = text.data();
    TreeBuilder builder(text, &read_up_to, options.max_depth);
    const bool ok = nlohmann::json::sax_parse(TrackedChars(text.data(), &read_up_to),
                                              TrackedChars(text.data() + text.size(), &read_up_to), &builder,
                                              nlohmann::json::input_format_t::json,
                                              /*strict=*/true, /*ignore_comments=*/false);
    // Tested before the general failure: when the builder refuses a bracket, the parser stops
    // without calling parse_error, so the builder's error kind and position would still be their
    // defaults.
    if (builder.too_deep()) {
        return fail(fmt::format("JSON nested deeper than {} levels at {}", options.max_depth,
                                where(text, builder.too_deep_at())));
    }
    if (!ok) {
        // nlohmann reports the position one past the offending character.
        const std::size_t at = builder.error_position() > 0 ? builder.error_position() - 1 : 0;
        return fail(fmt::format("{} at {}", builder.error_kind(), where(text, at)));
    }
    return builder.take_root();
}

// Indents by two spaces, keeps members in insertion order and leaves non-ASCII characters as they
// are instead of escaping them.
std::string write_json_pretty(const nlohmann::ordered_json& value) {
    // dump() throws on a string that is not UTF-8; such a string (a path, say) is written with U+FFFD
    // instead.
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace quorle::base
