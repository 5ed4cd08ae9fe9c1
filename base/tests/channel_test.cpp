/*
 * Checks the unbounded channel: senders can be copied and used from many threads, and one receiver
 * takes items by polling or in a coroutine. The channel stays open while a strong sender and the
 * receiver exist, and Closed is reported only after the last queued item. wait and watch only
 * signal that there is news; the item itself is then fetched with try_receive. Tests with threads
 * let io.run return by itself once the receiving coroutine has finished.
 */
#include "base/channel.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/io_context.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace quorle::base {
namespace {

using namespace std::chrono_literals;
using asio::experimental::awaitable_operators::operator||;

TEST(Channel, DeliversInOrderAndReportsClosedOnlyAfterTheQueueIsDrained) {
    auto [tx, rx] = make_channel<int>();
    EXPECT_EQ(rx.try_receive().error(), TryReceiveError::Empty);
    {
        // A copy of the sender; its end at the brace must not close the channel, because tx is
        // still there.
        const Sender<int> second = tx;
        ASSERT_TRUE(tx.send(1));
        ASSERT_TRUE(second.send(2));
        ASSERT_TRUE(tx.send(3));
    }
    { [[maybe_unused]] auto gone = std::move(tx); }
    for (int expected : {1, 2, 3}) EXPECT_EQ(rx.try_receive(), expected);
    EXPECT_EQ(rx.try_receive().error(), TryReceiveError::Closed);
}

TEST(Channel, SendAfterTheReceiverIsGoneGivesTheItemBack) {
    auto [tx, rx] = make_channel<std::unique_ptr<int>>();
    { [[maybe_unused]] auto gone = std::move(rx); }
    // The receiver is gone, so the send fails and the pointer must come back unharmed in the
    // error.
    auto result = tx.send(std::make_unique<int>(7));
    ASSERT_FALSE(result);
    ASSERT_NE(result.error().value, nullptr);
    EXPECT_EQ(*result.error().value, 7);
    EXPECT_EQ(result.error().error().message(), "The channel is closed");
}

TEST(Channel, WeakSenderUpgradesOnlyWhileTheChannelIsOpen) {
    auto [tx, rx] = make_channel<int>();
    // Refers to the channel without counting as a sender.
    const WeakSender<int> weak = tx.downgrade();
    {
        auto strong = weak.upgrade();
        ASSERT_TRUE(strong);
        ASSERT_TRUE(strong->send(1));
        { [[maybe_unused]] auto gone = std::move(tx); }
        // The upgraded sender alone keeps the channel open.
        EXPECT_EQ(rx.try_receive(), 1);
        EXPECT_EQ(rx.try_receive().error(), TryReceiveError::Empty);
    }
    // A weak sender does not keep it open, and cannot reopen it.
    EXPECT_EQ(rx.try_receive().error(), TryReceiveError::Closed);
    EXPECT_FALSE(weak.upgrade());

    auto [tx2, rx2] = make_channel<int>();
    const WeakSender<int> weak2 = tx2.downgrade();
    { [[maybe_unused]] auto gone = std::move(rx2); }
    // A sender is still alive here, but without the receiver there is nothing to upgrade to.
    EXPECT_FALSE(weak2.upgrade());
}

TEST(Channel, AsyncReceiveGetsEveryItemFromManyThreadsInEachSendersOrder) {
    constexpr int kThreads = 4;
    constexpr int kPerThread = 20'000;
    auto [tx, rx] = make_channel<std::pair<int, int>>();
    std::vector<std::pair<int, int>> received;
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            while (auto item = co_await rx.async_receive()) received.push_back(*item);
        },
        asio::detached);

    std::vector<std::jthread> producers;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread holds its own copy of the sender. The original is dropped below, so the
        // channel closes when the last thread ends.
        producers.emplace_back([t, sender = tx] {
            for (int i = 0; i < kPerThread; ++i) {
                ASSERT_TRUE(sender.send({t, i}));
                // Twenty short pauses per thread give the receiver a chance to empty the queue and
                // wait in between.
                if (i % 1000 == 0) std::this_thread::sleep_for(100us);
            }
        });
    }
    { [[maybe_unused]] auto gone = std::move(tx); }
    // Returns only once the last sender is gone and everything has been taken.
    io.run();
    // Destroying the jthreads joins them.
    producers.clear();

    ASSERT_EQ(received.size(), std::size_t{kThreads * kPerThread});
    // The next number expected from each sender. Items of different senders may mix freely, but
    // those of one sender must read 0, 1, 2 and so on.
    std::vector<int> next(kThreads, 0);
    for (const auto& [t, i] : received) {
        ASSERT_EQ(i, next[t]) << "sender " << t;
        ++next[t];
    }
}

TEST(Channel, WaitRacedAgainstATimerLosesNothing) {
    constexpr int kItems = 50'000;
    auto [tx, rx] = make_channel<int>();
    std::vector<int> received;
    int timer_wins = 0;
    int wakes = 0;
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            asio::steady_timer tick(co_await asio::this_coro::executor);
            for (;;) {
                for (;;) {
                    // Takes all there is before waiting. Whichever branch wins the race below, the
                    // next pass comes back here, so an item that arrived meanwhile is picked up.
                    auto item = rx.try_receive();
                    if (item) {
                        received.push_back(*item);
                        continue;
                    }
                    if (item.error() == TryReceiveError::Closed) co_return;
                    break;
                }
                tick.expires_after(20us);
                // The branch that finishes first cancels the other. Cancelling wait can lose no
                // item, because it never takes one.
                auto winner = co_await (tick.async_wait(asio::use_awaitable) || rx.wait());
                // Index 0 is the timer, the left operand.
                ++(winner.index() == 0 ? timer_wins : wakes);
            }
        },
        asio::detached);

    // The sender moves into the thread and ends with it; the coroutine then sees Closed, returns,
    // and lets io.run finish.
    std::jthread producer([sender = std::move(tx)] {
        for (int i = 0; i < kItems; ++i) {
            ASSERT_TRUE(sender.send(i));
            // Pauses from 0 to 49 microseconds, some shorter and some longer than the 20 of the
            // timer: i = 64 sleeps 14, i = 192 sleeps 42.
            if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(i % 50));
            // A pause far longer than the timer now and then, so that it wins on a quiet machine too.
            if (i % 4096 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    io.run();

    ASSERT_EQ(received.size(), std::size_t{kItems});
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(received[i], i);
    // Both branches must have won sometimes, or the race was not exercised.
    EXPECT_GT(timer_wins, 0);
    EXPECT_GT(wakes, 0);
}

TEST(Channel, WaitSleepsUntilASendFromAnotherThreadWakesIt) {
    auto [tx, rx] = make_channel<int>();
    std::atomic<int> wait_returns = 0;
    std::optional<int> got;
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await rx.wait();
            ++wait_returns;
            // wait returns no value, so the item is taken in a separate step.
            if (auto item = rx.try_receive()) got = *item;
        },
        asio::detached);
    std::jthread runner([&] { io.run(); });

    std::this_thread::sleep_for(50ms);
    // Nothing has been sent in these 50 ms, so the wait must not have returned.
    EXPECT_EQ(wait_returns, 0);
    ASSERT_TRUE(tx.send(42));
    // The thread ends when the coroutine has finished; after the join, got can be read without a
    // lock.
    runner.join();
    EXPECT_EQ(wait_returns, 1);
    EXPECT_EQ(got, 42);
}

TEST(Channel, DroppingTheLastSenderWakesAWaitingReceiver) {
    auto [tx, rx] = make_channel<int>();
    std::optional<TryReceiveError> state;
    asio::io_context io;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await rx.wait();
            // Nothing was ever sent, so try_receive has no item and error can be read directly.
            state = rx.try_receive().error();
        },
        asio::detached);
    std::jthread runner([&] { io.run(); });
    // Gives the coroutine time to reach its wait, so that the vanishing sender has to wake it.
    std::this_thread::sleep_for(20ms);
    { [[maybe_unused]] auto gone = std::move(tx); }
    runner.join();
    EXPECT_EQ(state, TryReceiveError::Closed);
}

// One timer stands in for the waits of two receivers: the first send on either, or the timer's own expiry,
// ends the single wait, and the wait takes nothing.
TEST(Channel, OneTimerWatchesTwoReceiversAndTakesNothing) {
    auto [a_tx, a_rx] = make_channel<int>();
    auto [b_tx, b_rx] = make_channel<int>();
    asio::io_context io;
    asio::steady_timer timer(io);
    std::vector<std::chrono::milliseconds> waited;
    std::atomic<bool> watching = false;
    int taken = 0;
    const auto wait_once = [&](std::chrono::milliseconds expiry) -> asio::awaitable<void> {
        timer.expires_after(expiry);
        // watch refuses when an item is already queued, and the second call is then skipped. In
        // that case there is no wait at all.
        const bool armed = a_rx.watch(timer) && b_rx.watch(timer);
        // Raised before the wait begins, so the send on b may arrive first. It must still cut the
        // wait short.
        watching = armed;
        const auto start = std::chrono::steady_clock::now();
        if (armed) {
            std::error_code ignored;
            // A cancelled timer wait reports an error, which would otherwise be thrown out of the
            // coroutine.
            co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
        }
        waited.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
        // Both receivers let go of the timer before the next round sets a new expiry.
        a_rx.unwatch();
        b_rx.unwatch();
        watching = false;
    };
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await wait_once(10s);  // ended by the send on b
            // The 0 would mean that the wait had swallowed the item.
            taken = b_rx.try_receive().value_or(0);
            co_await wait_once(20ms);  // ended by the expiry
        },
        asio::detached);
    std::jthread runner([&] { io.run(); });
    while (!watching) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(b_tx.send(7));
    runner.join();

    ASSERT_EQ(waited.size(), 2u);
    // Far below the 10 s expiry, so the send must have ended this wait.
    EXPECT_LT(waited[0], 5s);
    // The clock starts after the expiry was set and the result is cut to whole milliseconds, so a
    // correct wait of 19.98 ms counts as 19.
    EXPECT_GE(waited[1], 19ms);
    EXPECT_EQ(taken, 7);
    EXPECT_EQ(a_rx.try_receive().error(), TryReceiveError::Empty);
    // Something already queued: nothing to watch for.
    ASSERT_TRUE(a_tx.send(1));
    EXPECT_FALSE(a_rx.watch(timer));
}

}  // namespace
}  // namespace quorle::base
