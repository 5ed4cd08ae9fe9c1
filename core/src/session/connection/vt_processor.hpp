#pragma once
// Turns the bytes a game server sends into styled lines for the session loop: telnet commands are taken out,
// the rest goes through the escape-sequence parser, whose performer this is. It acts on line feeds and SGR
// colours only; every other control and sequence leaves the text alone. One per connection task, used on the
// session thread only.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "core/src/session/connection/read_budget.hpp"
#include "core/src/session/connection/telnet_filter.hpp"
#include "core/src/session/connection/vt_parser.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/session/styled_line.hpp"

namespace quorle::core {

class VtProcessor final : public VtPerformer {
  public:
    // A server line that reaches this much text ends there, as if a line feed had come.
    static constexpr std::size_t kMaxLineText = 65'536;
    // A line keeps the first this many bytes of its raw copy; so do the bytes without text (escape
    // sequences alone) carried over to the next line.
    static constexpr std::size_t kMaxLineRaw = 4096;

    // Finished lines, partial lines and flush requests go to `action_tx`; a send to a session loop that has
    // ended is dropped. With a budget, the lines of each read hold its bytes until they are handled.
    explicit VtProcessor(base::Sender<RuntimeAction> action_tx, ReadBudget* budget = nullptr);

    // One read from the socket: every byte but CR and LF joins the line's raw copy, every byte but telnet
    // commands goes through the parser, and then the text without a line feed yet is flushed as a partial
    // line.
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

    void process_data(std::string_view bytes);
    void append_raw(std::string_view bytes);
    void append_command_raw(std::string_view bytes);
    void append_text(std::string_view utf8);
    void end_line();
    void close_span();
    [[nodiscard]] StyledLine take_line(std::string_view raw);
    // Once `raw_` is empty, nothing it held needs checking any more.
    void raw_emptied();
    void send(RuntimeAction action);

    // The line being built. The open span runs from the end of the last closed one to the end of `text_` in
    // `style_`, which carries over into the next line as on a terminal.
    std::string text_;
    std::string raw_;
    std::vector<VtSpan> spans_;
    // Of the server line since its last line end, partial lines sent included: its text, and the bytes of
    // its raw copy kept.
    std::size_t line_text_ = 0;
    std::size_t line_raw_ = 0;
    // `raw_` may hold bytes that are not valid UTF-8 beside those the parser reports (telnet commands,
    // bytes not yet parsed); otherwise a raw copy the parser passed as valid skips the check.
    bool raw_unchecked_ = false;
    Style style_;
    base::Sender<RuntimeAction> action_tx_;
    ReadBudget* budget_;
    // The hold of the read being processed.
    ReadBudget::Hold held_;
    TelnetFilter telnet_;
    std::vector<TelnetFilter::Piece> pieces_;
    VtParser parser_;
};

}  // namespace quorle::core
