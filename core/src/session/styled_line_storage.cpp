// How a line keeps its parts in one allocation: a header, the span records, the text, and the raw text as
// a list of operations over the text (copy so many text bytes, insert these bytes, skip so many text bytes).
// A raw text equal to the text takes no bytes at all; one with escape sequences keeps only them.

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

#include "base/utf8.hpp"
#include "core/src/session/styled_line.hpp"

namespace quorle::core {

struct StyledLine::Header {
    std::uint32_t text_size = 0;
    std::uint32_t span_count = 0;
    // Bytes of the raw operations.
    std::uint32_t raw_size = 0;
    std::uint8_t flags = 0;
};

namespace {

// Three 32-bit sizes and the flags, unaligned: every part is read with memcpy.
constexpr std::size_t kHeaderSize = 13;
static_assert(sizeof(StyledLine) == sizeof(void*));

enum Flags : std::uint8_t {
    kHasRaw = 1,
    // The raw text is the text itself; no operations are stored.
    kRawIsText = 2,
    // Every part has room up to the next power of two, for `append`.
    kGrowable = 4,
};
// How the span records are kept (SpanList::kTiles, SpanList::kOnDefaultBackground).
constexpr std::uint8_t kSpanForm = SpanList::kTiles | SpanList::kOnDefaultBackground;
static_assert((kSpanForm & (kHasRaw | kRawIsText | kGrowable)) == 0);

enum class RawOp : std::uint8_t { Copy = 0, Insert = 1, Skip = 2 };

constexpr std::uint32_t kMaxOffset = std::numeric_limits<std::uint32_t>::max();

template <class T>
T load(const std::byte* p) noexcept {
    T value;
    std::memcpy(&value, p, sizeof value);
    return value;
}

// memcpy without its null-pointer trap for empty parts.
void copy_bytes(std::byte* to, const std::byte* from, std::size_t n) noexcept {
    if (n > 0) std::memcpy(to, from, n);
}

void copy_bytes(std::byte* to, const char* from, std::size_t n) noexcept {
    if (n > 0) std::memcpy(to, from, n);
}

template <class T>
void store(std::byte* p, const T& value) noexcept {
    std::memcpy(p, &value, sizeof value);
}

// A colour in 32 bits: the kind in the top byte, its components below.
std::uint32_t pack_color(const VtColor& color) noexcept {
    std::uint32_t payload = 0;
    if (const auto* ansi = std::get_if<VtColor::Ansi>(&color.value)) {
        payload = static_cast<std::uint32_t>(ansi->color) | (ansi->bold ? 8u : 0u);
    } else if (const auto* rgb = std::get_if<VtColor::Rgb>(&color.value)) {
        payload = (std::uint32_t{rgb->r} << 16) | (std::uint32_t{rgb->g} << 8) | rgb->b;
    }
    return (static_cast<std::uint32_t>(color.value.index()) << 24) | payload;
}

VtColor unpack_color(std::uint32_t packed) noexcept {
    const auto byte = [&](int shift) { return static_cast<std::uint8_t>((packed >> shift) & 0xFF); };
    switch (packed >> 24) {
        case 0:
            return VtColor::Ansi{static_cast<AnsiColor>(packed & 7), (packed & 8) != 0};
        case 1:
            return VtColor::Rgb{byte(16), byte(8), byte(0)};
        case 2:
            return VtColor::Echo{};
        case 3:
            return VtColor::Output{};
        case 4:
            return VtColor::Warn{};
        default:
            return VtColor::DefaultBackground{};
    }
}

std::uint32_t narrow_offset(std::uint64_t offset) noexcept {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(offset, kMaxOffset));
}

// A record: end, text colour, then the start and the background where the form keeps them.
void store_span(std::byte* record, const VtSpan& span, std::size_t shift, std::uint8_t form) noexcept {
    store(record, narrow_offset(std::uint64_t{span.end_pos} + shift));
    store(record + 4, pack_color(span.style.fg));
    std::size_t at = 8;
    if ((form & SpanList::kTiles) == 0) {
        store(record + at, narrow_offset(std::uint64_t{span.begin_pos} + shift));
        at += 4;
    }
    if ((form & SpanList::kOnDefaultBackground) == 0) store(record + at, pack_color(span.style.bg));
}

// Writes `spans`, shifted by `shift`, from `out` on.
template <class Spans>
void store_spans(std::byte* out, const Spans& spans, std::size_t shift, std::uint8_t form) noexcept {
    const std::size_t size = SpanList::record_size(form);
    for (const VtSpan span : spans) {
        store_span(out, span, shift, form);
        out += size;
    }
}

// The most compact form that keeps these spans (shifted by `shift`) as stored, when they follow spans that
// ended at `end`; and where they end.
struct FormScan {
    std::uint8_t form = kSpanForm;
    std::uint32_t end = 0;
};

template <class Spans>
FormScan scan_form(const Spans& spans, std::uint32_t end = 0, std::size_t shift = 0) noexcept {
    FormScan scan{kSpanForm, end};
    for (const VtSpan span : spans) {
        if (narrow_offset(std::uint64_t{span.begin_pos} + shift) != scan.end)
            scan.form = static_cast<std::uint8_t>(scan.form & ~SpanList::kTiles);
        if (!std::holds_alternative<VtColor::DefaultBackground>(span.style.bg.value))
            scan.form = static_cast<std::uint8_t>(scan.form & ~SpanList::kOnDefaultBackground);
        scan.end = narrow_offset(std::uint64_t{span.end_pos} + shift);
    }
    return scan;
}

std::uint32_t checked_size(std::size_t size) {
    if (size > kMaxOffset) throw std::length_error("a line holds at most 4 GiB");
    return static_cast<std::uint32_t>(size);
}

// Room for `n` in a growable part.
std::size_t room(std::size_t n, bool growable) noexcept { return growable && n > 0 ? std::bit_ceil(n) : n; }

// The parts' places for a line with this header.
struct Layout {
    std::size_t spans;
    std::size_t text;
    std::size_t raw;
    std::size_t total;
};

template <class H>
Layout layout_of(const H& h) noexcept {
    const bool growable = (h.flags & kGrowable) != 0;
    Layout at{};
    at.spans = kHeaderSize;
    at.text = at.spans + room(h.span_count, growable) * SpanList::record_size(h.flags);
    at.raw = at.text + room(h.text_size, growable);
    at.total = at.raw + room(h.raw_size, growable);
    return at;
}

// --- Raw operations: each is a LEB128 number holding the count and the kind (low two bits); an insert is
// followed by its bytes.

std::size_t number_size(std::uint64_t n) noexcept {
    std::size_t size = 1;
    while (n >= 0x80) {
        n >>= 7;
        ++size;
    }
    return size;
}

std::uint64_t op_word(RawOp op, std::size_t count) noexcept {
    return (std::uint64_t{count} << 2) | static_cast<std::uint64_t>(op);
}

// memcpy for the few bytes of an escape sequence, without a call: 8 to 16 bytes as two words that may
// overlap, fewer one by one.
void copy_short(std::byte* to, const char* from, std::size_t n) noexcept {
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else {
        for (std::size_t i = 0; i < n; ++i) to[i] = static_cast<std::byte>(from[i]);
    }
}

// Counts the bytes of the operations it is given, or writes them where `out` points.
class OpSink {
  public:
    explicit OpSink(std::byte* out = nullptr) : out_(out) {}

    void op(RawOp op, std::size_t count) noexcept {
        if (count == 0) return;
        std::uint64_t n = op_word(op, count);
        if (n < 0x80) {
            if (out_ != nullptr) out_[size_] = static_cast<std::byte>(n);
            ++size_;
            return;
        }
        if (out_ == nullptr) {
            size_ += number_size(n);
            return;
        }
        while (n >= 0x80) {
            out_[size_++] = static_cast<std::byte>((n & 0x7F) | 0x80);
            n >>= 7;
        }
        out_[size_++] = static_cast<std::byte>(n);
    }
    void insert(std::string_view bytes) noexcept {
        if (bytes.empty()) return;
        op(RawOp::Insert, bytes.size());
        if (out_ != nullptr) copy_short(out_ + size_, bytes.data(), bytes.size());
        size_ += bytes.size();
    }
    void append(std::span<const std::byte> ops) noexcept {
        if (out_ != nullptr && !ops.empty()) std::memcpy(out_ + size_, ops.data(), ops.size());
        size_ += ops.size();
    }
    [[nodiscard]] std::size_t size() const noexcept { return size_; }

  private:
    std::byte* out_;
    std::size_t size_ = 0;
};

// The length of the common start of `a` and `b`, eight bytes at a time; the last bytes are compared as
// the eight that end there, which overlap bytes already found equal.
std::size_t common_prefix(const char* a, const char* b, std::size_t n) noexcept {
    std::size_t k = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const auto mismatch = [&](std::size_t at) {
            const auto x = load<std::uint64_t>(reinterpret_cast<const std::byte*>(a + at));
            const auto y = load<std::uint64_t>(reinterpret_cast<const std::byte*>(b + at));
            return x ^ y;
        };
        if (n >= 8) {
            for (; k + 8 <= n; k += 8) {
                if (const std::uint64_t diff = mismatch(k); diff != 0)
                    return k + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
            }
            if (k == n) return n;
            const std::uint64_t diff = mismatch(n - 8);
            return diff == 0 ? n : n - 8 + static_cast<std::size_t>(std::countr_zero(diff)) / 8;
        }
    }
    while (k < n && a[k] == b[k]) ++k;
    return k;
}

// Where `c` next stands in `text` from `from` on, or its length.
std::size_t find_byte(std::string_view text, std::size_t from, char c) noexcept {
    const void* found = std::memchr(text.data() + from, c, text.size() - from);
    return found == nullptr ? text.size()
                            : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

// Walks `raw` as runs copied from `text` and runs inserted: the text is matched into the raw text from the
// left, the bytes between its matches inserted. False when the text is not found in order inside the raw
// text (a line edited since).
template <class Visit>
bool walk_raw(std::string_view text, std::string_view raw, Visit&& visit) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (j < raw.size()) {
        const std::size_t copied =
            common_prefix(raw.data() + j, text.data() + i, std::min(raw.size() - j, text.size() - i));
        if (copied > 0) visit(false, j, copied);
        i += copied;
        j += copied;
        if (j == raw.size()) break;
        const std::size_t next = i < text.size() ? find_byte(raw, j, text[i]) : raw.size();
        visit(true, j, next - j);
        j = next;
    }
    return i == text.size();
}

// The raw operations of one raw text, found in one walk and written once the line's storage is there. A
// raw text of up to kBuffered bytes is encoded into a buffer on the way (its operations take at most three
// times its size); a longer one is walked again to write.
class RawPlan {
  public:
    RawPlan(std::string_view text, std::string_view raw) : text_(text), raw_(raw) {
        buffered_ = raw.size() <= kBuffered;
        OpSink sink(buffered_ ? buffer_.data() : nullptr);
        whole_ = !walk_raw(text, raw, [&](bool insert, std::size_t at, std::size_t n) {
            if (insert) {
                sink.insert(raw.substr(at, n));
            } else {
                sink.op(RawOp::Copy, n);
            }
        });
        if (!whole_) {
            size_ = sink.size();
            return;
        }
        OpSink whole;
        write_whole(whole);
        size_ = whole.size();
    }

    [[nodiscard]] std::size_t size() const noexcept { return size_; }

    void write(std::byte* out) const {
        OpSink sink(out);
        if (whole_) {
            write_whole(sink);
        } else if (buffered_) {
            sink.append({buffer_.data(), size_});
        } else {
            (void)walk_raw(text_, raw_, [&](bool insert, std::size_t at, std::size_t n) {
                if (insert) {
                    sink.insert(raw_.substr(at, n));
                } else {
                    sink.op(RawOp::Copy, n);
                }
            });
        }
    }

  private:
    // The whole raw text inserted, the text skipped.
    void write_whole(OpSink& sink) const noexcept {
        sink.insert(raw_);
        sink.op(RawOp::Skip, text_.size());
    }

    // Every run is at least a byte and its count fits two bytes below 4 KiB.
    static constexpr std::size_t kBuffered = 340;
    std::string_view text_;
    std::string_view raw_;
    std::array<std::byte, 3 * kBuffered> buffer_;
    std::size_t size_ = 0;
    bool buffered_ = false;
    bool whole_ = false;
};

// Decodes the operations back into the raw text.
std::string decode_raw(std::string_view text, std::span<const std::byte> ops) {
    std::string out;
    std::size_t pos = 0;
    std::size_t i = 0;
    while (i < ops.size()) {
        std::uint64_t word = 0;
        int shift = 0;
        std::uint8_t byte = 0;
        do {
            byte = static_cast<std::uint8_t>(ops[i++]);
            word |= std::uint64_t{byte & 0x7Fu} << shift;
            shift += 7;
        } while ((byte & 0x80) != 0 && i < ops.size());
        const auto count = static_cast<std::size_t>(word >> 2);
        switch (static_cast<RawOp>(word & 3)) {
            case RawOp::Copy:
                out.append(text.substr(std::min(pos, text.size()), count));
                pos += count;
                break;
            case RawOp::Insert: {
                const std::size_t n = std::min(count, ops.size() - i);
                out.append(reinterpret_cast<const char*>(ops.data() + i), n);
                i += n;
                break;
            }
            case RawOp::Skip:
                pos += count;
                break;
        }
    }
    return out;
}

}  // namespace

// --- Building

StyledLine::StyledLine(std::string_view text, std::span<const VtSpan> spans,
                       std::optional<std::string_view> raw) {
    Header h{checked_size(text.size()), checked_size(spans.size()), 0, scan_form(spans).form};
    std::optional<RawPlan> plan;
    if (raw) {
        h.flags |= kHasRaw;
        if (*raw == text) {
            h.flags |= kRawIsText;
        } else {
            plan.emplace(text, *raw);
            h.raw_size = checked_size(plan->size());
        }
    }
    if (h.text_size == 0 && h.span_count == 0 && (h.flags & kHasRaw) == 0) return;
    const Layout at = layout_of(h);
    data_ = std::make_unique_for_overwrite<std::byte[]>(at.total);
    set_header(h);
    store_spans(data_.get() + at.spans, spans, 0, h.flags);
    copy_bytes(data_.get() + at.text, text.data(), text.size());
    if (plan) plan->write(data_.get() + at.raw);
}

StyledLine::StyledLine(const StyledLine& other) {
    if (!other.data_) return;
    Header h = other.header();
    if ((h.flags & kGrowable) == 0) {
        const std::size_t total = layout_of(h).total;
        data_ = std::make_unique_for_overwrite<std::byte[]>(total);
        copy_bytes(data_.get(), other.data_.get(), total);
        return;
    }
    h.flags = static_cast<std::uint8_t>(h.flags & ~kGrowable);
    const Layout at = layout_of(h);
    data_ = std::make_unique_for_overwrite<std::byte[]>(at.total);
    set_header(h);
    copy_bytes(data_.get() + at.spans, other.span_records(), h.span_count * SpanList::record_size(h.flags));
    copy_bytes(data_.get() + at.text, other.text_bytes(), h.text_size);
    copy_bytes(data_.get() + at.raw, other.raw_bytes(), h.raw_size);
}

StyledLine& StyledLine::operator=(const StyledLine& other) {
    if (this != &other) *this = StyledLine(other);
    return *this;
}

StyledLine StyledLine::from_server(std::string_view text, std::span<const VtSpan> spans,
                                   std::string_view raw_bytes) {
    if (base::is_valid_utf8(raw_bytes)) return StyledLine(text, spans, raw_bytes);
    const std::string raw = base::lossy_utf8(raw_bytes);
    return StyledLine(text, spans, std::string_view(raw));
}

StyledLine StyledLine::with_spans(std::span<const VtSpan> spans) const {
    const Header old = header();
    if ((old.flags & kHasRaw) == 0) return StyledLine(text(), spans);
    // The text is the same, so the raw operations are too.
    const std::uint8_t form = scan_form(spans).form;
    const Header h{old.text_size, checked_size(spans.size()), old.raw_size,
                   static_cast<std::uint8_t>((old.flags & (kHasRaw | kRawIsText)) | form)};
    const Layout at = layout_of(h);
    StyledLine out;
    out.data_ = std::make_unique_for_overwrite<std::byte[]>(at.total);
    out.set_header(h);
    store_spans(out.data_.get() + at.spans, spans, 0, form);
    copy_bytes(out.data_.get() + at.text, text_bytes(), h.text_size);
    copy_bytes(out.data_.get() + at.raw, raw_bytes(), h.raw_size);
    return out;
}

namespace {

// The raw operations that stand for one side of a join: its own, its text copied, or its text skipped.
struct JoinSide {
    bool has_raw;
    bool raw_is_text;
    std::size_t text_size;
    std::span<const std::byte> ops;

    // Whether the joined raw text can still be this side's text.
    [[nodiscard]] bool keeps_raw_as_text() const noexcept {
        return raw_is_text || (!has_raw && text_size == 0);
    }
    void write(OpSink& sink) const noexcept {
        if (!has_raw) {
            sink.op(RawOp::Skip, text_size);
        } else if (raw_is_text) {
            sink.op(RawOp::Copy, text_size);
        } else {
            sink.append(ops);
        }
    }
};

// The form of the spans of `a` followed by those of `b`, shifted by the length of `a`'s text.
std::uint8_t joined_form(std::uint8_t a_form, SpanList a, std::uint8_t b_form, SpanList b,
                         std::uint32_t shift) noexcept {
    std::uint8_t form = static_cast<std::uint8_t>(a_form & b_form);
    if ((form & SpanList::kTiles) != 0 && !b.empty()) {
        // `b` starts at 0 when it tiles; shifted, it must start where `a` ends.
        const std::uint32_t a_end = a.empty() ? 0 : narrow_offset(a.back().end_pos);
        if (shift != a_end) form = static_cast<std::uint8_t>(form & ~SpanList::kTiles);
    }
    return form;
}

}  // namespace

std::uint8_t StyledLine::span_form() const noexcept {
    const Header h = header();
    // No spans keep every form.
    return h.span_count == 0 ? kSpanForm : static_cast<std::uint8_t>(h.flags & kSpanForm);
}

StyledLine StyledLine::joined(const StyledLine& a, const StyledLine& b, bool growable) {
    const Header ha = a.header();
    const Header hb = b.header();
    const JoinSide sa{
        (ha.flags & kHasRaw) != 0, (ha.flags & kRawIsText) != 0, ha.text_size, {a.raw_bytes(), ha.raw_size}};
    const JoinSide sb{
        (hb.flags & kHasRaw) != 0, (hb.flags & kRawIsText) != 0, hb.text_size, {b.raw_bytes(), hb.raw_size}};
    const std::uint8_t a_form = a.span_form();
    const std::uint8_t form = joined_form(a_form, a.spans(), b.span_form(), b.spans(), ha.text_size);
    Header h{checked_size(std::size_t{ha.text_size} + hb.text_size),
             checked_size(std::size_t{ha.span_count} + hb.span_count), 0, form};
    if (sa.has_raw || sb.has_raw) {
        h.flags |= kHasRaw;
        if (sa.keeps_raw_as_text() && sb.keeps_raw_as_text()) {
            h.flags |= kRawIsText;
        } else {
            OpSink count;
            sa.write(count);
            sb.write(count);
            h.raw_size = checked_size(count.size());
        }
    }
    StyledLine out;
    if (h.text_size == 0 && h.span_count == 0 && (h.flags & kHasRaw) == 0) return out;
    if (growable) h.flags |= kGrowable;
    const Layout at = layout_of(h);
    out.data_ = std::make_unique_for_overwrite<std::byte[]>(at.total);
    out.set_header(h);
    std::byte* spans = out.data_.get() + at.spans;
    if (a_form == form) {
        copy_bytes(spans, a.span_records(), ha.span_count * SpanList::record_size(form));
    } else {
        store_spans(spans, a.spans(), 0, form);
    }
    store_spans(spans + ha.span_count * SpanList::record_size(form), b.spans(), ha.text_size, form);
    copy_bytes(out.data_.get() + at.text, a.text_bytes(), ha.text_size);
    copy_bytes(out.data_.get() + at.text + ha.text_size, b.text_bytes(), hb.text_size);
    if (h.raw_size > 0) {
        OpSink write(out.data_.get() + at.raw);
        sa.write(write);
        sb.write(write);
    }
    return out;
}

StyledLine StyledLine::concat(const StyledLine& a, const StyledLine& b) { return joined(a, b, false); }

void StyledLine::append(const StyledLine& more) {
    const Header h = header();
    const Header hm = more.header();
    const bool has_raw = (h.flags & kHasRaw) != 0;
    const JoinSide side{(hm.flags & kHasRaw) != 0,
                        (hm.flags & kRawIsText) != 0,
                        hm.text_size,
                        {more.raw_bytes(), hm.raw_size}};
    // In place only when this line's raw form stays (no raw on either side, a raw equal to the text that
    // stays so, or operations that only need more after them) and so does the form of its spans.
    const bool raw_stays = !has_raw                      ? !side.has_raw
                           : (h.flags & kRawIsText) != 0 ? side.keeps_raw_as_text()
                                                         : true;
    const std::uint8_t form = span_form();
    const bool form_stays = joined_form(form, spans(), more.span_form(), more.spans(), h.text_size) == form;
    if ((h.flags & kGrowable) == 0 || !raw_stays || !form_stays) {
        *this = joined(*this, more, true);
        return;
    }
    std::size_t added_raw = 0;
    if (has_raw && (h.flags & kRawIsText) == 0) {
        OpSink count;
        side.write(count);
        added_raw = count.size();
    }
    const Header next{checked_size(std::size_t{h.text_size} + hm.text_size),
                      checked_size(std::size_t{h.span_count} + hm.span_count),
                      checked_size(std::size_t{h.raw_size} + added_raw), h.flags};
    const Layout now_at = layout_of(h);
    const Layout next_at = layout_of(next);
    if (now_at.text != next_at.text || now_at.raw != next_at.raw || now_at.total != next_at.total) {
        *this = joined(*this, more, true);
        return;
    }
    std::byte* data = data_.get();
    store_spans(data + now_at.spans + h.span_count * SpanList::record_size(h.flags), more.spans(),
                h.text_size, h.flags);
    copy_bytes(data + now_at.text + h.text_size, more.text_bytes(), hm.text_size);
    if (added_raw > 0) {
        OpSink write(data + now_at.raw + h.raw_size);
        side.write(write);
    }
    set_header(next);
}

void StyledLine::shrink_to_fit() {
    if (data_ && (header().flags & kGrowable) != 0) *this = StyledLine(*this);
}

// --- Reading

StyledLine::Header StyledLine::header() const noexcept {
    if (!data_) return {};
    const std::byte* p = data_.get();
    return {load<std::uint32_t>(p), load<std::uint32_t>(p + 4), load<std::uint32_t>(p + 8),
            load<std::uint8_t>(p + 12)};
}

void StyledLine::set_header(const Header& h) noexcept {
    std::byte* p = data_.get();
    store(p, h.text_size);
    store(p + 4, h.span_count);
    store(p + 8, h.raw_size);
    store(p + 12, h.flags);
}

const std::byte* StyledLine::span_records() const noexcept {
    return data_ ? data_.get() + kHeaderSize : nullptr;
}

const std::byte* StyledLine::text_bytes() const noexcept {
    return data_ ? data_.get() + layout_of(header()).text : nullptr;
}

const std::byte* StyledLine::raw_bytes() const noexcept {
    return data_ ? data_.get() + layout_of(header()).raw : nullptr;
}

std::string_view StyledLine::text() const noexcept {
    if (!data_) return {};
    return {reinterpret_cast<const char*>(text_bytes()), header().text_size};
}

SpanList StyledLine::spans() const noexcept {
    const Header h = header();
    return {span_records(), h.span_count, static_cast<std::uint8_t>(h.flags & kSpanForm)};
}

bool StyledLine::has_raw() const noexcept { return (header().flags & kHasRaw) != 0; }

std::optional<std::string> StyledLine::raw() const {
    const Header h = header();
    if ((h.flags & kHasRaw) == 0) return std::nullopt;
    if ((h.flags & kRawIsText) != 0) return std::string(text());
    return decode_raw(text(), {raw_bytes(), h.raw_size});
}

StyledLine::Storage StyledLine::storage() const noexcept {
    if (!data_) return {};
    const Header h = header();
    const Layout at = layout_of(h);
    return {kHeaderSize, at.text - at.spans, at.raw - at.text, at.total - at.raw};
}

bool operator==(const StyledLine& a, const StyledLine& b) {
    if (a.text() != b.text() || a.spans() != b.spans() || a.has_raw() != b.has_raw()) return false;
    return a.raw() == b.raw();
}

VtSpan SpanList::iterator::operator*() const noexcept {
    const std::uint32_t end = load<std::uint32_t>(record_);
    const VtColor fg = unpack_color(load<std::uint32_t>(record_ + 4));
    std::size_t at = 8;
    std::uint32_t begin = 0;
    if ((form_ & kTiles) != 0) {
        if (record_ != first_) begin = load<std::uint32_t>(record_ - record_size(form_));
    } else {
        begin = load<std::uint32_t>(record_ + at);
        at += 4;
    }
    const VtColor bg = (form_ & kOnDefaultBackground) != 0 ? VtColor(VtColor::DefaultBackground{})
                                                           : unpack_color(load<std::uint32_t>(record_ + at));
    return {Style{fg, bg}, begin, end};
}

bool operator==(const SpanList& a, const SpanList& b) noexcept {
    if (a.size_ != b.size_) return false;
    if (a.size_ == 0) return true;
    if (a.form_ == b.form_)
        return std::memcmp(a.records_, b.records_, a.size_ * SpanList::record_size(a.form_)) == 0;
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const SpanList& a, const std::vector<VtSpan>& b) noexcept {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace quorle::core
