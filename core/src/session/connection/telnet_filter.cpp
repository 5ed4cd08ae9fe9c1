#include "core/src/session/connection/telnet_filter.hpp"

#include <cstring>

namespace quorle::core {
namespace {

constexpr std::uint8_t kIac = 255;
constexpr std::uint8_t kSb = 250;
constexpr std::uint8_t kSe = 240;
constexpr std::uint8_t kWill = 251;
constexpr std::uint8_t kDont = 254;
// End of record, the one command below SE; MUDs mark prompts with it.
constexpr std::uint8_t kEor = 239;
// The IAC that ended the previous read, handed on once the byte after it tells what it is.
constexpr std::string_view kIacByte = "\xFF";

bool is_command(std::uint8_t byte) { return byte >= kSe || byte == kEor; }

}  // namespace

void TelnetFilter::split(std::string_view bytes, std::vector<Piece>& pieces) {
    pieces.clear();
    if (bytes.empty()) return;
    // Most reads hold no command at all.
    if (state_ == State::Data && std::memchr(bytes.data(), kIac, bytes.size()) == nullptr) {
        pieces.push_back({bytes, false});
        return;
    }
    std::size_t start = 0;
    bool in_command = state_ != State::Data;
    std::size_t i = 0;
    if (state_ == State::Iac) {
        // An IAC left at the end of the last read: only now is it known to be a command or data.
        const bool command = is_command(static_cast<std::uint8_t>(bytes[0]));
        pieces.push_back({kIacByte, command});
        if (!command) {
            in_command = false;
            state_ = State::Data;
        }
    }
    const auto cut = [&](std::size_t end, bool command) {
        if (end > start) pieces.push_back({bytes.substr(start, end - start), command});
        start = end;
    };
    for (; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        switch (state_) {
            case State::Data:
                if (byte == kIac) {
                    cut(i, false);
                    in_command = true;
                    state_ = State::Iac;
                }
                break;
            case State::Iac:
                if (byte == kIac) {
                    // An escaped 0xFF: the first IAC is the command, the second the data byte.
                    cut(i, true);
                    in_command = false;
                    state_ = State::Data;
                } else if (byte >= kWill && byte <= kDont) {
                    state_ = State::Option;
                } else if (byte == kSb) {
                    sub_bytes_ = 0;
                    state_ = State::Sub;
                } else if (!is_command(byte)) {
                    // Not a telnet command (a server that does not escape 0xFF): both bytes are data, and
                    // the second may be the end of a control string.
                    in_command = false;
                    state_ = State::Data;
                    --i;
                } else {
                    cut(i + 1, true);
                    in_command = false;
                    state_ = State::Data;
                }
                break;
            case State::Option:
                cut(i + 1, true);
                in_command = false;
                state_ = State::Data;
                break;
            case State::Sub:
            case State::SubIac:
                if (state_ == State::SubIac && byte == kSe) {
                    cut(i + 1, true);
                    in_command = false;
                    state_ = State::Data;
                } else if (++sub_bytes_ > kMaxSubnegotiationBytes) {
                    cut(i, true);
                    in_command = false;
                    state_ = State::Data;
                    --i;
                } else {
                    state_ = state_ == State::Sub && byte == kIac ? State::SubIac : State::Sub;
                }
                break;
        }
    }
    // A trailing IAC waits for the next read.
    cut(state_ == State::Iac ? bytes.size() - 1 : bytes.size(), in_command);
}

}  // namespace quorle::core
