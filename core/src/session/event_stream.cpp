/*
 * Creates one session's event channel up front but spawns the session only when the stream is
 * first polled. Until then the start parameters and the sending end wait in `start_`; polling
 * moves them out, queues a greeting and hands the sender to the spawned session. From then on
 * `try_next` drains the channel, and the stop handle closes it from the other side. Receiver calls
 * here go through the channel's mutex, because a stop may come from another thread.
 */
#include "core/src/session/event_stream.hpp"

#include <fmt/format.h>

#include <utility>
#include <vector>

#include "base/log.hpp"

namespace quorle::core {
namespace {

// With `ended`, the line is fenced on both sides: after a failed start the warning leaves the
// unfinished "Loading session..." line, and later text begins below it.
TaggedSessionEvent one_line_update(SessionId id, StyledLine line, bool ended) {
    std::vector<BufferUpdate> updates;
    if (ended) updates.emplace_back(BufferUpdate::EnsureNewLine{});
    updates.emplace_back(BufferUpdate::Append{std::make_shared<const StyledLine>(std::move(line))});
    if (ended) updates.emplace_back(BufferUpdate::EnsureNewLine{});
    return {id, SessionEvent::UpdateBuffer{
                    std::make_shared<const std::vector<BufferUpdate>>(std::move(updates))}};
}

// The stream's own channel is new, so there is room: no wait. Not inlined: GCC 12 at -O2 warns falsely about
// a moved-from event of a kind it can see.
[[gnu::noipa]] void send_now(const EventSender& output, TaggedSessionEvent event) {
    if (output.try_send(std::move(event))) return;
    base::log::error(kSessionLogTarget, "Failed to send to the session stream: The channel is closed");
}

}  // namespace

SessionStream::SessionStream(std::shared_ptr<const SessionParams> params, RuntimeThreads& threads) {
    auto [output, events] = base::make_bounded_channel<TaggedSessionEvent>(kSessionStreamCapacity);
    channel_ = std::make_shared<Channel>(std::move(events));
    start_.emplace(Start{std::move(params), &threads, std::move(output)});
}

SessionStream::~SessionStream() {
    // A moved-from stream has no channel, and its destructor must do nothing.
    if (!channel_) return;
    close();
    if (stop_) stop_->request();
}

void SessionStream::start() {
    // Emptying `start_` first means a failed spawn is not tried again by the next poll.
    Start start = std::move(*start_);
    start_.reset();
    const SessionParams& params = *start.params;
    // No line end follows, so the session's first text continues this line.
    send_now(start.output, one_line_update(params.session_id, StyledLine::echo("Loading session..."), false));
    auto started = start.threads->spawn(
        SpawnParams{
            .session_id = params.session_id,
            .server = params.server_name,
            .profile = params.profile_name,
            .caption = params.caption,
            .mapper = params.mapper,
            .widget_root = params.widget_root,
        },
        start.output);
    // The log gets the full description, the pane the short message. `stop_` stays null, so the
    // destructor then only closes the channel.
    if (!started) {
        base::log::error(kSessionLogTarget, "{}", started.error().full_description());
        send_now(start.output, one_line_update(params.session_id,
                                               StyledLine::warn(fmt::format("Failed to start the session: {}",
                                                                            started.error().message())),
                                               true));
        return;
    }
    stop_ = std::move(started->stop);
    // The weak pointer lets the callback outlive the stream without keeping its queue alive.
    stop_->on_request([weak = std::weak_ptr<Channel>(channel_)] {
        if (const auto channel = weak.lock()) {
            const std::lock_guard lock(channel->mutex);
            channel->events.close();
        }
    });
}

std::expected<TaggedSessionEvent, base::TryReceiveError> SessionStream::try_next() {
    // Runs before the lock is taken, since the stop callback registered there locks the same
    // non-recursive mutex.
    if (start_) start();
    const std::lock_guard lock(channel_->mutex);
    return channel_->events.try_receive();
}

void SessionStream::set_notify(std::function<void()> notify) {
    const std::lock_guard lock(channel_->mutex);
    channel_->events.set_notify(std::move(notify));
}

void SessionStream::close() {
    const std::lock_guard lock(channel_->mutex);
    channel_->events.close();
}

SessionStream event_stream(std::shared_ptr<const SessionParams> params, RuntimeThreads& threads) {
    return SessionStream(std::move(params), threads);
}

}  // namespace quorle::core
