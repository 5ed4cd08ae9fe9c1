/*
 * Checks a channel of fixed capacity between a coroutine that sends and a receiver that polls.
 * try_send refuses at once when the queue is full, while send waits for room; both hand the item
 * back on failure. Closing the receiver stops new items but keeps the queued ones, and the
 * receiver hears Closed only when the senders are gone and the queue is empty. The threaded tests
 * give the session its own io_context and leave the receiver on the test thread.
 */
#include "base/bounded_channel.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace quorle::base {
namespace {

using namespace std::chrono_literals;

TEST(BoundedChannel, TrySendStopsAtCapacityAndTheReceiverSeesClosedOnlyAfterDraining) {
    auto [tx, rx] = make_bounded_channel<int>(2);
    ASSERT_TRUE(tx.try_send(1));
    ASSERT_TRUE(tx.try_send(2));
    auto full = tx.try_send(3);
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().kind, TrySendErrorKind::Full);
    // The refused item comes back in the error, so a caller can try it again.
    EXPECT_EQ(full.error().value, 3);

    EXPECT_EQ(rx.try_receive(), 1);
    ASSERT_TRUE(tx.try_send(3));
    { [[maybe_unused]] auto gone = std::move(tx); }
    // The last sender has just gone out of scope, yet 2 and 3 still come out before Closed.
    EXPECT_EQ(rx.try_receive(), 2);
    EXPECT_EQ(rx.try_receive(), 3);
    EXPECT_EQ(rx.try_receive().error(), TryReceiveError::Closed);
}

TEST(BoundedChannel, SendsFailWithTheirItemOnceTheReceiverIsClosedOrGone) {
    // A move-only item shows that a failed send returns the very object it was given.
    auto [tx, rx] = make_bounded_channel<std::unique_ptr<int>>(4);
    ASSERT_TRUE(tx.try_send(std::make_unique<int>(1)));
    rx.close();
    auto closed = tx.try_send(std::make_unique<int>(2));
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error().kind, TrySendErrorKind::Closed);
    EXPECT_EQ(*closed.error().value, 2);
    // What was queued before the close is still there.
    auto first = rx.try_receive();
    ASSERT_TRUE(first);
    EXPECT_EQ(**first, 1);

    asio::io_context io;
    std::optional<std::expected<void, SendError<std::unique_ptr<int>>>> result;
    asio::co_spawn(
        io, [&, &tx = tx]() -> asio::awaitable<void> { result = co_await tx.send(std::make_unique<int>(3)); },
        asio::detached);
    // With the receiver closed the send has nothing to wait for, so the coroutine ends and run
    // returns.
    io.run();
    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(*result->error().value, 3);
}

// The window drains slowly on its own thread; the session's sends wait instead of overrunning the queue, and
// every item arrives once, in order.
TEST(BoundedChannel, AWaitingSendResumesWhenTheReceiverMakesRoom) {
    constexpr int kItems = 500;
    constexpr std::size_t kCapacity = 8;
    auto [tx, rx] = make_bounded_channel<int>(kCapacity);
    std::atomic<bool> failed = false;
    std::atomic<int> sent = 0;

    // The lambda owns the only sender, which is destroyed when the thread ends. That gives the
    // loop below its Closed.
    std::jthread session([&, tx = std::move(tx)] {
        asio::io_context io;
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                for (int i = 0; i < kItems; ++i) {
                    if (!co_await tx.send(i)) failed = true;
                    // Counted only after the send has completed, so sent minus received can never
                    // exceed what is in the queue.
                    ++sent;
                }
            },
            asio::detached);
        io.run();
    });

    std::vector<int> received;
    // Bounds the polling; if items are missing by then, the count check below fails.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        auto item = rx.try_receive();
        if (item) {
            received.push_back(*item);
            // The queue never holds more than its capacity.
            EXPECT_LE(sent.load() - static_cast<int>(received.size()), static_cast<int>(kCapacity));
            // Ten pauses over the 500 items let the queue of 8 fill up, so that sends really have
            // to wait.
            if (received.size() % 50 == 0) std::this_thread::sleep_for(1ms);
        } else if (item.error() == TryReceiveError::Closed) {
            break;
        }
    }
    EXPECT_FALSE(failed);
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i) EXPECT_EQ(received[static_cast<std::size_t>(i)], i);
}

// At program end the window closes the stream; a session blocked on a full queue must get out.
TEST(BoundedChannel, ClosingReleasesASenderWaitingOnAFullQueue) {
    auto [tx, rx] = make_bounded_channel<int>(1);
    // Takes the only slot, so the send of 7 cannot complete on its own.
    ASSERT_TRUE(tx.try_send(0));
    std::atomic<bool> waiting = false;
    std::optional<std::expected<void, SendError<int>>> result;

    std::jthread session([&, tx = std::move(tx)] {
        asio::io_context io;
        asio::co_spawn(
            io,
            [&]() -> asio::awaitable<void> {
                waiting = true;
                result = co_await tx.send(7);
            },
            asio::detached);
        io.run();
    });
    while (!waiting) std::this_thread::sleep_for(1ms);
    // The flag goes up just before the send, so this gives the send time to block. If close came
    // first, the send would fail with the same item.
    std::this_thread::sleep_for(20ms);
    rx.close();
    // The session thread writes result, so it is read only after the join.
    session.join();

    ASSERT_TRUE(result);
    ASSERT_FALSE(*result);
    EXPECT_EQ(result->error().value, 7);
    EXPECT_EQ(rx.try_receive(), 0);
}

TEST(BoundedChannel, NotifyIsCoalescedUntilTheReceiverHasDrained) {
    auto [tx, rx] = make_bounded_channel<int>(16);
    ASSERT_TRUE(tx.try_send(1));
    int calls = 0;
    // Something is waiting already: the receiver is told at once.
    rx.set_notify([&] { ++calls; });
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(tx.try_send(2));
    ASSERT_TRUE(tx.try_send(3));
    // Two more sends, but the receiver has not found the queue empty since the first call, so it
    // is not told again.
    EXPECT_EQ(calls, 1);

    // Runs until try_receive reports Empty, which makes the next send notify again.
    while (rx.try_receive()) {
    }
    ASSERT_TRUE(tx.try_send(4));
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(rx.try_receive(), 4);
    EXPECT_EQ(rx.try_receive().error(), TryReceiveError::Empty);

    // The last sender going away is news too: the stream has ended.
    { [[maybe_unused]] auto gone = std::move(tx); }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(rx.try_receive().error(), TryReceiveError::Closed);
}

}  // namespace
}  // namespace quorle::base
