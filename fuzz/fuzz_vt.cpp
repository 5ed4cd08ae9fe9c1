// Arbitrary bytes in arbitrary read sizes through the VT processor, arbitrary line operations on the lines it
// makes, and the lines joined and edited in a terminal buffer. Every line must keep valid UTF-8 and spans
// that tile its text on character boundaries, and the bytes read whole must give the same lines (text, style
// of every byte, raw text) as read in those pieces, the partial lines of a piece joined to their line.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/channel.hpp"
#include "base/utf8.hpp"
#include "core/src/session/connection/vt_processor.hpp"
#include "core/src/session/runtime/line_operation.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"

namespace {

using namespace quorle::core;

[[noreturn]] void fail(const char* what, const StyledLine& line) {
    std::fprintf(stderr, "%s: text of %zu bytes, %zu spans\n", what, line.text().size(), line.spans().size());
    std::abort();
}

void check_line(const StyledLine& line) {
    if (!quorle::base::is_valid_utf8(line.text())) fail("text is not valid UTF-8", line);
    if (line.raw() && !quorle::base::is_valid_utf8(*line.raw())) fail("raw text is not valid UTF-8", line);
    std::size_t at = 0;
    for (const VtSpan& span : line.spans()) {
        if (span.begin_pos != at) fail("spans leave a gap or overlap", line);
        if (span.end_pos < span.begin_pos || span.end_pos > line.text().size())
            fail("span outside its line", line);
        if (quorle::base::floor_char_boundary(line.text(), span.end_pos) != span.end_pos)
            fail("span boundary inside a character", line);
        at = span.end_pos;
    }
    if (at != line.text().size()) fail("spans do not reach the end of the text", line);
}

void check_entry(const BufferedLine& entry) {
    check_line(*entry.line);
    if (entry.spans().size() != entry.line->spans().size())
        fail("display spans differ in number", *entry.line);
    for (const DisplaySpan span : entry.spans()) {
        if (span.begin > span.end || span.end > entry.line->text().size())
            fail("display span outside its line", *entry.line);
    }
}

Style consume_style(FuzzedDataProvider& in) {
    Style style;
    style.fg = VtColor::Rgb{in.ConsumeIntegral<std::uint8_t>(), 0, 0};
    if (in.ConsumeBool())
        style.bg = VtColor::Ansi{static_cast<AnsiColor>(in.ConsumeIntegralInRange(0, 7)), true};
    return style;
}

// Offsets mostly near the text, sometimes anywhere.
std::size_t consume_offset(FuzzedDataProvider& in, std::size_t length) {
    if (in.ConsumeIntegralInRange(0, 15) == 0) return in.ConsumeIntegral<std::size_t>();
    return in.ConsumeIntegralInRange<std::size_t>(0, length + 4);
}

LineOperation consume_operation(FuzzedDataProvider& in, std::size_t length) {
    const int kind = in.ConsumeIntegralInRange(0, 4);
    const std::size_t begin = consume_offset(in, length);
    const std::size_t end = consume_offset(in, length);
    switch (kind) {
        case 0:
            return LineOperation::Insert{make_shared_text(in.ConsumeRandomLengthString(12)), begin, end,
                                         consume_style(in)};
        case 1:
            return LineOperation::Replace{make_shared_text(in.ConsumeRandomLengthString(12)), begin, end};
        case 2:
            return LineOperation::Highlight{begin, end, consume_style(in)};
        case 3:
            return LineOperation::Remove{begin, end};
        default:
            return LineOperation::Gag{};
    }
}

// The lines that the processor sent, a complete line joined to the partial lines before it.
class LineCollector {
  public:
    void add(const StyledLine& line, bool complete) {
        current_.text += line.text();
        for (const VtSpan& span : line.spans())
            current_.styles.insert(current_.styles.end(), span.end_pos - span.begin_pos, span.style);
        if (line.raw()) current_.raw += *line.raw();
        if (!complete) return;
        lines_.push_back(std::move(current_));
        current_ = {};
    }

    // The complete lines and then the unfinished one.
    [[nodiscard]] bool same_as(const LineCollector& other) const {
        return lines_ == other.lines_ && current_ == other.current_;
    }

    // Each line as text, raw text and the number of style runs, for the report of a difference.
    void print(const char* name) const {
        std::fprintf(stderr, "%s:\n", name);
        const auto show = [](const Line& line, const char* kind) {
            std::size_t runs = 0;
            for (std::size_t i = 0; i < line.styles.size(); ++i)
                runs += i == 0 || !(line.styles[i] == line.styles[i - 1]) ? 1 : 0;
            std::fprintf(stderr, "  %s text \"%s\" raw \"%s\" %zu style runs\n", kind,
                         escaped(line.text).c_str(), escaped(line.raw).c_str(), runs);
        };
        for (const Line& line : lines_) show(line, "line");
        show(current_, "unfinished");
    }

  private:
    static std::string escaped(std::string_view text) {
        std::string out;
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte < 0x7f && c != '\\') {
                out += c;
            } else {
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", byte);
                out += hex;
            }
        }
        return out;
    }

    struct Line {
        std::string text;
        std::vector<Style> styles;
        std::string raw;
        friend bool operator==(const Line&, const Line&) = default;
    };
    std::vector<Line> lines_;
    Line current_;
};

void collect(quorle::base::Receiver<RuntimeAction>& rx, LineCollector& lines) {
    while (auto action = rx.try_receive()) {
        if (auto* l = std::get_if<RuntimeAction::IncomingLine>(&action->value)) {
            lines.add(*l->line, true);
        } else if (auto* p = std::get_if<RuntimeAction::IncomingPartialLine>(&action->value)) {
            lines.add(*p->line, false);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    auto [tx, rx] = quorle::base::make_channel<RuntimeAction>();
    VtProcessor processor(tx);
    // The buffer reserves all its 10,000 slots up front, which costs more than the rest of a run under the
    // sanitizers: one run in eight has one.
    std::optional<TerminalBuffer> buffer;
    if (in.ConsumeIntegralInRange(0, 7) == 0) buffer.emplace();
    std::string all_bytes;
    LineCollector in_pieces;

    while (in.remaining_bytes() > 0) {
        const std::size_t read_size = in.ConsumeIntegralInRange<std::size_t>(1, 512);
        const std::string read = in.ConsumeBytesAsString(read_size);
        processor.process_read(read);
        all_bytes += read;

        while (auto action = rx.try_receive()) {
            SharedStyledLine line;
            bool complete = false;
            if (auto* l = std::get_if<RuntimeAction::IncomingLine>(&action->value)) {
                line = l->line;
                complete = true;
            } else if (auto* p = std::get_if<RuntimeAction::IncomingPartialLine>(&action->value)) {
                line = p->line;
            } else {
                continue;
            }
            check_line(*line);
            in_pieces.add(*line, complete);
            for (int k = in.ConsumeIntegralInRange(0, 3); k > 0 && line; --k) {
                line =
                    StyledLine::apply_operation(consume_operation(in, line->text().size()), std::move(line));
                if (line) check_line(*line);
            }
            if (!line || !buffer) continue;

            buffer->push(line);
            if (complete) buffer->ensure_new_line();
            if (in.ConsumeBool()) {
                const std::size_t number =
                    buffer->line_count() - in.ConsumeIntegralInRange<std::size_t>(0, 2);
                buffer->apply_line_operation(number, consume_operation(in, line->text().size()));
            }
            for (const auto held : buffer->iter_from()) {
                check_entry(held.entry);
                break;
            }
        }
    }

    {
        // A cancel and a line feed end the unfinished line, also inside a control string: until then, bytes
        // after its text that made none (the end of an escape sequence) wait for the next line's raw text in
        // the one run and not in the other. Two IAC SE first end any telnet command left open (an option
        // byte or a subnegotiation still to come would swallow the cancel or the line feed).
        constexpr std::string_view kEnd = "\xFF\xF0\xFF\xF0\x18\n";
        processor.process_read(kEnd);
        collect(rx, in_pieces);
        auto [whole_tx, whole_rx] = quorle::base::make_channel<RuntimeAction>();
        VtProcessor whole(whole_tx);
        whole.process_read(all_bytes + std::string(kEnd));
        LineCollector read_whole;
        collect(whole_rx, read_whole);
        if (!read_whole.same_as(in_pieces)) {
            std::fprintf(stderr, "%zu bytes give other lines read whole than in pieces\n", all_bytes.size());
            read_whole.print("read whole");
            in_pieces.print("read in pieces");
            std::abort();
        }
    }

    if (!buffer) return 0;
    for (const auto held : buffer->iter_from()) check_entry(held.entry);
    const std::string selected =
        buffer->line_text(TextSelection{{1, in.ConsumeIntegral<std::uint8_t>()}, {buffer->line_count(), 3}});
    if (!quorle::base::is_valid_utf8(selected)) std::abort();
    (void)buffer->find_completion("a", nullptr, 50);
    return 0;
}
