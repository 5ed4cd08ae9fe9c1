#include <fmt/format.h>
#include <libplatform/libplatform.h>

#include <utility>

#include "script_runtime/convert.hpp"
#include "script_runtime/platform.hpp"
#include "script_runtime/runtime_impl.hpp"

namespace quorle::script {

bool JsRuntime::Impl::has_ready_work() const noexcept {
    if (dirty || !errors.empty() || !rejections.empty() || !dynamic_imports.empty() ||
        async_queue->has_completed.load(std::memory_order_acquire)) {
        return true;
    }
    return !timer_heap.empty() && timer_heap.top().deadline <= Clock::now();
}

LoopStatus JsRuntime::Impl::status() const noexcept {
    return timers.empty() && async_ops.empty() && dynamic_imports.empty() ? LoopStatus::Idle
                                                                          : LoopStatus::Pending;
}

void JsRuntime::Impl::checkpoint() { isolate->PerformMicrotaskCheckpoint(); }

base::Result<LoopStatus> JsRuntime::poll_event_loop() {
    // The session polls every 100 µs: with nothing to do this must neither enter the isolate nor allocate.
    // V8's own tasks (garbage collection steps) wait for a full pass, so an idle runtime still gets one now
    // and then.
    if (!impl_->has_ready_work() && (++impl_->quiet_polls & 4095U) != 0) {
        // After a settled run, a full pass would find nothing but V8's tasks; one that ran makes it full.
        if (!std::exchange(impl_->tasks_due, false) || !impl_->pump_tasks_alone()) return impl_->status();
    }
    return impl_->poll_full();
}

bool JsRuntime::Impl::pump_tasks_alone() {
    const IsolateEntry entry(*this);
    return v8::platform::PumpMessageLoop(script_platform(), isolate,
                                         v8::platform::MessageLoopBehavior::kDoNotWait);
}

base::Result<LoopStatus> JsRuntime::Impl::poll_full() {
    EnteredContext entered(isolate, context);
    v8::Local<v8::Context> ctx = entered.context();
    ++host_depth;
    dirty = false;
    tasks_due = false;
    const auto report = [&]() -> std::optional<base::Error> {
        if (errors.empty()) return std::nullopt;
        base::Error error = std::move(errors.front());
        errors.pop_front();
        // What stopped this pass may have left work behind.
        dirty = true;
        return error;
    };
    const auto finish = [&](std::optional<base::Error> error) -> base::Result<LoopStatus> {
        --host_depth;
        arm_wake_timer();
        if (error) return std::unexpected(std::move(*error));
        return status();
    };

    checkpoint();
    if (auto error = report()) return finish(std::move(error));
    run_dynamic_imports(ctx);
    if (auto error = report()) return finish(std::move(error));
    settle_completed_ops(ctx);
    if (auto error = report()) return finish(std::move(error));
    run_due_timers(ctx);
    if (auto error = report()) return finish(std::move(error));
    pump_platform_tasks();
    if (auto error = report()) return finish(std::move(error));

    if (!rejections.empty()) {
        Rejection rejection = std::move(rejections.front());
        rejections.erase(rejections.begin());
        v8::Local<v8::Value> reason = rejection.reason.Get(isolate);
        v8::Local<v8::Message> message;
        if (reason->IsNativeError()) message = v8::Exception::CreateMessage(isolate, reason);
        dirty = dirty || !rejections.empty();
        return finish(base::Error("Uncaught (in promise) " +
                                  describe_exception(isolate, ctx, reason, message).detailed()));
    }
    if (async_ops.empty()) work_guard.reset();
    return finish(std::nullopt);
}

void JsRuntime::Impl::settle_completed_ops(v8::Local<v8::Context> ctx) {
    if (!async_queue->has_completed.load(std::memory_order_acquire)) return;
    std::vector<std::pair<std::uint64_t, AsyncOp::Settle>> completed;
    {
        std::lock_guard lock(async_queue->mutex);
        completed.swap(async_queue->completed);
        async_queue->has_completed.store(false, std::memory_order_relaxed);
    }
    for (auto& [id, settle] : completed) {
        auto it = async_ops.find(id);
        if (it == async_ops.end()) continue;
        v8::HandleScope scope(isolate);
        v8::Local<v8::Promise::Resolver> resolver = it->second.Get(isolate);
        async_ops.erase(it);
        {
            v8::TryCatch try_catch(isolate);
            settle(isolate, ctx, resolver);
            if (try_catch.HasCaught()) {
                errors.emplace_back("Uncaught " + capture_exception(isolate, ctx, try_catch).detailed());
            }
        }
        checkpoint();
    }
}

std::uint32_t JsRuntime::Impl::add_timer(v8::Local<v8::Function> callback,
                                         std::vector<v8::Global<v8::Value>> args,
                                         std::chrono::milliseconds delay, bool repeat) {
    const std::uint32_t id = next_timer_id++;
    TimerEntry entry;
    entry.callback.Reset(isolate, callback);
    entry.args = std::move(args);
    // An interval of zero would spin the loop; a timeout of zero is fine.
    entry.interval = repeat ? std::max(delay, std::chrono::milliseconds(1)) : delay;
    entry.repeat = repeat;
    entry.seq = next_timer_seq++;
    timer_heap.push(TimerSlot{Clock::now() + delay, entry.seq, id});
    timers.emplace(id, std::move(entry));
    return id;
}

void JsRuntime::Impl::clear_timer(std::uint32_t id) {
    timers.erase(id);
    // Cleared timers leave their slots in the heap; rebuild before they pile up.
    if (timer_heap.size() > 2 * timers.size() + 64) {
        std::vector<TimerSlot> live;
        while (!timer_heap.empty()) {
            if (timer_live(timer_heap.top())) live.push_back(timer_heap.top());
            timer_heap.pop();
        }
        for (const auto& slot : live) timer_heap.push(slot);
    }
}

bool JsRuntime::Impl::timer_live(const TimerSlot& slot) const {
    auto it = timers.find(slot.id);
    return it != timers.end() && it->second.seq == slot.seq;
}

void JsRuntime::Impl::run_due_timers(v8::Local<v8::Context> ctx) {
    const auto now = Clock::now();
    // Timers set while this pass runs wait for the next one, so that a zero timeout cannot starve the loop.
    const std::uint64_t seq_limit = next_timer_seq;
    while (!timer_heap.empty() && errors.empty()) {
        const TimerSlot slot = timer_heap.top();
        if (slot.deadline > now) break;
        if (!timer_live(slot)) {
            timer_heap.pop();
            continue;
        }
        if (slot.seq >= seq_limit) break;
        timer_heap.pop();

        v8::HandleScope scope(isolate);
        auto it = timers.find(slot.id);
        v8::Local<v8::Function> callback = it->second.callback.Get(isolate);
        std::vector<v8::Local<v8::Value>> args;
        args.reserve(it->second.args.size());
        for (const auto& arg : it->second.args) args.push_back(arg.Get(isolate));
        if (it->second.repeat) {
            it->second.seq = next_timer_seq++;
            timer_heap.push(TimerSlot{now + it->second.interval, it->second.seq, slot.id});
        } else {
            timers.erase(it);
        }
        {
            v8::TryCatch try_catch(isolate);
            ignore_result(
                callback->Call(ctx, v8::Undefined(isolate), static_cast<int>(args.size()), args.data()));
            if (try_catch.HasCaught()) {
                errors.emplace_back("Uncaught " + capture_exception(isolate, ctx, try_catch).detailed());
            }
        }
        checkpoint();
    }
}

void JsRuntime::Impl::pump_platform_tasks() {
    v8::Platform* platform = script_platform();
    bool ran = false;
    while (v8::platform::PumpMessageLoop(platform, isolate, v8::platform::MessageLoopBehavior::kDoNotWait)) {
        ran = true;
    }
    if (ran) checkpoint();
}

void JsRuntime::Impl::arm_wake_timer() {
    while (!timer_heap.empty() && !timer_live(timer_heap.top())) timer_heap.pop();
    if (timer_heap.empty()) return;
    const Clock::time_point deadline = timer_heap.top().deadline;
    if (wake_at && *wake_at <= deadline && *wake_at > Clock::now()) return;
    wake_at = deadline;
    wake_timer.expires_at(deadline);
    // The wake only has to make a waiting run_one return; the next poll does the work.
    wake_timer.async_wait([](const std::error_code&) {});
}

namespace {

constexpr const char* kLoopStoppedText = "The script runtime was stopped";

}  // namespace

std::optional<Clock::time_point> JsRuntime::idle_until() const noexcept {
    if (impl_->has_ready_work()) return std::nullopt;
    // A cleared timer's slot may still be on top: waking for it early costs one poll.
    return impl_->timer_heap.empty() ? Clock::time_point::max() : impl_->timer_heap.top().deadline;
}

bool JsRuntime::watch_completions(asio::steady_timer& timer) {
    const std::lock_guard lock(impl_->async_queue->mutex);
    if (impl_->async_queue->has_completed.load(std::memory_order_acquire)) return false;
    impl_->async_queue->wake_timer = &timer;
    return true;
}

void JsRuntime::unwatch_completions() noexcept {
    const std::lock_guard lock(impl_->async_queue->mutex);
    impl_->async_queue->wake_timer = nullptr;
}

base::Result<void> JsRuntime::Impl::wait_for_work() {
    if (stop_requested()) return base::fail(kLoopStoppedText);
    if (has_ready_work()) return {};
    // run_one returns at once on a context that ran out of work before; it has work again now.
    if (io.stopped()) io.restart();
    if (io.run_one() == 0) return base::fail("The event loop's io_context has stopped");
    // A stop that came while this waited ends it here; one that comes later wakes the next wait with its
    // post.
    if (stop_requested()) return base::fail(kLoopStoppedText);
    return {};
}

bool JsRuntime::out_of_memory() const noexcept { return impl_->out_of_memory; }

LoopStop JsRuntime::loop_stop() const noexcept { return LoopStop(impl_->async_queue); }

void LoopStop::request() const {
    if (!queue_) return;
    const std::lock_guard lock(queue_->mutex);
    if (queue_->closed) return;
    queue_->stop_requested.store(true, std::memory_order_release);
    // Wakes a run_one that waits on a long timer or on an op that never completes; posting under the lock
    // keeps the io_context alive for it, as the runtime closes the queue before it goes.
    asio::post(queue_->io, [] {});
}

base::Result<void> JsRuntime::run_event_loop() {
    for (;;) {
        auto polled = poll_event_loop();
        if (!polled) return std::unexpected(std::move(polled.error()));
        if (*polled == LoopStatus::Idle) return {};
        if (auto waited = impl_->wait_for_work(); !waited) return waited;
    }
}

}  // namespace quorle::script
