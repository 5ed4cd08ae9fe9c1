/*
 * Exercises SessionRegistry as a map from session id to shared handle: replacement, removal,
 * lookup and use from several threads at once. Each test owns its registry and fills it with
 * handles from make_session, whose channel receivers stay in the returned Session. Where log lines
 * are counted, the LogCapture is built before the first registry call, so that it sees every line.
 */
#include "core/src/session/registry.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "base/log.hpp"

namespace quorle::core {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// A handle on fresh channels; the receivers stand for the session thread.
struct Session {
    // Holding the receivers keeps sends through the handle succeeding; a send fails once its
    // receiver is destroyed.
    base::Receiver<RuntimeAction> external_rx;
    base::Receiver<RuntimeAction> internal_rx;
    base::BoundedReceiver<TaggedSessionEvent> events;
    SharedSessionHandle handle;
};

Session make_session(SessionId id, std::string profile = "main") {
    auto [external_tx, external_rx] = base::make_channel<RuntimeAction>();
    auto [internal_tx, internal_rx] = base::make_channel<RuntimeAction>();
    // Nothing in these tests sends an event, so the bound of 4 is never reached.
    auto [event_tx, events] = base::make_bounded_channel<TaggedSessionEvent>(4);
    auto handle = std::make_shared<const SessionHandle>(SessionHandle{
        .server = make_shared_text("aardwolf"),
        .profile = make_shared_text(std::move(profile)),
        .caption = make_shared_text(""),
        .external_tx = std::move(external_tx),
        .internal_tx = std::move(internal_tx),
        .event_tx = std::move(event_tx),
        .session_id = id,
    });
    return {std::move(external_rx), std::move(internal_rx), std::move(events), std::move(handle)};
}

// Matches by substring, so whatever the logger puts around the message doesn't affect the count.
std::vector<std::string> records_with(const base::log::LogCapture& capture, std::string_view text) {
    std::vector<std::string> out;
    for (const auto& line : capture.lines())
        if (line.find(text) != std::string::npos) out.push_back(line);
    return out;
}

TEST(SessionRegistry, RegisteringAnIdAgainReplacesAndReleasesTheFirstHandle) {
    const base::log::LogCapture capture(base::log::Level::Info);
    SessionRegistry registry;
    Session first = make_session(5, "first");
    const Session second = make_session(5, "second");
    // A weak pointer watches the handle without keeping it alive.
    const std::weak_ptr<const SessionHandle> first_handle = first.handle;

    // The move leaves the registry with the only strong reference, so expiry after the next call
    // proves that replacing released it.
    registry.register_session(5, std::move(first.handle));
    registry.register_session(5, second.handle);
    EXPECT_TRUE(first_handle.expired());
    ASSERT_NE(registry.get(5), nullptr);
    EXPECT_EQ(*registry.get(5)->profile, "second");
    EXPECT_THAT(registry.list(), ElementsAre(5U));
    // Replacing logs the same line as a first registration, hence two.
    EXPECT_EQ(records_with(capture, "Registered session 5 in global registry").size(), 2U);
}

TEST(SessionRegistry, UnregisteringRemovesTheSessionOnceAndThenWarns) {
    const base::log::LogCapture capture(base::log::Level::Info);
    SessionRegistry registry;
    EXPECT_THAT(registry.list(), IsEmpty());
    EXPECT_EQ(registry.get(3), nullptr);

    Session session = make_session(3);
    registry.register_session(3, session.handle);
    // This copy keeps the handle alive after the registry has dropped its own.
    const SharedSessionHandle kept = registry.get(3);
    registry.unregister(3);
    registry.unregister(3);
    EXPECT_THAT(registry.list(), IsEmpty());
    EXPECT_EQ(registry.get(3), nullptr);
    EXPECT_EQ(records_with(capture, "Unregistered session 3 from global registry").size(), 1U);
    EXPECT_EQ(records_with(capture, "Attempted to unregister non-existent session 3").size(), 1U);

    // A handle taken earlier still reaches the session while it runs, and fails once its thread is gone.
    ASSERT_TRUE(kept->internal_tx.send(RuntimeAction::Echo{make_shared_text("hi")}));
    { [[maybe_unused]] auto gone = std::move(session.internal_rx); }
    // The receiver was moved into a block-local variable and died with the block, so the send now
    // reports false.
    EXPECT_FALSE(kept->internal_tx.send(RuntimeAction::Echo{make_shared_text("hi")}));
}

TEST(SessionRegistry, SessionThreadsRegisterLookUpAndUnregisterAtOnce) {
    constexpr SessionId kThreads = 8;
    constexpr SessionId kPerThread = 200;
    SessionRegistry registry;
    {
        // The threads join when this vector is destroyed, so the list below is read after all of
        // them have finished.
        std::vector<std::jthread> threads;
        for (SessionId t = 0; t < kThreads; ++t) {
            threads.emplace_back([&registry, t] {
                for (SessionId i = 0; i < kPerThread; ++i) {
                    // The id ranges don't overlap: thread 2 owns 400 to 599. No other thread can
                    // therefore replace or remove the handle between registering and looking it
                    // up.
                    const SessionId id = t * kPerThread + i;
                    Session session = make_session(id);
                    registry.register_session(id, session.handle);
                    const auto found = registry.get(id);
                    EXPECT_EQ(found, session.handle);
                    (void)registry.list();
                    // Every other session ends again.
                    if (i % 2 == 1) registry.unregister(id);
                }
            });
        }
    }
    // Sorting keeps the comparison independent of the order in which the registry lists its ids.
    auto ids = registry.list();
    std::ranges::sort(ids);
    std::vector<SessionId> expected;
    // kPerThread is even, so an id is odd exactly when its i is; the 800 even ids from 0 to 1598
    // remain.
    for (SessionId id = 0; id < kThreads * kPerThread; id += 2) expected.push_back(id);
    EXPECT_EQ(ids, expected);
}

}  // namespace
}  // namespace quorle::core
