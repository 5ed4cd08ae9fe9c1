#pragma once
// The escape-sequence state machine of DEC ANSI terminals (ground, escape, CSI, DCS, OSC and SOS/PM/APC
// strings) with UTF-8 decoding. It keeps its state between calls, so a sequence or a character split across
// two reads is still recognised. Used by one thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/src/session/connection/csi_param.hpp"

namespace quorle::core {

// What the parser reports. Every callback but `print` does nothing unless overridden.
class VtPerformer {
  public:
    virtual ~VtPerformer() = default;

    // One character; U+FFFD for each invalid UTF-8 sequence.
    virtual void print(char32_t c) = 0;
    // A run of printable characters, valid UTF-8, in one call so that plain text costs one call per run
    // rather than one per byte. By default each character goes to `print`.
    virtual void print_text(std::string_view utf8);
    // A C0 control byte (0x00 to 0x1F) outside strings.
    virtual void execute(std::uint8_t byte);
    // A device control string: its header, then each byte of its body, then its end.
    virtual void hook(std::span<const CsiParam> params, std::string_view intermediates, bool ignored,
                      std::uint8_t final_byte);
    virtual void put(std::uint8_t byte);
    virtual void unhook();
    // `ignored`: intermediates were cut off.
    virtual void esc_dispatch(std::string_view intermediates, bool ignored, std::uint8_t final_byte);
    // `ignored`: parameter items or intermediates were cut off; at most kMaxParams items arrive.
    virtual void csi_dispatch(std::span<const CsiParam> params, std::string_view intermediates, bool ignored,
                              std::uint8_t final_byte);
    // The `;`-separated parts of an operating system command; `bell_terminated` when BEL ended it.
    virtual void osc_dispatch(std::span<const std::string_view> params, bool bell_terminated);
    // The body of an application program command string.
    virtual void apc_dispatch(std::string_view bytes);
};

class VtParser {
  public:
    static constexpr std::size_t kMaxParams = 32;
    static constexpr std::size_t kMaxIntermediates = 2;
    static constexpr std::size_t kMaxOscParams = 16;
    // A string body (OSC, DCS, SOS/PM/APC) that passes this ends there and the parser returns to ground:
    // nothing here needs more, and a stray introducer without a terminator must not hide all the text and
    // line feeds that follow it.
    static constexpr std::size_t kMaxStringBytes = 4096;

    void advance(VtPerformer& performer, std::string_view bytes);

    // Whether a byte of 0x80 or above went past the plain-text scan since the last clear. That scan passes
    // whole valid UTF-8 characters only; any other such byte (an invalid or split character, one inside a
    // sequence or string) may make the bytes read invalid UTF-8.
    [[nodiscard]] bool saw_unchecked_bytes() const noexcept { return unchecked_bytes_; }
    void clear_unchecked_bytes() noexcept { unchecked_bytes_ = false; }

  private:
    // The string states, from DcsEntry on, come last: their bytes count against kMaxStringBytes.
    enum class State : std::uint8_t {
        Ground,
        Escape,
        EscapeIntermediate,
        CsiEntry,
        CsiParam,
        CsiIntermediate,
        CsiIgnore,
        DcsEntry,
        DcsParam,
        DcsIntermediate,
        DcsPassthrough,
        DcsIgnore,
        OscString,
        SosPmApcString,
    };

    // A whole CSI sequence of parameters alone that starts with the ESC at `s` and ends before `available`,
    // dispatched at once; gives the bytes it used, or 0 to leave everything to the state machine.
    std::size_t complete_csi(VtPerformer& performer, const unsigned char* s, std::size_t available);
    void advance_byte(VtPerformer& performer, std::uint8_t byte);
    void ground_byte(VtPerformer& performer, std::uint8_t byte);
    void utf8_byte(VtPerformer& performer, std::uint8_t byte);
    void enter(State state);
    void leave_string(VtPerformer& performer, bool dispatch, bool bell);
    // Counts one byte of a string body; false (and back in ground) once the body is over the limit.
    bool string_byte_fits(VtPerformer& performer);
    void clear_sequence();
    void collect(std::uint8_t byte);
    void param_byte(std::uint8_t byte);
    void add_digit(std::uint8_t byte);
    void finish_params();
    void push_param(CsiParam item);
    void dispatch_osc(VtPerformer& performer, bool bell);

    State state_ = State::Ground;
    bool unchecked_bytes_ = false;

    // A UTF-8 character in progress: continuation bytes still missing, the bits so far, and the range the
    // next byte must fall in.
    std::uint8_t utf8_need_ = 0;
    std::uint8_t utf8_lo_ = 0x80;
    std::uint8_t utf8_hi_ = 0xBF;
    char32_t utf8_code_ = 0;

    std::array<CsiParam, kMaxParams> params_{};
    std::size_t param_count_ = 0;
    std::int64_t number_ = 0;
    bool in_number_ = false;
    std::array<char, kMaxIntermediates> intermediates_{};
    std::size_t intermediate_count_ = 0;
    bool ignored_ = false;

    bool in_apc_ = false;
    std::string string_;
    std::size_t string_bytes_ = 0;
};

}  // namespace quorle::core
