#pragma once
// The window's end of one session: the stream of the session's events, at most 1,024 of them waiting, which
// starts the session's thread when it is first polled. Used on the window's thread; the session thread and
// a program-end stop reach it only through its channel.

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/bounded_channel.hpp"
#include "core/src/session/runtime/runtime_threads.hpp"
#include "core/src/session/session_event.hpp"
#include "core/src/session/session_ids.hpp"
#include "core/src/session/session_stop.hpp"
#include "core/src/session/shared_text.hpp"
#include "plyx_jsx/src/plyx_jsx_root.hpp"

namespace quorle::core {

inline constexpr std::string_view kSessionLogTarget = "quorle_core::session";

// The window's record of one session pane, as the stream reads it.
struct SessionParams {
    SharedText server_name;
    SharedText profile_name;
    // The profile's caption as read when the pane was made; empty when that read failed.
    SharedText caption;
    jsx::PlyxJsxRoot widget_root;
    // Present when the settings hold an API key.
    std::shared_ptr<map::Mapper> mapper;
    SessionId session_id = 0;
};

class SessionStream {
  public:
    SessionStream(std::shared_ptr<const SessionParams> params, RuntimeThreads& threads);
    SessionStream(SessionStream&&) noexcept = default;
    SessionStream& operator=(SessionStream&&) = delete;
    SessionStream(const SessionStream&) = delete;
    SessionStream& operator=(const SessionStream&) = delete;
    // A stream that goes away ends its session: nobody would see what it shows any more.
    ~SessionStream();

    // The next event. The first call starts the session, whose first event is the line "Loading session...".
    // Closed once the session has ended and everything it sent was taken.
    [[nodiscard]] std::expected<TaggedSessionEvent, base::TryReceiveError> try_next();

    // `notify` is called, on the sending thread, when events arrive after a drain (a run of `try_next` up to
    // Empty or Closed): it must only schedule the next drain.
    void set_notify(std::function<void()> notify);

    // Later sends fail and a session waiting for room goes on; what is queued can still be taken.
    void close();

  private:
    struct Start {
        std::shared_ptr<const SessionParams> params;
        RuntimeThreads* threads;
        EventSender output;
    };
    // Shared with the session's stop, which closes the channel from whichever thread asks for the stop.
    struct Channel {
        explicit Channel(base::BoundedReceiver<TaggedSessionEvent> receiver) : events(std::move(receiver)) {}
        std::mutex mutex;
        base::BoundedReceiver<TaggedSessionEvent> events;
    };

    void start();

    std::shared_ptr<Channel> channel_;
    std::optional<Start> start_;
    std::shared_ptr<SessionStop> stop_;
};

[[nodiscard]] SessionStream event_stream(std::shared_ptr<const SessionParams> params,
                                         RuntimeThreads& threads);

}  // namespace quorle::core
