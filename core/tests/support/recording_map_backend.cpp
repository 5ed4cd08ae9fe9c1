#include "core/tests/support/recording_map_backend.hpp"

#include <fmt/format.h>

#include <utility>

#include "map/src/lib/json_write.hpp"

namespace quorle::core::test {
namespace {

std::string key_text(const map::RoomKey& key) { return fmt::format("{} {}", key.area_id, key.room_number); }

}  // namespace

map::AreaId RecordingMapBackend::created_area_id(std::uint64_t n) {
    return map::AreaId(map::Uuid::from_u64_pair(1, n));
}

map::ExitId RecordingMapBackend::created_exit_id(std::uint64_t n) {
    return map::ExitId(map::Uuid::from_u64_pair(2, n));
}

void RecordingMapBackend::fail(const std::string& operation, map::MapError error) {
    const std::lock_guard lock(mutex_);
    failures_.insert_or_assign(operation, std::move(error));
}

void RecordingMapBackend::recover(const std::string& operation) {
    const std::lock_guard lock(mutex_);
    failures_.erase(operation);
}

void RecordingMapBackend::add_area(map::AreaWithDetails details) {
    const std::lock_guard lock(mutex_);
    areas_.push_back(std::move(details));
}

std::vector<std::string> RecordingMapBackend::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

bool RecordingMapBackend::wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return recorded_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

map::MapResult<void> RecordingMapBackend::record(const std::string& operation, std::string details) {
    const std::lock_guard lock(mutex_);
    requests_.push_back(details.empty() ? operation : operation + " " + details);
    recorded_.notify_all();
    const auto failure = failures_.find(operation);
    if (failure != failures_.end()) return std::unexpected(failure->second);
    return {};
}

map::MapResult<map::Area> RecordingMapBackend::create_area(map::NewArea area) {
    if (auto ok = record("create_area", map::compact_json(area.to_body())); !ok)
        return std::unexpected(ok.error());
    const std::lock_guard lock(mutex_);
    map::Area created;
    created.id = created_area_id(++areas_created_);
    created.name = std::move(area.name);
    created.atlas_id = area.atlas_id;
    created.rev = 1;
    return created;
}

map::MapResult<std::vector<map::Area>> RecordingMapBackend::list_areas() {
    if (auto ok = record("list_areas", ""); !ok) return std::unexpected(ok.error());
    const std::lock_guard lock(mutex_);
    std::vector<map::Area> listed;
    for (const auto& details : areas_) listed.push_back(details.area);
    return listed;
}

map::MapResult<map::AreaWithDetails> RecordingMapBackend::get_area(const map::AreaId& id) {
    if (auto ok = record("get_area", id.to_string()); !ok) return std::unexpected(ok.error());
    const std::lock_guard lock(mutex_);
    for (const auto& details : areas_) {
        if (details.area.id == id) return details;
    }
    return std::unexpected(map::MapError(map::map_error::AreaNotFound{id}));
}

map::MapResult<void> RecordingMapBackend::update_area(const map::AreaId& id, map::AreaUpdates updates) {
    return record("update_area", fmt::format("{} {}", id, map::compact_json(updates.to_body())));
}

map::MapResult<void> RecordingMapBackend::delete_area(const map::AreaId& id) {
    return record("delete_area", id.to_string());
}

map::MapResult<void> RecordingMapBackend::set_area_property(const map::AreaId& id, const std::string& name,
                                                            const std::string& value) {
    return record("set_area_property", fmt::format("{} {}={}", id, name, value));
}

map::MapResult<void> RecordingMapBackend::delete_area_property(const map::AreaId& id,
                                                               const std::string& name) {
    return record("delete_area_property", fmt::format("{} {}", id, name));
}

map::MapResult<map::Room> RecordingMapBackend::upsert_room(const map::RoomKey& key,
                                                           map::RoomUpdates updates) {
    if (auto ok =
            record("upsert_room", fmt::format("{} {}", key_text(key), map::compact_json(updates.to_body())));
        !ok) {
        return std::unexpected(ok.error());
    }
    map::Room room;
    room.area_id = key.area_id;
    room.room_number = key.room_number;
    return room;
}

map::MapResult<void> RecordingMapBackend::delete_room(const map::RoomKey& key) {
    return record("delete_room", key_text(key));
}

map::MapResult<void> RecordingMapBackend::set_room_property(const map::RoomKey& key, const std::string& name,
                                                            const std::string& value) {
    return record("set_room_property", fmt::format("{} {}={}", key_text(key), name, value));
}

map::MapResult<void> RecordingMapBackend::delete_room_property(const map::RoomKey& key,
                                                               const std::string& name) {
    return record("delete_room_property", fmt::format("{} {}", key_text(key), name));
}

map::MapResult<map::Exit> RecordingMapBackend::create_exit(const map::RoomKey& from, map::NewExit exit) {
    if (auto ok =
            record("create_exit", fmt::format("{} {}", key_text(from), map::compact_json(exit.to_body())));
        !ok) {
        return std::unexpected(ok.error());
    }
    const std::lock_guard lock(mutex_);
    return map::Exit{
        .id = created_exit_id(++exits_created_),
        .from_direction = exit.from_direction,
        .to_area_id = exit.to_area_id,
        .to_room_number = exit.to_room_number,
        .to_direction = exit.to_direction,
        .path = std::move(exit.path),
        .is_hidden = exit.is_hidden,
        .is_closed = exit.is_closed,
        .is_locked = exit.is_locked,
        .weight = exit.weight,
        .command = std::move(exit.command),
    };
}

map::MapResult<void> RecordingMapBackend::update_exit(const map::AreaId& area_id, const map::ExitId& exit_id,
                                                      map::ExitUpdates updates) {
    return record("update_exit",
                  fmt::format("{} {} {}", area_id, exit_id, map::compact_json(updates.to_body())));
}

map::MapResult<void> RecordingMapBackend::delete_exit(const map::AreaId& area_id,
                                                      const map::ExitId& exit_id) {
    return record("delete_exit", fmt::format("{} {}", area_id, exit_id));
}

map::MapResult<map::Label> RecordingMapBackend::create_label(const map::AreaId& area_id, map::NewLabel) {
    if (auto ok = record("create_label", area_id.to_string()); !ok) return std::unexpected(ok.error());
    return map::Label{};
}

map::MapResult<void> RecordingMapBackend::update_label(const map::AreaId& area_id,
                                                       const map::LabelId& label_id, map::LabelUpdates) {
    return record("update_label", fmt::format("{} {}", area_id, label_id));
}

map::MapResult<void> RecordingMapBackend::delete_label(const map::AreaId& area_id,
                                                       const map::LabelId& label_id) {
    return record("delete_label", fmt::format("{} {}", area_id, label_id));
}

map::MapResult<map::Shape> RecordingMapBackend::create_shape(const map::AreaId& area_id, map::NewShape) {
    if (auto ok = record("create_shape", area_id.to_string()); !ok) return std::unexpected(ok.error());
    return map::Shape{};
}

map::MapResult<void> RecordingMapBackend::update_shape(const map::AreaId& area_id,
                                                       const map::ShapeId& shape_id, map::ShapeUpdates) {
    return record("update_shape", fmt::format("{} {}", area_id, shape_id));
}

map::MapResult<void> RecordingMapBackend::delete_shape(const map::AreaId& area_id,
                                                       const map::ShapeId& shape_id) {
    return record("delete_shape", fmt::format("{} {}", area_id, shape_id));
}

}  // namespace quorle::core::test
