/*
 * Holds terminal lines in a ring of slots, limited both by a number of lines and by the bytes of
 * their text, and answers questions about them: spans to draw, text to copy, words to complete.
 * Updates enter through `apply`; a pushed line opens a new entry when a new line is pending or the
 * buffer is empty, and is otherwise joined to the newest one. `line_count_` is the number of the
 * newest line and `at` finds slots from it, so eviction at the front renumbers nothing. `growing_`
 * shares the newest line while joins extend it, and `finish_growing` ends that before the line is
 * closed, replaced or edited.
 */
#include "core/src/terminal_buffer/terminal_buffer.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <utility>

#include "base/overloaded.hpp"
#include "base/utf8.hpp"

namespace quorle::core {

namespace {

DisplaySpan display_span(std::size_t text_size, const VtSpan& span) {
    // Our own edits keep spans inside the text and on character boundaries. This only keeps the widget,
    // which cuts the text at these offsets, inside the text of a line built elsewhere.
    const std::size_t begin = std::min(span.begin_pos, text_size);
    // `begin` is capped first because std::clamp needs a lower bound that is not above the upper
    // one. With 5 bytes of text, a span 3..9 becomes 3..5 and a span 7..9 becomes the empty 5..5.
    const std::size_t end = std::clamp(span.end_pos, begin, text_size);
    return {begin, end, display_color(span.style.fg), display_color(span.style.bg)};
}

}  // namespace

DisplaySpan DisplaySpans::iterator::operator*() const noexcept { return display_span(text_size_, *span_); }

DisplaySpans::iterator DisplaySpans::begin() const noexcept {
    // Without a line, `begin` and `end` both give a default iterator, so the range is empty.
    // Otherwise the iterators read records inside the line's own allocation: they outlast the
    // temporary SpanList, but not the line.
    if (!line_) return {};
    return {line_->spans().begin(), line_->text().size()};
}

DisplaySpans::iterator DisplaySpans::end() const noexcept {
    if (!line_) return {};
    return {line_->spans().end(), line_->text().size()};
}

// Unlike iteration, this needs a line to be there and `i` to be within its spans.
DisplaySpan DisplaySpans::operator[](std::size_t i) const noexcept {
    return display_span(line_->text().size(), line_->spans()[i]);
}

TerminalBuffer::TerminalBuffer() : slots_(kMaxLines) {}

void TerminalBuffer::push(SharedStyledLine line) {
    if (new_line_pending_) {
        ++line_count_;
        new_line_pending_ = false;
        finish_growing();
        while (size_ >= max_lines_) pop_front();
        push_back(BufferedLine(std::move(line)));
    } else if (size_ == 0) {
        ++line_count_;
        push_back(BufferedLine(std::move(line)));
    } else {
        // A line that keeps growing by joins is never split; the gag mark of the old entry does not carry
        // over.
        BufferedLine& last = at(line_count_);
        last.gagged = false;
        // Only this entry and `growing_` hold the line: no one can see it change.
        if (growing_ && last.line == growing_ && growing_.use_count() == 2) {
            text_bytes_ += line->text().size();
            // `concat` leaves no spare room, so the first append rebuilds the line with room up to
            // powers of two. Later pieces can then be written in place while they fit, instead of
            // copying the whole line for each.
            growing_->append(*line);
        } else {
            // The old line may be held elsewhere, so the join goes into a new one and other
            // holders keep what they had. `growing_` and the entry then make up the use count of
            // two that the next push looks for.
            growing_ = std::make_shared<StyledLine>(StyledLine::concat(*last.line, *line));
            set_line(last, growing_);
        }
    }
    evict_beyond_text_limit();
}

void TerminalBuffer::set_line(BufferedLine& entry, SharedStyledLine line) {
    // `text_bytes_` stays the sum of the held lines' text sizes, so the old size is taken off
    // while the entry still has its old line. Null counts as zero, which lets the pops clear an
    // entry through here.
    text_bytes_ -= entry.line ? entry.line->text().size() : 0;
    text_bytes_ += line ? line->text().size() : 0;
    entry.line = std::move(line);
}

// The newest line stays even when its text alone exceeds the limit.
void TerminalBuffer::evict_beyond_text_limit() {
    while (text_bytes_ > kMaxTextBytes && size_ > 1) pop_front();
}

void TerminalBuffer::finish_growing() {
    // Shrinking replaces the line's storage, so it is done only while nobody but the entry shares
    // the line.
    if (growing_ && growing_.use_count() == 2) growing_->shrink_to_fit();
    growing_.reset();
}

void TerminalBuffer::apply(const BufferUpdate& update) {
    std::visit(base::Overloaded{
                   [this](const BufferUpdate::Append& a) { push(a.line); },
                   [this](const BufferUpdate::EnsureNewLine&) { ensure_new_line(); },
                   [this](const BufferUpdate::ReplaceLast& r) { replace_last(r.line()); },
               },
               update.value);
}

void TerminalBuffer::replace_last(SharedStyledLine line) {
    // No open line is there to replace: a given line is pushed as usual, and null, which asks for
    // removal, changes nothing.
    if (new_line_pending_ || size_ == 0) {
        if (line) push(std::move(line));
        return;
    }
    finish_growing();
    if (line) {
        BufferedLine& last = at(line_count_);
        set_line(last, std::move(line));
        last.gagged = false;
        evict_beyond_text_limit();
        return;
    }
    pop_back();
    --line_count_;
    new_line_pending_ = true;
}

void TerminalBuffer::apply_line_operation(std::size_t line_number, const LineOperation& operation) {
    if (!holds(line_number)) return;
    // Otherwise `growing_` would keep the unedited line alive beside the edited one.
    if (line_number == line_count_) finish_growing();
    BufferedLine& entry = at(line_number);
    SharedStyledLine edited = StyledLine::apply_operation(operation, entry.line);
    // No result means a gag: the line keeps its text, which still counts towards the limit. A
    // later edit that does give a line leaves the mark set.
    if (!edited) {
        entry.gagged = true;
        return;
    }
    set_line(entry, std::move(edited));
    evict_beyond_text_limit();
}

TerminalBuffer::Lines TerminalBuffer::iter_from(std::optional<std::size_t> line_number) const {
    const std::size_t first = line_number.value_or(line_count_);
    // A number that is not held gives a start below the oldest number, which makes the range
    // empty.
    if (!holds(first)) return {this, 0, 1};
    return {this, first, oldest_number()};
}

std::string TerminalBuffer::line_text(const std::optional<TextSelection>& selection) const {
    std::string out;
    if (!selection || selection->start.line > selection->end.line) return out;
    const TextPoint& start = selection->start;
    const TextPoint& end = selection->end;
    // Only lines still held can be copied; the selection may reach lines evicted since it was made.
    const std::size_t from = size_ == 0 ? 1 : std::max(start.line, oldest_number());
    const std::size_t to = std::min(end.line, line_count_);
    bool first_piece = true;
    for (std::size_t number = from; number <= to; ++number) {
        const std::string_view text = at(number).line->text();
        // The offsets apply only to the selection's own first and last lines. If the first has
        // been evicted, the oldest held line is taken from its beginning.
        const std::size_t b = number == start.line ? base::floor_char_boundary(text, start.offset) : 0;
        const std::size_t e = number == end.line ? base::floor_char_boundary(text, end.offset) : text.size();
        // A flag rather than `out.empty()`, so that an empty first line still gets its newline.
        if (!first_piece) out += '\n';
        first_piece = false;
        if (b < e) out.append(text.substr(b, e - b));
    }
    return out;
}

namespace {

// ASCII answers without ICU: completion asks for every character of up to 1,000 lines on each Tab.
bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return u_isUWhiteSpace(static_cast<UChar32>(c)) != 0;
}

// A Unicode letter or number.
bool is_alphanumeric(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const auto cp = static_cast<UChar32>(c);
    // Wider than letters and digits: Alphabetic includes many combining vowel signs, and any
    // numeric type counts, so ½ is kept too.
    return u_hasBinaryProperty(cp, UCHAR_ALPHABETIC) != 0 ||
           u_getIntPropertyValue(cp, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

// The code point that starts at `pos`, and the position after it.
char32_t next_char(std::string_view text, std::size_t& pos) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
        ++pos;
        return byte;
    }
    return base::decode_utf8(text, pos);
}

std::string full_lower_case(std::string_view text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        std::string out(text);
        for (char& c : out) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    std::string out;
    // The root locale keeps the result independent of the user's language: Turkish rules would
    // turn `I` into a dotless ı, unlike the ASCII path above.
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// Whether the full lower-case form of `word` starts with `lower_prefix`. Lower-casing maps each ASCII
// character on its own, so when the word's first bytes are ASCII they are compared in place, without
// lower-casing the whole word.
bool lower_case_starts_with(std::string_view word, std::string_view lower_prefix) {
    // A prefix with more bytes than the word can still match, since lower-casing may lengthen
    // text: İ goes from two bytes to three. A non-ASCII byte does not rule out an ASCII prefix
    // either, as the Kelvin sign becomes a plain k. Both cases go to the full form below.
    if (lower_prefix.size() <= word.size()) {
        bool ascii = true;
        for (std::size_t i = 0; i < lower_prefix.size() && ascii; ++i) {
            ascii = static_cast<unsigned char>(word[i]) < 0x80;
        }
        if (ascii) {
            for (std::size_t i = 0; i < lower_prefix.size(); ++i) {
                char c = word[i];
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
                if (c != lower_prefix[i]) return false;
            }
            return true;
        }
    }
    return full_lower_case(word).starts_with(lower_prefix);
}

// The word with every character that is not a letter or number cut from both ends.
std::string_view trim_to_alphanumeric(std::string_view word) {
    // For `(orc's),` the front stops at 1 and the end moves from 8 to 6, leaving `orc's`: marks
    // inside the word stay. A word of marks alone ends up empty.
    std::size_t begin = 0;
    std::size_t end = word.size();
    while (begin < end) {
        std::size_t pos = begin;
        if (is_alphanumeric(next_char(word, pos))) break;
        begin = pos;
    }
    while (end > begin) {
        // Steps back over UTF-8 continuation bytes to the start of the last character, so that it
        // is decoded and cut whole.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(word[start]) & 0xC0) == 0x80) --start;
        std::size_t pos = start;
        if (is_alphanumeric(next_char(word, pos))) break;
        end = start;
    }
    return word.substr(begin, end - begin);
}

}  // namespace

// Searches from the newest line back, and from left to right within a line. The word is returned
// in the case it has on the line, and an empty prefix matches any word.
std::optional<std::string> TerminalBuffer::find_completion(std::string_view prefix,
                                                           const std::unordered_set<std::string>* offered,
                                                           std::size_t line_limit) const {
    const std::string lower_prefix = full_lower_case(prefix);
    std::size_t visited = 0;
    for (const NumberedLine held : iter_from()) {
        if (visited++ == line_limit) break;
        const std::string_view text = held.entry.line->text();
        std::size_t pos = 0;
        while (pos < text.size()) {
            // Skip white space, then take the word up to the next white space.
            std::size_t word_start = pos;
            while (word_start < text.size()) {
                std::size_t next = word_start;
                if (!is_white_space(next_char(text, next))) break;
                word_start = next;
            }
            std::size_t word_end = word_start;
            while (word_end < text.size()) {
                std::size_t next = word_end;
                if (is_white_space(next_char(text, next))) break;
                word_end = next;
            }
            pos = word_end;
            const std::string_view word =
                trim_to_alphanumeric(text.substr(word_start, word_end - word_start));
            if (word.empty()) continue;
            if (!lower_case_starts_with(word, lower_prefix)) continue;
            std::string found(word);
            // Compared with its case, so `Orc` is still found after `orc` was offered.
            if (offered != nullptr && offered->contains(found)) continue;
            return found;
        }
    }
    return std::nullopt;
}

const BufferedLine& TerminalBuffer::at(std::size_t number) const {
    return slots_[slot(size_ - 1 - (line_count_ - number))];
}

BufferedLine& TerminalBuffer::at(std::size_t number) {
    return const_cast<BufferedLine&>(std::as_const(*this).at(number));
}

// The caller has made room. The pops leave their slots empty, so there is no old text size to take
// off here.
void TerminalBuffer::push_back(BufferedLine entry) {
    text_bytes_ += entry.line ? entry.line->text().size() : 0;
    slots_[slot(size_)] = std::move(entry);
    ++size_;
}

void TerminalBuffer::pop_back() {
    // Lowered first, so that `slot(size_)` is the last entry. `line_count_` is left to the caller.
    --size_;
    BufferedLine& entry = slots_[slot(size_)];
    set_line(entry, nullptr);
    entry = BufferedLine();
}

void TerminalBuffer::pop_front() {
    set_line(slots_[head_], nullptr);
    // Also resets the gag mark before the slot is used again.
    slots_[head_] = BufferedLine();
    head_ = slot(1);
    --size_;
}

}  // namespace quorle::core
