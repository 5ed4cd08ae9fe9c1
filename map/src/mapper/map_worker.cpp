#include "map/src/mapper/map_worker.hpp"

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <condition_variable>
#include <exception>
#include <utility>

#include "base/log.hpp"
#include "map/src/mapper/log_target.hpp"

namespace quorle::map {

namespace detail {

struct WorkerCore {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};

    std::mutex mutex;
    std::condition_variable changed;
    // Jobs pushed and not yet finished, on every queue.
    std::size_t pending = 0;
    bool stopped = false;
    std::vector<std::weak_ptr<MapJobQueue>> queues;
    std::vector<bool> thread_done;
};

}  // namespace detail

MapWorker::MapWorker(std::size_t threads) : core_(std::make_shared<detail::WorkerCore>()) {
    const std::size_t count = threads == 0 ? 1 : threads;
    core_->thread_done.assign(count, false);
    threads_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Each thread keeps the core alive itself, so that a thread let go at the program's end stays sound.
        threads_.emplace_back([core = core_, i] {
            core->io.run();
            const std::lock_guard lock(core->mutex);
            core->thread_done[i] = true;
            core->changed.notify_all();
        });
    }
}

MapWorker::~MapWorker() {
    if (!stopped_) stop(std::nullopt);
}

std::shared_ptr<MapJobQueue> MapWorker::make_queue() {
    auto queue = std::make_shared<MapJobQueue>(core_);
    const std::lock_guard lock(core_->mutex);
    std::erase_if(core_->queues, [](const std::weak_ptr<MapJobQueue>& q) { return q.expired(); });
    core_->queues.push_back(queue);
    return queue;
}

bool MapWorker::wait_idle(std::chrono::milliseconds timeout) {
    std::unique_lock lock(core_->mutex);
    return core_->changed.wait_for(lock, timeout, [&] { return core_->pending == 0; });
}

std::size_t MapWorker::drain(std::chrono::milliseconds timeout) {
    if (stopped_) return 0;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    {
        std::unique_lock lock(core_->mutex);
        core_->changed.wait_until(lock, deadline, [&] { return core_->pending == 0; });
    }
    const std::size_t left = stop(deadline);
    if (left == 0) {
        base::log::info(kMapperLogTarget, "Map worker stopped with every queued operation performed");
    } else {
        base::log::warn(kMapperLogTarget, "Map worker stopped with {} queued operations left undone", left);
    }
    return left;
}

std::size_t MapWorker::stop(std::optional<std::chrono::steady_clock::time_point> deadline) {
    stopped_ = true;
    std::vector<MapJob> abandoned;
    std::size_t left = 0;
    {
        const std::lock_guard lock(core_->mutex);
        core_->stopped = true;
        left = core_->pending;
        for (const auto& weak : core_->queues) {
            if (auto queue = weak.lock()) {
                for (auto& job : queue->take_all()) abandoned.push_back(std::move(job));
            }
        }
        core_->pending -= abandoned.size();
    }
    for (auto& job : abandoned) {
        if (job.abandon) job.abandon();
    }
    abandoned.clear();
    core_->guard.reset();
    core_->io.stop();

    if (!deadline) {
        for (auto& thread : threads_) thread.join();
        // Handlers that never ran hold their queues, which hold the core: run them out (they find nothing to
        // do) so that nothing is kept alive in a cycle.
        core_->io.restart();
        core_->io.poll();
        return left;
    }
    std::unique_lock lock(core_->mutex);
    core_->changed.wait_until(lock, *deadline, [&] {
        return std::find(core_->thread_done.begin(), core_->thread_done.end(), false) ==
               core_->thread_done.end();
    });
    const std::vector<bool> done = core_->thread_done;
    lock.unlock();
    bool all_joined = true;
    for (std::size_t i = 0; i < threads_.size(); ++i) {
        if (done[i]) {
            threads_[i].join();
        } else {
            threads_[i].detach();
            all_joined = false;
        }
    }
    if (all_joined) {
        core_->io.restart();
        core_->io.poll();
    }
    return left;
}

MapJobQueue::MapJobQueue(std::shared_ptr<detail::WorkerCore> core) : core_(std::move(core)) {}

bool MapJobQueue::push(MapJob job) {
    bool start = false;
    {
        // The worker's lock is held across the push so that a stop sees either no job or the whole job.
        const std::lock_guard core_lock(core_->mutex);
        if (core_->stopped) return false;
        ++core_->pending;
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        start = !active_;
        active_ = true;
    }
    if (start) asio::post(core_->io, [self = shared_from_this()] { self->run_next(); });
    return true;
}

void MapJobQueue::run_next() {
    MapJob job;
    {
        const std::lock_guard lock(mutex_);
        again_.reset();
        if (jobs_.empty()) {
            active_ = false;
            return;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    RunAgainAfter again;
    try {
        again = job.run();
    } catch (const std::exception& e) {
        base::log::error(kMapperLogTarget, "Map job failed: {}", e.what());
    } catch (...) {
        base::log::error(kMapperLogTarget, "Map job failed");
    }
    if (again) {
        // The job keeps its place and its count in `pending`; no thread is held while it waits.
        const std::lock_guard core_lock(core_->mutex);
        if (!core_->stopped) {
            const std::lock_guard lock(mutex_);
            jobs_.push_front(std::move(job));
            again_ = std::make_shared<asio::steady_timer>(core_->io, *again);
            again_->async_wait([self = shared_from_this(), timer = again_](std::error_code error) {
                if (!error) self->run_next();
            });
            return;
        }
    }
    job = MapJob{};
    {
        const std::lock_guard lock(core_->mutex);
        --core_->pending;
        core_->changed.notify_all();
    }
    bool more = false;
    {
        const std::lock_guard lock(mutex_);
        more = !jobs_.empty();
        if (!more) active_ = false;
    }
    // One job per turn, so that the queues of other mappers get their turns too.
    if (more) asio::post(core_->io, [self = shared_from_this()] { self->run_next(); });
}

std::vector<MapJob> MapJobQueue::take_all() {
    const std::lock_guard lock(mutex_);
    // Its handler runs, finding the stop, when the worker's context is run out.
    if (again_) again_->cancel();
    again_.reset();
    std::vector<MapJob> jobs;
    jobs.reserve(jobs_.size());
    for (auto& job : jobs_) jobs.push_back(std::move(job));
    jobs_.clear();
    return jobs;
}

}  // namespace quorle::map
