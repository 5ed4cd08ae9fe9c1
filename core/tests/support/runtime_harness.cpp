#include "core/tests/support/runtime_harness.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/src/lib/home_dir.hpp"
#include "core/src/session/runtime/script_engine/script_engine.hpp"

namespace quorle::core::test {

RuntimeHarness make_runtime(std::string server, std::string profile, SessionId session_id) {
    auto [events_tx, events_rx] = base::make_bounded_channel<TaggedSessionEvent>(kSessionStreamCapacity);
    auto [external_tx, external_rx] = base::make_channel<RuntimeAction>();
    auto [internal_tx, internal_rx] = base::make_channel<RuntimeAction>();
    return RuntimeHarness{
        .events = std::move(events_rx),
        .runtime =
            Runtime{
                .trigger_manager = TriggerManager(internal_tx),
                .event_tx = std::move(events_tx),
                .server = make_shared_text(std::move(server)),
                .profile = make_shared_text(std::move(profile)),
                .external_rx = std::move(external_rx),
                .internal_rx = std::move(internal_rx),
                .external_tx = std::move(external_tx),
                .internal_tx = std::move(internal_tx),
                .pending_line_operations = std::make_shared<std::vector<LineOperation>>(),
                .line_number = std::make_shared<std::size_t>(0),
                .session_id = session_id,
            },
    };
}

TempHome::TempHome() {
    static std::atomic<unsigned> counter = 0;
    documents_ = std::filesystem::temp_directory_path() /
                 ("quorle-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(documents_);
    std::filesystem::create_directories(documents_);
    ::setenv("XDG_DOCUMENTS_DIR", documents_.c_str(), 1);
    home_ = documents_ / "quorle";
}

TempHome::~TempHome() {
    ::unsetenv("XDG_DOCUMENTS_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(documents_, ignored);
}

std::filesystem::path TempHome::make_logs_folder(const std::string& server) {
    auto home = home_dir();
    if (!home) throw std::runtime_error(home.error().message());
    const auto logs = *home / server / "logs";
    std::filesystem::create_directories(logs);
    return logs;
}

std::vector<std::string> describe(const std::vector<BufferUpdate>& updates) {
    std::vector<std::string> out;
    for (const BufferUpdate& update : updates) {
        if (const auto* append = std::get_if<BufferUpdate::Append>(&update.value)) {
            out.push_back(std::string("+").append(append->line->text()));
        } else if (const auto* replace = std::get_if<BufferUpdate::ReplaceLast>(&update.value)) {
            out.push_back(replace->line() ? std::string("=").append(replace->line()->text()) : "-last");
        } else {
            out.push_back("/");
        }
    }
    return out;
}

const std::vector<BufferUpdate>& updates_of(const TaggedSessionEvent& event) {
    const auto* update = std::get_if<SessionEvent::UpdateBuffer>(&event.event.value);
    if (update == nullptr) throw std::logic_error("not a buffer update");
    return *update->updates;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

SharedSessionHandle session_handle_of(const Runtime& runtime) {
    return std::make_shared<const SessionHandle>(SessionHandle{
        .server = runtime.server,
        .profile = runtime.profile,
        .caption = make_shared_text(""),
        .external_tx = runtime.external_tx,
        .internal_tx = runtime.internal_tx,
        .event_tx = runtime.event_tx,
        .session_id = runtime.session_id,
    });
}

base::Result<void> attach_script_engine(Runtime& runtime, asio::io_context& io,
                                        const SessionRegistry* registry) {
    auto engine = ScriptEngine::create(ScriptEngineParams{
        .widget_root = {},
        .mapper = nullptr,
        .server_name = runtime.server,
        .profile_name = runtime.profile,
        .action_sender = runtime.internal_tx,
        .pending_operations = runtime.pending_line_operations,
        .line_counter = runtime.line_number,
        .async_runtime = io,
        .event_sender = std::nullopt,
        .session_id = runtime.session_id,
        .registry = registry,
    });
    if (!engine) return std::unexpected(engine.error());
    runtime.script_engine = make_script_engine_handle(std::move(*engine));
    return {};
}

base::Result<void> attach_registered_script_engine(Runtime& runtime, asio::io_context& io,
                                                   SessionRegistry& registry) {
    registry.register_session(runtime.session_id, session_handle_of(runtime));
    return attach_script_engine(runtime, io, &registry);
}

}  // namespace quorle::core::test
