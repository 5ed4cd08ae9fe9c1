// The terminal widget on the offscreen platform, over lines the VT processor made of the game-output
// corpus. Prints:
// - paragraphs laid out per appended line in a live view of 40 visible lines (target: at most 2), with the
//   cost of an append and its repaint;
// - the median repaint of a full 1920x1080 pane whose lines are laid out already (target: under 2 ms), and
//   the first paint that lays them all out;
// - a frame under a flood, where every visible line is new;
// - heap the pane adds beyond the buffer with its 10,000 lines held, after painting and scrolling back
//   through the whole buffer (target: under 20 MiB);
// - frames holding 64 KiB lines (target: under 16 ms), and the memory of three such lines in a full-width
//   pane and in two panes side by side (target: the process under 400 MB).

#include <fmt/format.h>
#include <malloc.h>
#include <time.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/channel.hpp"
#include "core/src/session/connection/vt_processor.hpp"
#include "core/src/session/runtime_action.hpp"
#include "core/src/terminal_buffer/terminal_buffer.hpp"
#include "support/corpus.hpp"
#include "support/process_memory.hpp"
#include "ui/src/widgets/split_terminal_pane/split_terminal_pane.hpp"

namespace {

using namespace quorle;
using Clock = std::chrono::steady_clock;

struct ProducedLine {
    core::SharedStyledLine line;
    bool complete;
};

std::vector<ProducedLine> produce_lines(const std::vector<std::string_view>& reads, std::size_t max_lines) {
    auto [tx, rx] = base::make_channel<core::RuntimeAction>();
    core::VtProcessor processor(tx);
    std::vector<ProducedLine> lines;
    for (std::string_view read : reads) {
        processor.process_read(read);
        while (auto action = rx.try_receive()) {
            if (auto* l = std::get_if<core::RuntimeAction::IncomingLine>(&action->value)) {
                lines.push_back({l->line, true});
            } else if (auto* p = std::get_if<core::RuntimeAction::IncomingPartialLine>(&action->value)) {
                lines.push_back({p->line, false});
            }
        }
        if (lines.size() >= max_lines) break;
    }
    return lines;
}

void push(core::TerminalBuffer& buffer, const ProducedLine& produced) {
    buffer.push(produced.line);
    if (produced.complete) buffer.ensure_new_line();
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// This thread's CPU time in milliseconds: on a loaded machine wall time also counts the waits for a core.
double thread_cpu_millis() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct PaintTime {
    double wall = 0;
    double cpu = 0;
};

// Paints the widget with its children into `image` over the window's background, as a repaint of the
// window does; with `widget` null only the background.
PaintTime paint(QWidget* widget, QImage& image) {
    const auto start = Clock::now();
    const double cpu_start = thread_cpu_millis();
    {
        QPainter painter(&image);
        painter.fillRect(image.rect(), Qt::black);
        if (widget != nullptr) widget->render(&painter);
    }
    return {millis(Clock::now() - start), thread_cpu_millis() - cpu_start};
}

// Medians of wall and CPU time.
struct PaintTimes {
    std::vector<double> wall;
    std::vector<double> cpu;
    void add(PaintTime t) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
};

void live_view_while_lines_arrive(const std::vector<ProducedLine>& lines) {
    auto buffer = std::make_shared<core::TerminalBuffer>();
    std::size_t next = 0;
    while (buffer->size() < core::TerminalBuffer::kMaxLines) push(*buffer, lines[next++]);
    ui::SplitTerminalPane pane(buffer, std::make_shared<ui::Selection>());
    pane.resize(1212, 40 * 20);
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    paint(&pane, image);
    const std::size_t built_before = pane.live_view().paragraphs_built();
    const std::size_t lines_before = buffer->line_count();
    constexpr int kRounds = 2000;
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i) {
        const auto start = Clock::now();
        // Partial lines (prompts) are joined to the next piece, so one round may not start a line.
        push(*buffer, lines[next++ % lines.size()]);
        pane.lines_arrived();
        (void)paint(&pane, image);
        times.push_back(millis(Clock::now() - start));
    }
    const std::size_t added = buffer->line_count() - lines_before;
    const std::size_t built = pane.live_view().paragraphs_built() - built_before;
    fmt::print(
        "live view of {} visible lines, {} appends ({} new lines, the rest joined to prompts): {} paragraphs "
        "laid out, {:.2f} per append; append + repaint median {:.3f} ms\n",
        pane.live_view().lines_laid_out(), kRounds, added, built, static_cast<double>(built) / kRounds,
        median(times));
}

void full_pane_repaint(const std::vector<ProducedLine>& lines) {
    auto buffer = std::make_shared<core::TerminalBuffer>();
    for (std::size_t i = 0; buffer->size() < core::TerminalBuffer::kMaxLines; ++i) push(*buffer, lines[i]);
    ui::SplitTerminalPane pane(buffer, std::make_shared<ui::Selection>());
    pane.resize(1920, 1080);
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    const double first = paint(&pane, image).wall;
    PaintTimes times;
    PaintTimes background;
    for (int i = 0; i < 300; ++i) {
        times.add(paint(&pane, image));
        background.add(paint(nullptr, image));
    }
    fmt::print(
        "full 1920x1080 pane ({} lines visible): first paint {:.2f} ms, repaint median {:.3f} ms (CPU {:.3f} "
        "ms), of which the window's background fill {:.3f} ms\n",
        pane.live_view().lines_laid_out(), first, median(times.wall), median(times.cpu),
        median(background.wall));
}

// Under a flood every visible line is new at every frame: the frame lays all of them out.
void flood_frame(const std::vector<ProducedLine>& lines) {
    auto buffer = std::make_shared<core::TerminalBuffer>();
    std::size_t next = 0;
    while (buffer->size() < core::TerminalBuffer::kMaxLines) push(*buffer, lines[next++]);
    ui::SplitTerminalPane pane(buffer, std::make_shared<ui::Selection>());
    pane.resize(1280, 800);
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    paint(&pane, image);
    PaintTimes times;
    for (int i = 0; i < 200; ++i) {
        for (int k = 0; k < 60; ++k) push(*buffer, lines[next++ % lines.size()]);
        pane.lines_arrived();
        times.add(paint(&pane, image));
    }
    fmt::print(
        "flood frame of a 1280x800 pane, every one of its {} lines new: median {:.2f} ms (CPU {:.2f} ms)\n",
        pane.live_view().lines_laid_out(), median(times.wall), median(times.cpu));
}

void pane_memory(const std::vector<ProducedLine>& lines) {
    auto buffer = std::make_shared<core::TerminalBuffer>();
    for (std::size_t i = 0; buffer->size() < core::TerminalBuffer::kMaxLines; ++i) push(*buffer, lines[i]);
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const std::size_t before = mallinfo2().uordblks;
    std::size_t after_paint = 0;
    std::size_t peak = 0;
    {
        ui::SplitTerminalPane pane(buffer, std::make_shared<ui::Selection>());
        pane.resize(1920, 1080);
        // The second paint makes the lines' pictures.
        paint(&pane, image);
        paint(&pane, image);
        after_paint = mallinfo2().uordblks - before;
        // Scroll back through the whole buffer a page at a time.
        for (std::size_t scrolled = 0; scrolled < buffer->size(); scrolled += 50) {
            const QPointF centre(600, 500);
            QWheelEvent event(centre, centre, QPoint(), QPoint(0, 50 * 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&pane, &event);
            paint(&pane, image);
            peak = std::max(peak, mallinfo2().uordblks - before);
        }
    }
    fmt::print(
        "pane over 10,000 held lines: {:.2f} MiB of heap after two paints (the lines' pictures made), at "
        "most "
        "{:.2f} MiB after each step while scrolling back through all of them\n",
        static_cast<double>(after_paint) / (1 << 20), static_cast<double>(peak) / (1 << 20));
}

double resident_mib() { return static_cast<double>(bench::status_kib("VmRSS:")) / 1024; }

// Three 64 KiB lines as a game sends them: words, one unbroken word, and runs of colour; then a prompt.
std::vector<ProducedLine> long_lines() {
    constexpr std::size_t kLength = 65'536;
    std::string words;
    while (words.size() < kLength) words += "lorem ipsum dolor sit amet, ";
    words.resize(kLength);
    std::string colours;
    for (int i = 0; i < 64; ++i) colours += fmt::format("\x1b[3{}m{}", 1 + i % 7, std::string(1024, 'c'));
    const std::string bytes = words + "\r\n" + std::string(kLength, 'x') + "\r\n" + colours + "\x1b[0m\r\n> ";
    return produce_lines({bytes}, 10);
}

void fill_with_long_lines(core::TerminalBuffer& buffer, const std::vector<ProducedLine>& lines) {
    for (std::size_t i = 0; i < 200; ++i) push(buffer, lines[i]);
    for (const ProducedLine& line : long_lines()) push(buffer, line);
}

void long_line_frames(const std::vector<ProducedLine>& lines) {
    auto buffer = std::make_shared<core::TerminalBuffer>();
    fill_with_long_lines(*buffer, lines);
    // The colour runs, before the prompt.
    const std::size_t colour_line = buffer->line_count() - 1;
    auto selection = std::make_shared<ui::Selection>();
    ui::SplitTerminalPane pane(buffer, selection);
    pane.resize(1280, 800);
    QImage image(pane.size(), QImage::Format_ARGB32_Premultiplied);
    const double first = paint(&pane, image).wall;
    const auto frames = [&](bool append) {
        PaintTimes times;
        for (int i = 0; i < (append ? 20 : 100); ++i) {
            if (append) {
                push(*buffer, lines[200 + i % 20]);
                pane.lines_arrived();
            }
            times.add(paint(&pane, image));
        }
        return times;
    };
    const PaintTimes repaint = frames(false);
    // The colour runs' last rows stay in view under the short lines that follow.
    const PaintTimes append = frames(true);
    *selection = ui::Selection{ui::Selection::Selected{{colour_line, 60'000}, {colour_line + 3, 2}}};
    const double selected_first = paint(&pane, image).wall;
    const PaintTimes selected = frames(false);
    // Back to the top of the scrollback, where the words' first rows sit at the top edge.
    const QPointF centre(600, 400);
    QWheelEvent event(centre, centre, QPoint(), QPoint(0, 1000 * 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&pane, &event);
    const double top_first = paint(&pane, image).wall;
    const PaintTimes top = frames(false);
    fmt::print(
        "1280x800 pane holding 64 KiB lines: first paint {:.2f} ms; repaint median {:.3f} ms (CPU {:.3f}); "
        "append + repaint median {:.3f} ms; with the long line partly selected first paint {:.2f} ms, "
        "repaint median {:.3f} ms; split at the top of the scrollback first paint {:.2f} ms, repaint median "
        "{:.3f} ms\n",
        first, median(repaint.wall), median(repaint.cpu), median(append.wall), selected_first,
        median(selected.wall), top_first, median(top.wall));
}

void long_line_memory(const std::vector<ProducedLine>& lines) {
    const double before = resident_mib();
    std::vector<std::shared_ptr<core::TerminalBuffer>> buffers;
    std::vector<std::unique_ptr<ui::SplitTerminalPane>> panes;
    for (int i = 0; i < 3; ++i) {
        buffers.push_back(std::make_shared<core::TerminalBuffer>());
        fill_with_long_lines(*buffers.back(), lines);
        panes.push_back(
            std::make_unique<ui::SplitTerminalPane>(buffers.back(), std::make_shared<ui::Selection>()));
        // One full-width pane, then two side by side.
        panes.back()->resize(i == 0 ? 1268 : 628, 800);
    }
    QImage image(1280, 800, QImage::Format_ARGB32_Premultiplied);
    double peak = 0;
    for (int round = 0; round < 20; ++round) {
        for (std::size_t i = 0; i < panes.size(); ++i) {
            if (round >= 3) {
                for (int k = 0; k < 5; ++k) push(*buffers[i], lines[200 + (round * 5 + k) % 50]);
                panes[i]->lines_arrived();
            }
            paint(panes[i].get(), image);
        }
        peak = std::max(peak, resident_mib());
    }
    fmt::print(
        "three 64 KiB lines in a full-width pane and in two panes side by side, painted and followed by more "
        "output: the process resident {:.1f} MiB at most ({:.1f} MiB before the panes)\n",
        peak, before);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string corpus = bench::make_game_output(8u << 20);
    const auto lines = produce_lines(bench::split_reads(corpus), 60'000);
    live_view_while_lines_arrive(lines);
    full_pane_repaint(lines);
    flood_frame(lines);
    pane_memory(lines);
    long_line_frames(lines);
    long_line_memory(lines);
    return 0;
}
