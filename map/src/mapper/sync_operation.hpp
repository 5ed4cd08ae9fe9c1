#pragma once
// The write-behind operations that a mapper queues for its sync worker, one kind per write of the backend,
// and the counters the worker keeps.

#include <atomic>
#include <cstdint>
#include <string>
#include <variant>

#include "map/src/backends/map_backend.hpp"

namespace quorle::map {

namespace sync_operation {
struct UpdateArea {
    AreaId area_id;
    std::string name;
};
struct DeleteArea {
    AreaId area_id;
};
struct SetAreaProperty {
    AreaId area_id;
    std::string name;
    std::string value;
};
struct DeleteAreaProperty {
    AreaId area_id;
    std::string name;
};
struct UpsertRoom {
    RoomKey room_key;
    RoomUpdates updates;
};
struct DeleteRoom {
    RoomKey room_key;
};
struct SetRoomProperty {
    RoomKey room_key;
    std::string name;
    std::string value;
};
struct DeleteRoomProperty {
    RoomKey room_key;
    std::string name;
};
struct UpdateExit {
    AreaId area_id;
    ExitId exit_id;
    ExitUpdates updates;
};
struct DeleteExit {
    AreaId area_id;
    ExitId exit_id;
};
struct UpdateLabel {
    AreaId area_id;
    LabelId label_id;
    LabelUpdates updates;
};
struct DeleteLabel {
    AreaId area_id;
    LabelId label_id;
};
struct UpdateShape {
    AreaId area_id;
    ShapeId shape_id;
    ShapeUpdates updates;
};
struct DeleteShape {
    AreaId area_id;
    ShapeId shape_id;
};
}  // namespace sync_operation

using SyncOperation =
    std::variant<sync_operation::UpdateArea, sync_operation::DeleteArea, sync_operation::SetAreaProperty,
                 sync_operation::DeleteAreaProperty, sync_operation::UpsertRoom, sync_operation::DeleteRoom,
                 sync_operation::SetRoomProperty, sync_operation::DeleteRoomProperty,
                 sync_operation::UpdateExit, sync_operation::DeleteExit, sync_operation::UpdateLabel,
                 sync_operation::DeleteLabel, sync_operation::UpdateShape, sync_operation::DeleteShape>;

// Never reset.
struct SyncStats {
    // Every operation the mapper tries to queue, counted before the attempt.
    std::atomic<std::uint64_t> sent{0};
    std::atomic<std::uint64_t> succeeded{0};
    // Operations that could not be queued, and those the service refused, which are dropped.
    std::atomic<std::uint64_t> failed{0};
    // Backend calls that failed in a way that may pass, each followed by another try.
    std::atomic<std::uint64_t> retried{0};
};

// Whether a failed write may go through later and is tried again: no answer at all (the network, a time-out)
// or an answer of 429 or 5xx. Whatever else the service answers is its refusal.
[[nodiscard]] bool is_transient_failure(const MapError& error);

// The backend call of the operation's kind; a returned record is dropped.
[[nodiscard]] MapResult<void> perform_sync_operation(MapBackend& backend, SyncOperation operation);

}  // namespace quorle::map
