#pragma once
// Test helpers for the session runtime: a runtime record on fresh channels, a temporary home folder, and
// short descriptions of terminal output.

#include <asio/io_context.hpp>
#include <filesystem>
#include <string>
#include <vector>

#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime.hpp"

namespace quorle::core::test {

// A record with no script engine, no connection and no session log, and the window's end of its stream.
struct RuntimeHarness {
    base::BoundedReceiver<TaggedSessionEvent> events;
    Runtime runtime;
};
[[nodiscard]] RuntimeHarness make_runtime(std::string server, std::string profile, SessionId session_id = 1);

// Gives the record a real script engine on its own channels and cells, running on `io`; with a registry, the
// session ops reach sessions through it.
[[nodiscard]] base::Result<void> attach_script_engine(Runtime& runtime, asio::io_context& io,
                                                      const SessionRegistry* registry = nullptr);

// The registry entry of the record's own session, so that script sends reach its channels.
[[nodiscard]] SharedSessionHandle session_handle_of(const Runtime& runtime);

// Registers the record's session in `registry`, then attaches a script engine whose session ops go through
// it.
[[nodiscard]] base::Result<void> attach_registered_script_engine(Runtime& runtime, asio::io_context& io,
                                                                 SessionRegistry& registry);

// While it lives, the home directory is a fresh folder of its own (through XDG_DOCUMENTS_DIR).
class TempHome {
  public:
    TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    ~TempHome();

    [[nodiscard]] const std::filesystem::path& home() const noexcept { return home_; }
    // Creates the server's folder in the current home with its `logs` folder and returns the latter.
    static std::filesystem::path make_logs_folder(const std::string& server);

  private:
    std::filesystem::path documents_;
    std::filesystem::path home_;
};

// "+text" for an Append of a line with that text, "/" for EnsureNewLine, "=text" for a ReplaceLast of a line
// with that text and "-last" for one that removes the last line.
[[nodiscard]] std::vector<std::string> describe(const std::vector<BufferUpdate>& updates);
// The updates of an UpdateBuffer event.
[[nodiscard]] const std::vector<BufferUpdate>& updates_of(const TaggedSessionEvent& event);

[[nodiscard]] std::string read_file(const std::filesystem::path& path);

}  // namespace quorle::core::test
