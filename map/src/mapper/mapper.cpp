#include "map/src/mapper/mapper.hpp"

#include <fmt/chrono.h>

#include <algorithm>
#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <utility>

#include "base/log.hpp"
#include "map/src/mapper/log_target.hpp"
#include "map/src/mapper/saved_writes.hpp"

namespace quorle::map {
namespace {

constexpr std::string_view kChannelClosed = "channel closed";
// A load that has begun ends by its deadline on its own; the caller's timer is only for one still waiting
// behind the queue, and leaves the running one time to say so itself.
constexpr std::chrono::milliseconds kLateGrace{500};

std::string what_of(std::exception_ptr raised) {
    try {
        std::rethrow_exception(std::move(raised));
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

// `work()`, or the error of what it threw.
template <class T, class Work>
T guarded(Work& work) {
    try {
        return work();
    } catch (...) {
        return std::unexpected(MapError{map_error::InternalError{what_of(std::current_exception())}});
    }
}

// Hands a direct operation's result to its caller once: the job's, or the one its deadline gives.
template <class T, class Handler>
struct Completion : std::enable_shared_from_this<Completion<T, Handler>> {
    using Guard = asio::executor_work_guard<asio::associated_executor_t<Handler>>;

    Completion(Handler h, Guard g) : handler(std::move(h)), guard(std::move(g)) {}

    // From any thread.
    void deliver(T value) {
        if (done.exchange(true)) return;
        auto executor = guard.get_executor();
        asio::post(executor, [self = this->shared_from_this(), value = std::move(value)]() mutable {
            // The timer belongs to the caller's io_context and must not outlive it inside a job.
            if (self->timer) {
                self->timer->cancel();
                self->timer.reset();
            }
            std::move(self->handler)(std::move(value));
            // Tracked work kept the caller's io_context running while it waited for a job it cannot see.
            self->guard.reset();
        });
    }

    Handler handler;
    Guard guard;
    std::shared_ptr<asio::steady_timer> timer;
    std::atomic<bool> done{false};
};

// When a direct operation stops waiting: at `at`, `result()` is its result.
template <class T>
struct Late {
    Deadline at;
    std::function<T()> result;
};

// Runs `work` as a job of `queue` and completes the awaiting coroutine with its result on the coroutine's own
// executor. When the worker has stopped, or stops before the job's turn, the result is `if_stopped`.
template <class T, class Work>
asio::awaitable<T> run_queued(std::shared_ptr<MapJobQueue> queue, Work work, T if_stopped,
                              std::optional<Late<T>> late = std::nullopt) {
    auto initiate = [](auto handler, std::shared_ptr<MapJobQueue> queue, Work work, T if_stopped,
                       std::optional<Late<T>> late) {
        using Handler = decltype(handler);
        auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
        auto completion = std::make_shared<Completion<T, Handler>>(std::move(handler), std::move(guard));
        if (late) {
            completion->timer =
                std::make_shared<asio::steady_timer>(completion->guard.get_executor(), late->at);
            completion->timer->async_wait([completion, late = std::move(*late)](std::error_code error) {
                if (!error) completion->deliver(late.result());
            });
        }
        MapJob job{
            // A backend that throws still completes the caller, which would otherwise wait for ever.
            .run = [completion, work = std::move(work)]() mutable -> RunAgainAfter {
                completion->deliver(guarded<T>(work));
                return std::nullopt;
            },
            .abandon = [completion, if_stopped]() mutable { completion->deliver(std::move(if_stopped)); },
        };
        if (!queue->push(std::move(job))) completion->deliver(std::move(if_stopped));
    };
    return asio::async_initiate<const asio::use_awaitable_t<>, void(T)>(
        std::move(initiate), asio::use_awaitable, std::move(queue), std::move(work), std::move(if_stopped),
        std::move(late));
}

MapError worker_stopped() { return map_error::InternalError{std::string(kChannelClosed)}; }

}  // namespace

// The write-behind queue proper: the operations not yet performed, in order, and how their tries go. The
// worker's jobs only say "perform the front one", so each request body is held once, here.
struct Mapper::SyncState {
    std::shared_ptr<SyncStats> stats;
    // Set once when the mapper is made; the jobs may outlive the mapper, so they are kept here.
    MapperOptions options;

    mutable std::mutex mutex;
    std::deque<SyncOperation> pending;
    // Writes are failing: said once, until one goes through again.
    bool failing = false;
    std::chrono::milliseconds backoff{0};
    // How many of the front ones came from the saved file, which goes once they are done with.
    std::size_t replayed_left = 0;
    // Saved at the program's end: the file is no longer this state's to remove.
    bool saved = false;

    std::mutex listeners_mutex;
    std::vector<std::pair<std::uint64_t, MapNoticeListener>> listeners;
    std::vector<MapNotice> start_notices;

    void notify(const MapNotice& notice) {
        const std::lock_guard lock(listeners_mutex);
        std::erase_if(listeners, [&](auto& entry) { return !entry.second(notice); });
    }

    RunAgainAfter perform_front(MapBackend& backend);
};

RunAgainAfter Mapper::SyncState::perform_front(MapBackend& backend) {
    std::optional<SyncOperation> operation;
    {
        const std::lock_guard lock(mutex);
        // The original stays queued while it is tried, so that the program's end can still save it.
        if (!pending.empty()) operation = pending.front();
    }
    if (!operation) return std::nullopt;
    auto perform = [&] { return perform_sync_operation(backend, std::move(*operation)); };
    const MapResult<void> result = guarded<MapResult<void>>(perform);

    if (!result && is_transient_failure(result.error())) {
        bool first = false;
        std::chrono::milliseconds delay{0};
        {
            const std::lock_guard lock(mutex);
            first = !failing;
            failing = true;
            backoff = backoff.count() == 0 ? options.first_retry : std::min(backoff * 2, options.last_retry);
            delay = backoff;
        }
        stats->retried.fetch_add(1);
        base::log::warn(kMapperLogTarget, "Map write failed, trying again in {}: {}", delay, result.error());
        if (first)
            notify({fmt::format("Map writes are failing and will be tried again: {}", result.error()), true});
        return delay;
    }

    bool recovered = false;
    {
        const std::lock_guard lock(mutex);
        pending.pop_front();
        backoff = std::chrono::milliseconds{0};
        if (result && failing) {
            failing = false;
            recovered = true;
        }
        if (replayed_left > 0 && --replayed_left == 0 && !saved && !options.saved_writes.empty()) {
            if (auto removed = save_writes(options.saved_writes, {}); !removed) {
                base::log::warn(kMapperLogTarget, "Could not remove the saved map writes: {}",
                                removed.error().full_description());
            }
        }
    }
    if (result) {
        stats->succeeded.fetch_add(1);
    } else {
        stats->failed.fetch_add(1);
        base::log::warn(kMapperLogTarget, "Failed to handle sync operation: {}", result.error());
    }
    if (recovered) notify({"Map writes go through again", false});
    return std::nullopt;
}

std::shared_ptr<Mapper> Mapper::create(std::shared_ptr<MapBackend> backend, MapWorker& worker,
                                       MapperOptions options) {
    auto mapper =
        std::make_shared<Mapper>(Passkey{}, std::move(backend), worker.make_queue(), std::move(options));
    mapper->replay_saved_writes();
    return mapper;
}

Mapper::Mapper(Passkey, std::shared_ptr<MapBackend> backend, std::shared_ptr<MapJobQueue> queue,
               MapperOptions options)
    : backend_(std::move(backend)),
      queue_(std::move(queue)),
      stats_(std::make_shared<SyncStats>()),
      sync_(std::make_shared<SyncState>()),
      atlas_(std::make_shared<const AtlasCache>()),
      atlas_id_(std::make_shared<const std::optional<Uuid>>()),
      load_problem_(std::make_shared<const std::optional<std::string>>()) {
    sync_->stats = stats_;
    sync_->options = std::move(options);
}

Mapper::~Mapper() = default;

void Mapper::replay_saved_writes() {
    if (sync_->options.saved_writes.empty()) return;
    SavedWrites saved = read_saved_writes(sync_->options.saved_writes);
    std::vector<MapNotice> notices;
    if (saved.problem) {
        base::log::warn(kMapperLogTarget, "{}", *saved.problem);
        notices.push_back({*saved.problem, true});
    }
    if (!saved.operations.empty()) {
        const std::size_t count = saved.operations.size();
        const std::string text = fmt::format("Sending {} map writes saved at the last exit", count);
        base::log::info(kMapperLogTarget, "{}", text);
        notices.push_back({text, false});
        {
            const std::lock_guard lock(sync_->mutex);
            sync_->replayed_left = count;
        }
        for (SyncOperation& operation : saved.operations) queue(std::move(operation));
    }
    const std::lock_guard lock(sync_->listeners_mutex);
    sync_->start_notices = std::move(notices);
}

void Mapper::listen(std::uint64_t id, MapNoticeListener listener) {
    const std::lock_guard lock(sync_->listeners_mutex);
    std::erase_if(sync_->listeners, [&](const auto& entry) { return entry.first == id; });
    sync_->listeners.emplace_back(id, std::move(listener));
}

std::vector<MapNotice> Mapper::take_start_notices() {
    const std::lock_guard lock(sync_->listeners_mutex);
    return std::exchange(sync_->start_notices, {});
}

std::size_t Mapper::unsent_count() const {
    const std::lock_guard lock(sync_->mutex);
    return sync_->pending.size();
}

base::Result<std::size_t> Mapper::save_unsent() {
    const std::lock_guard lock(sync_->mutex);
    if (sync_->options.saved_writes.empty()) {
        if (sync_->pending.empty()) return 0;
        return base::fail("the map has no file to save its writes in");
    }
    sync_->saved = true;
    if (auto saved = save_writes(sync_->options.saved_writes, sync_->pending); !saved)
        return std::unexpected(std::move(saved.error()));
    return sync_->pending.size();
}

std::optional<std::string> Mapper::load_problem() const { return *load_problem_.load(); }

void Mapper::set_load_problem(std::optional<std::string> problem) {
    load_problem_.store(std::make_shared<const std::optional<std::string>>(std::move(problem)));
}

MapError Mapper::load_too_slow() const {
    return map_error::NetworkError{fmt::format(
        "the map did not load within {} s",
        std::chrono::duration_cast<std::chrono::duration<double>>(sync_->options.load_limit).count())};
}

template <class F>
void Mapper::change_atlas(F&& change) {
    std::shared_ptr<const AtlasCache> current = atlas_.load();
    for (;;) {
        std::shared_ptr<const AtlasCache> next = change(*current);
        if (!next) next = current;
        // On failure `current` is the newer atlas, and the change is made again against it.
        if (atlas_.compare_exchange_weak(current, next)) return;
    }
}

void Mapper::queue(SyncOperation operation) {
    stats_->sent.fetch_add(1);
    bool queued = false;
    {
        // Held across both pushes, so that the worker's jobs stand in the order of the operations.
        const std::lock_guard lock(sync_->mutex);
        sync_->pending.push_back(std::move(operation));
        MapJob job{
            .run = [sync = sync_, backend = backend_] { return sync->perform_front(*backend); },
            .abandon = {},
        };
        queued = queue_->push(std::move(job));
        if (!queued) sync_->pending.pop_back();
    }
    if (!queued) {
        stats_->failed.fetch_add(1);
        base::log::warn(kMapperLogTarget, "Failed to send sync operation: {}", kChannelClosed);
    }
}

namespace {

// The atlas with the area's changed snapshot, or null when the area is missing or the change fails.
template <class Step>
std::shared_ptr<const AtlasCache> with_changed_area(const AtlasCache& atlas, const AreaId& area_id,
                                                    Step&& step) {
    const AreaPtr area = atlas.area(area_id);
    if (!area) return nullptr;
    MapResult<AreaCache> changed = step(*area);
    if (!changed) return nullptr;
    return std::make_shared<const AtlasCache>(
        atlas.replace_area(area_id, std::make_shared<const AreaCache>(std::move(*changed))));
}

}  // namespace

void Mapper::rename_area(const AreaId& area_id, std::string name) {
    change_atlas([&](const AtlasCache& atlas) {
        return with_changed_area(
            atlas, area_id, [&](const AreaCache& area) -> MapResult<AreaCache> { return area.rename(name); });
    });
    queue(sync_operation::UpdateArea{area_id, std::move(name)});
}

void Mapper::upsert_room(const RoomKey& key, RoomUpdates updates) {
    change_atlas([&](const AtlasCache& atlas) {
        return with_changed_area(atlas, key.area_id, [&](const AreaCache& area) -> MapResult<AreaCache> {
            return area.upsert_room(key.room_number, updates);
        });
    });
    queue(sync_operation::UpsertRoom{key, std::move(updates)});
}

void Mapper::delete_room(const RoomKey& key) {
    change_atlas([&](const AtlasCache& atlas) {
        return with_changed_area(atlas, key.area_id, [&](const AreaCache& area) -> MapResult<AreaCache> {
            return area.delete_room(key.room_number);
        });
    });
    queue(sync_operation::DeleteRoom{key});
}

void Mapper::set_room_property(const RoomKey& key, std::string name, std::string value) {
    change_atlas([&](const AtlasCache& atlas) {
        return with_changed_area(atlas, key.area_id, [&](const AreaCache& area) {
            return area.set_room_property(key.room_number, name, value);
        });
    });
    queue(sync_operation::SetRoomProperty{key, std::move(name), std::move(value)});
}

void Mapper::upsert_exit(const RoomKey& key, const ExitId& exit_id, ExitUpdates updates) {
    change_atlas([&](const AtlasCache& atlas) {
        return with_changed_area(atlas, key.area_id, [&](const AreaCache& area) -> MapResult<AreaCache> {
            const RoomPtr room = area.room(key.room_number);
            if (!room) return std::unexpected(MapError(map_error::RoomNotFound{key}));
            const auto exit =
                std::ranges::find_if(room->exits, [&](const Exit& e) { return e.id == exit_id; });
            if (exit == room->exits.end()) return std::unexpected(MapError(map_error::ExitNotFound{exit_id}));
            return area.upsert_exit(key.room_number, Exit::apply_updates(updates, *exit));
        });
    });
    queue(sync_operation::UpdateExit{key.area_id, exit_id, std::move(updates)});
}

void Mapper::delete_exit(const RoomKey& key, const ExitId& exit_id) {
    change_atlas([&](const AtlasCache& atlas) {
        return with_changed_area(atlas, key.area_id, [&](const AreaCache& area) {
            return area.delete_exit(key.room_number, exit_id);
        });
    });
    queue(sync_operation::DeleteExit{key.area_id, exit_id});
}

asio::awaitable<MapResult<Area>> Mapper::create_area(NewArea area) {
    return run_queued<MapResult<Area>>(
        queue_,
        [self = shared_from_this(), area = std::move(area)]() mutable {
            return self->create_area_now(std::move(area));
        },
        std::unexpected(worker_stopped()));
}

asio::awaitable<MapResult<Exit>> Mapper::create_exit(RoomKey from, NewExit exit) {
    return run_queued<MapResult<Exit>>(
        queue_,
        [self = shared_from_this(), from, exit = std::move(exit)]() mutable {
            return self->create_exit_now(from, std::move(exit));
        },
        std::unexpected(worker_stopped()));
}

asio::awaitable<MapResult<std::vector<AreaLoadFailure>>> Mapper::load_all_areas() {
    using Loaded = MapResult<std::vector<AreaLoadFailure>>;
    const Deadline deadline = std::chrono::steady_clock::now() + sync_->options.load_limit;
    auto self = shared_from_this();
    Late<Loaded> late{
        .at = deadline + kLateGrace,
        .result = [self]() -> Loaded {
            MapError error = self->load_too_slow();
            self->set_load_problem(error.message());
            return std::unexpected(std::move(error));
        },
    };
    return run_queued<Loaded>(
        queue_, [self, deadline] { return self->load_all_areas_now(deadline); },
        std::unexpected(worker_stopped()), std::move(late));
}

MapResult<Area> Mapper::create_area_now(NewArea new_area) {
    MapResult<Area> created = backend_->create_area(std::move(new_area));
    if (!created) return created;
    const AreaId id = created->id;
    auto cache =
        std::make_shared<const AreaCache>(AreaCache::from_details(AreaWithDetails{*created, {}, {}, {}, {}}));
    change_atlas([&](const AtlasCache& atlas) {
        return std::make_shared<const AtlasCache>(atlas.insert_area(id, cache));
    });
    return created;
}

MapResult<Exit> Mapper::create_exit_now(const RoomKey& from, NewExit new_exit) {
    MapResult<Exit> created = backend_->create_exit(from, std::move(new_exit));
    if (!created) return created;
    change_atlas([&](const AtlasCache& atlas) {
        return with_changed_area(atlas, from.area_id, [&](const AreaCache& area) {
            return area.upsert_exit(from.room_number, *created);
        });
    });
    return created;
}

MapResult<std::vector<AreaLoadFailure>> Mapper::load_all_areas_now(Deadline deadline) {
    using Loaded = MapResult<std::vector<AreaLoadFailure>>;
    const auto past_deadline = [&] { return std::chrono::steady_clock::now() >= deadline; };
    const auto fail = [&](MapError error) -> Loaded {
        // A request cut off by the deadline says so in the client's words; the load says it in its own.
        if (past_deadline()) error = load_too_slow();
        set_load_problem(error.message());
        return std::unexpected(std::move(error));
    };
    if (past_deadline()) return fail(load_too_slow());
    const std::shared_ptr<const AtlasCache> before = atlas_.load();
    MapResult<std::vector<Area>> listed = backend_->list_areas_until(deadline);
    if (!listed) return fail(std::move(listed.error()));
    AreaMap areas;
    std::vector<AreaLoadFailure> failures;
    std::optional<std::string> left_out;
    for (const Area& area : *listed) {
        MapResult<AreaWithDetails> details = backend_->get_area_until(area.id, deadline);
        if (!details) {
            if (past_deadline()) return fail(std::move(details.error()));
            if (!left_out)
                left_out = fmt::format("area {} ({}): {}", area.name, area.id, details.error().message());
            failures.push_back({area.id, std::move(details.error())});
            continue;
        }
        areas.insert_or_assign(
            area.id, std::make_shared<const AreaCache>(AreaCache::from_details(std::move(*details))));
    }
    if (past_deadline()) return fail(load_too_slow());
    // Another session of the server may have changed an area while this load ran: its change is queued
    // behind the load and not on the service yet, so the area as changed here stays.
    change_atlas([&](const AtlasCache& current) {
        AreaMap merged = areas;
        for (const auto& [id, area] : current.areas()) {
            if (before->area(id) != area) merged.insert_or_assign(id, area);
        }
        return std::make_shared<const AtlasCache>(AtlasCache::build(std::move(merged)));
    });
    set_load_problem(std::move(left_out));
    return failures;
}

}  // namespace quorle::map
