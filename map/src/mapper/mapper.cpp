#include "map/src/mapper/mapper.hpp"

#include <asio/async_result.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "base/log.hpp"
#include "map/src/mapper/log_target.hpp"

namespace quorle::map {
namespace {

constexpr std::string_view kChannelClosed = "channel closed";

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

// Runs `work` as a job of `queue` and completes the awaiting coroutine with its result on the coroutine's own
// executor. When the worker has stopped, or stops before the job's turn, the result is `if_stopped`.
template <class T, class Work>
asio::awaitable<T> run_queued(std::shared_ptr<MapJobQueue> queue, Work work, T if_stopped) {
    auto initiate = [](auto handler, std::shared_ptr<MapJobQueue> queue, Work work, T if_stopped) {
        // Tracked work keeps the caller's io_context running while it waits for a job it cannot see.
        auto guard = asio::make_work_guard(asio::get_associated_executor(handler));
        auto deliver = std::make_shared<std::move_only_function<void(T)>>(
            [handler = std::move(handler), guard = std::move(guard)](T value) mutable {
                auto executor = guard.get_executor();
                asio::post(executor, [handler = std::move(handler), value = std::move(value)]() mutable {
                    std::move(handler)(std::move(value));
                });
                guard.reset();
            });
        MapJob job{
            // A backend that throws still completes the caller, which would otherwise wait for ever.
            .run = [deliver, work = std::move(work)]() mutable { (*deliver)(guarded<T>(work)); },
            .abandon = [deliver, if_stopped]() mutable { (*deliver)(std::move(if_stopped)); },
        };
        if (!queue->push(std::move(job))) (*deliver)(std::move(if_stopped));
    };
    return asio::async_initiate<const asio::use_awaitable_t<>, void(T)>(
        std::move(initiate), asio::use_awaitable, std::move(queue), std::move(work), std::move(if_stopped));
}

MapError worker_stopped() { return map_error::InternalError{std::string(kChannelClosed)}; }

}  // namespace

std::shared_ptr<Mapper> Mapper::create(std::shared_ptr<MapBackend> backend, MapWorker& worker) {
    return std::make_shared<Mapper>(Passkey{}, std::move(backend), worker.make_queue());
}

Mapper::Mapper(Passkey, std::shared_ptr<MapBackend> backend, std::shared_ptr<MapJobQueue> queue)
    : backend_(std::move(backend)),
      queue_(std::move(queue)),
      stats_(std::make_shared<SyncStats>()),
      atlas_(std::make_shared<const AtlasCache>()),
      atlas_id_(std::make_shared<const std::optional<Uuid>>()) {}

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
    MapJob job{
        .run =
            [backend = backend_, stats = stats_, operation = std::move(operation)]() mutable {
                auto perform = [&] { return perform_sync_operation(*backend, std::move(operation)); };
                auto result = guarded<MapResult<void>>(perform);
                if (result) {
                    stats->succeeded.fetch_add(1);
                } else {
                    stats->failed.fetch_add(1);
                    base::log::warn(kMapperLogTarget, "Failed to handle sync operation: {}", result.error());
                }
            },
        .abandon = {},
    };
    if (!queue_->push(std::move(job))) {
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
    return run_queued<MapResult<std::vector<AreaLoadFailure>>>(
        queue_, [self = shared_from_this()] { return self->load_all_areas_now(); },
        std::unexpected(worker_stopped()));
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

MapResult<std::vector<AreaLoadFailure>> Mapper::load_all_areas_now() {
    MapResult<std::vector<Area>> listed = backend_->list_areas();
    if (!listed) return std::unexpected(std::move(listed.error()));
    AreaMap areas;
    std::vector<AreaLoadFailure> failures;
    for (const Area& area : *listed) {
        MapResult<AreaWithDetails> details = backend_->get_area(area.id);
        if (!details) {
            failures.push_back({area.id, std::move(details.error())});
            continue;
        }
        areas.insert_or_assign(
            area.id, std::make_shared<const AreaCache>(AreaCache::from_details(std::move(*details))));
    }
    store_atlas(std::make_shared<const AtlasCache>(AtlasCache::build(std::move(areas))));
    return failures;
}

}  // namespace quorle::map
