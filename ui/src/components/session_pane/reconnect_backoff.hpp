#pragma once
// How long a session pane waits before it asks again for a connection that was lost or refused: 1 s at
// first, doubled at every further attempt up to 60 s, and back to 1 s once a connection has stood for a
// minute. A game server that is down, or one that accepts and closes at once (a kick, QUIT), is then asked
// about once a minute, not as fast as the session thread can fail: a login every second gets a player's
// address banned.

#include <algorithm>
#include <chrono>

namespace quorle::ui {

class ReconnectBackoff {
  public:
    static constexpr std::chrono::seconds kFirst{1};
    static constexpr std::chrono::seconds kLongest{60};
    // How long a connection must stay up before the waits start over.
    static constexpr std::chrono::seconds kStood{60};

    // The wait before the next attempt; each call counts as one attempt.
    [[nodiscard]] std::chrono::seconds next() noexcept {
        const std::chrono::seconds delay = next_;
        next_ = std::min(next_ * 2, kLongest);
        return delay;
    }
    // A connection has stood for `kStood`.
    void reset() noexcept { next_ = kFirst; }

  private:
    std::chrono::seconds next_ = kFirst;
};

}  // namespace quorle::ui
