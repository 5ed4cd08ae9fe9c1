#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "base/log.hpp"
#include "build_info.hpp"
#include "core/src/lib/logging.hpp"
#include "ui/src/app/app_host.hpp"
#include "ui/src/app/app_state.hpp"
#include "ui/src/app/program_services.hpp"
#include "ui/src/app/termination_signals.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/helpers/task_executor.hpp"

namespace {

namespace log = quorle::base::log;

QtMessageHandler g_qt_default_handler = nullptr;

// Qt reports a toolkit that cannot start (no platform, no display) as a fatal message and would abort. The
// program reports it as its own error instead and ends at once, before any session exists: nothing to join,
// nothing to log as closing.
void report_fatal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "Error: %s\n", message.toLocal8Bit().constData());
        std::fflush(stderr);
        std::_Exit(1);
    }
    if (g_qt_default_handler != nullptr) g_qt_default_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    quorle::ui::install_termination_handlers();
    quorle::core::init_logging(kBuildDescription);
    g_qt_default_handler = qInstallMessageHandler(report_fatal);

    QApplication qt(argc, argv);
    if (auto fonts = quorle::ui::register_fonts(); !fonts) {
        log::warn(quorle::ui::kAppLogTarget, "{}", fonts.error().message());
    }
    QApplication::setFont(quorle::ui::default_font());

    quorle::ui::ProgramServices services;
    {
        quorle::ui::QtTaskExecutor executor(&qt);
        // Destroyed before the join below: its panes end their sessions as they go.
        quorle::ui::AppHost host(
            executor, [] { QCoreApplication::exit(0); }, &services);
        quorle::ui::TerminationWatcher watcher([&host] { host.close_all_main_windows(); });
        host.start();
        QApplication::exec();
    }
    log::info(quorle::ui::kAppLogTarget, "Application closing");
    (void)services.finish(std::chrono::seconds(10));
    return 0;
}
