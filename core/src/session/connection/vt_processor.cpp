#include "core/src/session/connection/vt_processor.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/utf8.hpp"

namespace quorle::core {
namespace {

// The bytes at the end of `raw` that begin a multi-byte character still missing its last bytes; 0 when
// there are none. Decoding them together with the bytes that follow reads them as one read would.
std::size_t unfinished_character(std::string_view raw) {
    const std::size_t n = raw.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto byte = static_cast<unsigned char>(raw[n - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return byte >= 0xC2 && byte <= 0xF4 && length > back ? back : 0;
    }
    return 0;
}

}  // namespace

VtProcessor::VtProcessor(base::Sender<RuntimeAction> action_tx, ReadBudget* budget)
    : action_tx_(std::move(action_tx)), budget_(budget) {
    text_.reserve(kBufferCapacity);
    raw_.reserve(kBufferCapacity);
}

void VtProcessor::process_read(std::string_view bytes) {
    if (budget_ != nullptr) held_ = budget_->hold(bytes.size());
    telnet_.split(bytes, pieces_);
    for (const TelnetFilter::Piece& piece : pieces_) {
        // Telnet commands are not text, but they are part of what the server sent.
        if (piece.command) {
            append_command_raw(piece.bytes);
        } else {
            process_data(piece.bytes);
        }
    }
    flush_partial();
    held_.reset();
}

void VtProcessor::process_data(std::string_view bytes) {
    // The raw copy must hold exactly the bytes before a line feed when the parser reaches it, so the data is
    // handed over in pieces that each end at a line feed.
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::size_t len = lf == std::string_view::npos ? bytes.size() : lf + 1;
        const std::string_view piece = bytes.substr(0, len);
        append_raw(lf == std::string_view::npos ? piece : piece.substr(0, lf));
        parser_.advance(*this, piece);
        bytes.remove_prefix(len);
    }
}

void VtProcessor::append_raw(std::string_view bytes) {
    while (!bytes.empty() && line_raw_ < kMaxLineRaw) {
        const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
        const std::size_t n = cr == nullptr
                                  ? bytes.size()
                                  : static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
        const std::size_t kept = std::min(n, kMaxLineRaw - line_raw_);
        raw_.append(bytes.substr(0, kept));
        line_raw_ += kept;
        bytes.remove_prefix(cr == nullptr ? n : n + 1);
    }
}

void VtProcessor::append_command_raw(std::string_view bytes) {
    raw_unchecked_ = true;
    // A line feed inside a telnet command ends no line; it is left out like a carriage return.
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        append_raw(bytes.substr(0, lf));
        if (lf == std::string_view::npos) return;
        bytes.remove_prefix(lf + 1);
    }
}

void VtProcessor::flush_partial() {
    if (text_.empty()) {
        // Nothing to show; bytes that made no text (escape sequences alone) stay and begin the raw text of
        // the next line.
        spans_.clear();
        send(RuntimeAction::FlushOutput{});
        return;
    }
    // A character cut by the end of the read is finished by the next one, in the raw copy as in the text;
    // a raw copy that is full is never continued.
    const std::size_t unfinished = line_raw_ < kMaxLineRaw ? unfinished_character(raw_) : 0;
    const std::string_view raw(raw_.data(), raw_.size() - unfinished);
    line_text_ += text_.size();
    send(RuntimeAction::IncomingPartialLine{std::make_shared<const StyledLine>(take_line(raw)), held_});
    text_.clear();
    raw_.erase(0, raw.size());
    if (raw_.empty()) raw_emptied();
    // One very long line must not keep a large buffer alive.
    const auto shrink = [](std::string& buffer) {
        if (buffer.capacity() <= kBufferCapacity) return;
        std::string fresh;
        fresh.reserve(kBufferCapacity);
        fresh.append(buffer);
        buffer.swap(fresh);
    };
    shrink(text_);
    shrink(raw_);
    send(RuntimeAction::FlushOutput{});
}

void VtProcessor::print(char32_t c) {
    std::string encoded;
    base::append_utf8(encoded, c);
    append_text(encoded);
}

void VtProcessor::print_text(std::string_view utf8) { append_text(utf8); }

void VtProcessor::append_text(std::string_view utf8) {
    for (;;) {
        const std::size_t room = kMaxLineText - line_text_ - text_.size();
        if (utf8.size() < room) {
            text_.append(utf8);
            return;
        }
        // The line ends at the last whole character that fits.
        const std::size_t fits = base::floor_char_boundary(utf8, room);
        text_.append(utf8.substr(0, fits));
        utf8.remove_prefix(fits);
        // The raw copy already holds bytes of this read that the parser has not reached.
        raw_unchecked_ = true;
        end_line();
        if (utf8.empty()) return;
    }
}

void VtProcessor::execute(std::uint8_t byte) {
    if (byte == '\n') {
        end_line();
    } else if (byte == '\t') {
        // Tables (who lists, score sheets) are laid out with tabs; the terminal draws the stops.
        append_text("\t");
    }
}

void VtProcessor::end_line() {
    // A full raw copy may end inside a character that will never be finished.
    std::string_view raw = raw_;
    if (line_raw_ == kMaxLineRaw) raw.remove_suffix(unfinished_character(raw));
    send(RuntimeAction::IncomingLine{std::make_shared<const StyledLine>(take_line(raw)), held_});
    text_.clear();
    raw_.clear();
    raw_emptied();
    line_text_ = 0;
    line_raw_ = 0;
}

void VtProcessor::raw_emptied() {
    raw_unchecked_ = false;
    parser_.clear_unchecked_bytes();
}

void VtProcessor::csi_dispatch(std::span<const CsiParam> params, std::string_view, bool,
                               std::uint8_t final_byte) {
    if (final_byte != 'm') return;
    const Style next = style_.apply_sgr(params);
    // Every SGR closes the open span, also an empty one and one whose style does not change.
    close_span();
    style_ = next;
}

void VtProcessor::close_span() {
    const std::size_t begin = spans_.empty() ? 0 : spans_.back().end_pos;
    spans_.push_back({style_, begin, text_.size()});
}

StyledLine VtProcessor::take_line(std::string_view raw) {
    close_span();
    // The line copies text and spans into its own storage; `spans_` keeps its room for the next one.
    // A full raw copy may have been cut inside a character.
    const bool valid = !raw_unchecked_ && !parser_.saw_unchecked_bytes() && line_raw_ < kMaxLineRaw;
    StyledLine line = valid ? StyledLine(text_, spans_, raw) : StyledLine::from_server(text_, spans_, raw);
    spans_.clear();
    return line;
}

void VtProcessor::send(RuntimeAction action) {
    // The session loop has ended and the session is going away: the line has nowhere to go.
    (void)action_tx_.send(std::move(action));
}

}  // namespace quorle::core
