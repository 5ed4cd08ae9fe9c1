#pragma once
// The Qt side of a session pane's links: it reads the session's event stream on the window's thread, woken
// by one queued call per burst, which takes everything waiting and hands it on in one delivery; and it keeps
// the timers of a pending reconnect and of a connection's first minute. Destroying it cancels that timer and
// ends the stream, and with it the session. Window thread only, but the stream's wake comes from the session
// thread.

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/src/session/event_stream.hpp"
#include "ui/src/components/session_pane/session_pane_state.hpp"

namespace quorle::ui {

class SessionBridge final : public QObject, public session_pane::SessionLinks {
  public:
    using Deliver = std::function<void(std::vector<session_pane::Message>)>;

    // The stream is first read, and the session started, at the window's next turn.
    SessionBridge(std::shared_ptr<const core::SessionParams> params, core::RuntimeThreads& threads,
                  Deliver deliver);
    ~SessionBridge() override;
    SessionBridge(const SessionBridge&) = delete;
    SessionBridge& operator=(const SessionBridge&) = delete;

    void schedule_reconnect(std::chrono::milliseconds delay) override;
    void cancel_reconnect() override;
    void watch_connection(std::chrono::milliseconds delay) override;
    void stop_watching_connection() override;
    [[nodiscard]] bool reconnect_pending() const { return reconnect_timer_.isActive(); }

  private:
    // Held by the session thread's wake; the bridge leaves it before it goes, so a late wake finds nobody.
    struct Wake {
        std::mutex mutex;
        SessionBridge* bridge = nullptr;
        bool queued = false;
    };

    void post_drain();
    void drain();

    core::SessionStream stream_;
    std::shared_ptr<Wake> wake_ = std::make_shared<Wake>();
    QTimer reconnect_timer_;
    QTimer stood_timer_;
    Deliver deliver_;
};

}  // namespace quorle::ui
