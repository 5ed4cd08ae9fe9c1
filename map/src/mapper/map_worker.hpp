#pragma once
// The process-wide threads on which every map backend call runs, so that no session or GUI thread waits for
// the map service. Each mapper has its own queue on it: a queue's jobs run one at a time in the order they
// were queued, while the queues of different mappers run side by side. The program owns one worker and hands
// it to every mapper it makes.

#include <asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace quorle::map {

namespace detail {
struct WorkerCore;
}

// What a job's run asks for: nothing more, or to be run again after this long, still ahead of every job
// queued behind it.
using RunAgainAfter = std::optional<std::chrono::milliseconds>;

// One piece of work on a queue. `run` is called on a worker thread, again for as long as it asks to be;
// `abandon` (when set) instead, if the worker stops before the job's turn came.
struct MapJob {
    std::move_only_function<RunAgainAfter()> run;
    std::move_only_function<void()> abandon;
};

class MapJobQueue;

class MapWorker {
  public:
    static constexpr std::size_t kDefaultThreads = 4;

    explicit MapWorker(std::size_t threads = kDefaultThreads);
    // Stops at once: jobs not yet started are abandoned; running ones are waited for.
    ~MapWorker();
    MapWorker(const MapWorker&) = delete;
    MapWorker& operator=(const MapWorker&) = delete;

    // A new queue, for one mapper.
    [[nodiscard]] std::shared_ptr<MapJobQueue> make_queue();

    // Waits until every queue is empty and no job runs or waits to run again, at most `timeout`. True when
    // that happened.
    bool wait_idle(std::chrono::milliseconds timeout);

    // For the program's end, after the session threads are joined: waits for every queue to drain, at most
    // `timeout`, then stops taking jobs and abandons the rest. Logs how many jobs were left undone (a job
    // still running at the deadline counts) and returns that number. A thread still busy then is let go
    // rather than waited for, so the program's end is not held up beyond `timeout`.
    std::size_t drain(std::chrono::milliseconds timeout);

  private:
    // Returns how many jobs were not finished. Threads still busy at `deadline` are let go, when one is
    // given.
    std::size_t stop(std::optional<std::chrono::steady_clock::time_point> deadline);

    std::shared_ptr<detail::WorkerCore> core_;
    std::vector<std::thread> threads_;
    bool stopped_ = false;
};

// A mapper's queue on the worker; shared by the mapper and the jobs in flight.
class MapJobQueue : public std::enable_shared_from_this<MapJobQueue> {
  public:
    explicit MapJobQueue(std::shared_ptr<detail::WorkerCore> core);

    // Never blocks. False when the worker has stopped; the job is then dropped without being called.
    bool push(MapJob job);

  private:
    friend struct detail::WorkerCore;
    friend class MapWorker;

    void run_next();
    // Takes every job that has not started yet; the worker's lock is held.
    std::vector<MapJob> take_all();

    std::shared_ptr<detail::WorkerCore> core_;
    std::mutex mutex_;
    std::deque<MapJob> jobs_;
    bool active_ = false;
    // Set while the front job waits to run again; a stop cancels it.
    std::shared_ptr<asio::steady_timer> again_;
};

}  // namespace quorle::map
