#pragma once
// Turns the bytes a game server sends into styled lines for the session loop: the performer of the
// escape-sequence parser. It acts on line feeds and SGR colours only; every other control and sequence leaves
// the text alone. One per connection task, used on the session thread only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "core/src/session/connection/vt_parser.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/styled_line.hpp"

namespace quorle::core {

class VtProcessor final : public VtPerformer {
  public:
    // Finished lines, partial lines and flush requests go to `action_tx`; a send to a session loop that has
    // ended is dropped.
    explicit VtProcessor(base::Sender<RuntimeAction> action_tx);

    // One read from the socket: every byte but CR and LF joins the line's raw copy, every byte goes through
    // the parser, and then the text without a line feed yet is flushed as a partial line.
    void process_read(std::string_view bytes);

    // Sends the pending text as IncomingPartialLine (when there is any) and then FlushOutput.
    void flush_partial();

    void print(char32_t c) override;
    void print_text(std::string_view utf8) override;
    void execute(std::uint8_t byte) override;
    void csi_dispatch(std::span<const CsiParam> params, std::string_view intermediates, bool ignored,
                      std::uint8_t final_byte) override;

  private:
    static constexpr std::size_t kBufferCapacity = 1024;

    void append_raw(std::string_view bytes);
    void close_span();
    [[nodiscard]] StyledLine take_line();
    void send(RuntimeAction action);

    // The line being built. The open span runs from the end of the last closed one to the end of `text_` in
    // `style_`, which carries over into the next line as on a terminal.
    std::string text_;
    std::string raw_;
    std::vector<VtSpan> spans_;
    Style style_;
    base::Sender<RuntimeAction> action_tx_;
    VtParser parser_;
};

}  // namespace quorle::core
