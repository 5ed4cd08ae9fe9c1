#pragma once
// Separates telnet commands from the text of a received stream: IAC with WILL, WONT, DO or DONT and its
// option byte, IAC SB ... IAC SE, and the two-byte commands (GA, EOR, NOP and the rest); IAC IAC stands for
// one 0xFF data byte, and IAC before a byte that is no command is two data bytes. Nothing is answered. It
// keeps its state between reads, so a command split across two reads is still taken out whole. Used by one
// thread only.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorle::core {

class TelnetFilter {
  public:
    // A stray IAC SB without its IAC SE hides no more than this before the bytes count as text again.
    static constexpr std::size_t kMaxSubnegotiationBytes = 4096;

    // A run of received bytes, pointing into the bytes given to `split` (or, for an IAC that ended the read
    // before, into a constant).
    struct Piece {
        std::string_view bytes;
        bool command = false;
    };

    // The bytes of one read as runs of data and runs of command bytes, in order, into `pieces` (emptied
    // first). For IAC IAC the first byte is a command run and the second a data run. An IAC at the end of
    // the bytes is held back until the next call shows what follows it.
    void split(std::string_view bytes, std::vector<Piece>& pieces);

  private:
    enum class State : std::uint8_t { Data, Iac, Option, Sub, SubIac };

    State state_ = State::Data;
    std::size_t sub_bytes_ = 0;
};

}  // namespace quorle::core
