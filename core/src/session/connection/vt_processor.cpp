#include "core/src/session/connection/vt_processor.hpp"

#include <cstring>
#include <utility>

#include "base/utf8.hpp"

namespace quorle::core {

VtProcessor::VtProcessor(base::Sender<RuntimeAction> action_tx) : action_tx_(std::move(action_tx)) {
    text_.reserve(kBufferCapacity);
    raw_.reserve(kBufferCapacity);
}

void VtProcessor::process_read(std::string_view bytes) {
    // The raw copy must hold exactly the bytes before a line feed when the parser reaches it, so the read is
    // handed over in pieces that each end at a line feed.
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::size_t len = lf == std::string_view::npos ? bytes.size() : lf + 1;
        const std::string_view piece = bytes.substr(0, len);
        append_raw(lf == std::string_view::npos ? piece : piece.substr(0, lf));
        parser_.advance(*this, piece);
        bytes.remove_prefix(len);
    }
    flush_partial();
}

void VtProcessor::append_raw(std::string_view bytes) {
    while (!bytes.empty()) {
        const void* cr = std::memchr(bytes.data(), '\r', bytes.size());
        if (cr == nullptr) {
            raw_.append(bytes);
            return;
        }
        const auto n = static_cast<std::size_t>(static_cast<const char*>(cr) - bytes.data());
        raw_.append(bytes.substr(0, n));
        bytes.remove_prefix(n + 1);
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
    send(RuntimeAction::IncomingPartialLine{std::make_shared<const StyledLine>(take_line())});
    text_.clear();
    raw_.clear();
    // One very long line must not keep a large buffer alive.
    const auto shrink = [](std::string& buffer) {
        if (buffer.capacity() <= kBufferCapacity) return;
        std::string fresh;
        fresh.reserve(kBufferCapacity);
        buffer.swap(fresh);
    };
    shrink(text_);
    shrink(raw_);
    send(RuntimeAction::FlushOutput{});
}

void VtProcessor::print(char32_t c) { base::append_utf8(text_, c); }

void VtProcessor::print_text(std::string_view utf8) { text_.append(utf8); }

void VtProcessor::execute(std::uint8_t byte) {
    if (byte != '\n') return;
    send(RuntimeAction::IncomingLine{std::make_shared<const StyledLine>(take_line())});
    text_.clear();
    raw_.clear();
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

StyledLine VtProcessor::take_line() {
    close_span();
    // An exactly sized list for the line; `spans_` keeps its room for the next one.
    std::vector<VtSpan> spans(spans_.begin(), spans_.end());
    spans_.clear();
    return StyledLine::from_server(std::string(text_), std::move(spans), raw_);
}

void VtProcessor::send(RuntimeAction action) {
    // The session loop has ended and the session is going away: the line has nowhere to go.
    (void)action_tx_.send(std::move(action));
}

}  // namespace quorle::core
