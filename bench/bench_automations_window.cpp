// The automations window over a server with many aliases, offscreen: the time from reading the automation
// files to the first painted window, and the time from a click on a tree row until the window has updated
// and repainted, for 3,000 and 30,000 entries. Run from a Release build; prints its figures.

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/src/models/server.hpp"
#include "theme/style_sheet.hpp"
#include "theme/theme.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/windows/script_editor_window/script_editor_window_view.hpp"
#include "ui/src/windows/script_editor_window/script_tree_list.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace quorle;
using namespace quorle::ui;
namespace fs = std::filesystem;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Linux reports ru_maxrss in KiB, hence the division. It is the peak of the whole process and does
// not fall, so the figure printed for the second run also covers the first.
long max_rss_mib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// One alias in ten sits in one of a hundred folders, so the tree has folders as players make them.
void write_aliases(const fs::path& file, int count) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << "{\n";
    for (int i = 0; i < count; ++i) {
        // Entry 1230 is divisible by ten and 1230 % 1000 / 10 is 23, so it goes into group23;
        // entry 1231 gets null and stays outside the folders.
        out << (i ? ",\n" : "") << "  \"alias" << i << "\": {\"pattern\": \"^go" << i
            << "$\", \"script\": \"north\\nsouth\", \"package\": "
            << (i % 10 == 0 ? "\"group" + std::to_string(i % 1000 / 10) + "\"" : std::string("null"))
            << ", \"enabled\": true, \"language\": \"Plaintext\"}";
    }
    out << "\n}";
}

// The view is declared last and therefore destroyed first, while the window that its callback
// updates still exists.
struct Opened {
    ScriptEditorWindow window = ScriptEditorWindow::create("mud");
    std::unique_ptr<ScriptEditorWindowView> view;
};

void run(int count) {
    // main has to set the variable first, and the folders must exist already, because ofstream
    // creates none.
    write_aliases(fs::path(std::getenv("XDG_DOCUMENTS_DIR")) / "quorle" / "mud" / "aliases" / "aliases.json",
                  count);
    const theme::Theme theme = theme::Theme::create_default();
    // Kept at one address for the whole run, since the view's callback holds a reference to it.
    auto opened = std::make_unique<Opened>();
    Opened& o = *opened;

    // The clock starts after the file is written and the theme is made. read_ms is measured from
    // the same start, so it is a part of open_ms and not an addition to it.
    const auto open_start = Clock::now();
    LoadedScripts loaded = load_script_tree("mud");
    const double read_ms = ms_since(open_start);
    (void)o.window.update(script_editor_window::ScriptsLoaded{
        std::move(loaded.tree), std::make_shared<const std::vector<std::string>>(std::move(loaded.errors)),
        std::move(loaded.unplaced), std::move(loaded.unreadable)});
    // Each message from the view first changes the window's state and is then shown by a sync, so
    // a timed click covers both halves.
    o.view = std::make_unique<ScriptEditorWindowView>(theme, [&o](script_editor_window::Message m) {
        (void)o.window.update(std::move(m));
        o.view->sync(o.window);
    });
    theme::apply_window_theme(*o.view, theme);
    o.view->resize(1000, 720);
    o.view->sync(o.window);
    o.view->show();
    QApplication::processEvents();
    (void)o.view->grab();
    const double open_ms = ms_since(open_start);

    // Looked up by object name, so the name given in the view and the one here must agree.
    auto* tree = o.view->findChild<ScriptTreeList*>("tree");
    std::vector<double> clicks;
    for (int i = 0; i < 20; ++i) {
        // Goes through rows 1 to 10 twice, so each click lands on another row than the one before.
        const QModelIndex row = tree->model()->index(1 + i % 10, 0);
        const auto start = Clock::now();
        // visualRect is in viewport coordinates, so the click is sent to the viewport and not to
        // the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(row).center());
        QApplication::processEvents();
        (void)o.view->grab();
        clicks.push_back(ms_since(start));
    }
    std::sort(clicks.begin(), clicks.end());
    // With 20 sorted samples the median is taken at index 10, the upper of the two middle values.
    std::printf(
        "%6d entries: open %.0f ms (reading and placing %.0f ms), click median %.1f ms, max %.1f ms, "
        "peak RSS %ld MiB\n",
        count, open_ms, read_ms, clicks[clicks.size() / 2], clicks.back(), max_rss_mib());
}

}  // namespace

int main(int argc, char** argv) {
    // The process id in the name keeps parallel runs apart, and the folder stands in for the
    // user's documents.
    const fs::path documents =
        fs::temp_directory_path() / ("quorle-bench-automations-" + std::to_string(::getpid()));
    fs::remove_all(documents);
    fs::create_directories(documents);
    ::setenv("XDG_DOCUMENTS_DIR", documents.c_str(), 1);
    // Has to come before QApplication, which picks its platform when constructed. A platform
    // chosen by the caller is kept.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!register_fonts()) std::fprintf(stderr, "fonts not registered\n");
    QApplication::setFont(default_font());
    if (!core::create_server("mud", {.host = "127.0.0.1", .port = 4000})) return 1;
    for (const int count : {3000, 30000}) run(count);
    fs::remove_all(documents);
    return 0;
}
