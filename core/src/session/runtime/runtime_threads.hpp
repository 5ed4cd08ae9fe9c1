#pragma once
// The OS threads of a program's sessions: starting one, with its runtime rebuilt in place on every reload,
// and ending and joining all of them at program end. The program owns one and hands it, with its session
// registry, to every session stream. Thread-safe.

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/error.hpp"
#include "core/src/session/registry.hpp"
#include "core/src/session/runtime/runtime.hpp"
#include "core/src/session/session_ids.hpp"
#include "core/src/session/session_stop.hpp"
#include "core/src/session/shared_text.hpp"
#include "plyx_jsx/src/plyx_jsx_root.hpp"

namespace quorle::core {

// What a new session thread is started with.
struct SpawnParams {
    SessionId session_id = 0;
    SharedText server;
    SharedText profile;
    // The profile's caption as read when the pane was made; empty when it could not be read.
    SharedText caption;
    // Null when the session has no map.
    std::shared_ptr<map::Mapper> mapper;
    jsx::PlyxJsxRoot widget_root;
};

class RuntimeThreads {
  public:
    explicit RuntimeThreads(SessionRegistry& registry);
    RuntimeThreads(const RuntimeThreads&) = delete;
    RuntimeThreads& operator=(const RuntimeThreads&) = delete;
    // Joins what is left, as `join_all` does.
    ~RuntimeThreads();

    struct Started {
        SharedSessionHandle handle;
        // Ends this session alone, from any thread.
        std::shared_ptr<SessionStop> stop;
    };

    // Registers the session, then starts its thread, so that the thread's last act, unregistering, always
    // comes after the registration. A thread that cannot be started leaves nothing registered.
    [[nodiscard]] base::Result<Started> spawn(SpawnParams params, const EventSender& event_tx);

    // Asks every session to end (its running script terminated, its window stream released, so that no send
    // waits for a window that is gone), then waits for each thread, newest first.
    void join_all();

    [[nodiscard]] SessionRegistry& registry() noexcept { return registry_; }

  private:
    struct Entry {
        std::thread thread;
        std::shared_ptr<SessionStop> stop;
    };

    SessionRegistry& registry_;
    std::mutex mutex_;
    std::vector<Entry> threads_;
};

}  // namespace quorle::core
