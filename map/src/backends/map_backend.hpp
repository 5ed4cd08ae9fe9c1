#pragma once
// The store behind a session's map. Every operation blocks until it has its answer, so it is only ever called
// on a map worker thread (the mapper's asynchronous forms and its sync worker put it there, never on a
// session or GUI thread). One instance serves any number of calls at once, from any threads.

#include <chrono>
#include <string>
#include <vector>

#include "map/src/lib/map_error.hpp"
#include "map/src/lib/records.hpp"

namespace quorle::map {

// When a call must be over, whatever the service does.
using Deadline = std::chrono::steady_clock::time_point;

class MapBackend {
  public:
    virtual ~MapBackend() = default;

    virtual MapResult<Area> create_area(NewArea area) = 0;
    virtual MapResult<std::vector<Area>> list_areas() = 0;
    virtual MapResult<AreaWithDetails> get_area(const AreaId& id) = 0;
    virtual MapResult<void> update_area(const AreaId& id, AreaUpdates updates) = 0;
    virtual MapResult<void> delete_area(const AreaId& id) = 0;
    virtual MapResult<void> set_area_property(const AreaId& id, const std::string& name,
                                              const std::string& value) = 0;
    virtual MapResult<void> delete_area_property(const AreaId& id, const std::string& name) = 0;
    virtual MapResult<Room> upsert_room(const RoomKey& key, RoomUpdates updates) = 0;
    virtual MapResult<void> delete_room(const RoomKey& key) = 0;
    virtual MapResult<void> set_room_property(const RoomKey& key, const std::string& name,
                                              const std::string& value) = 0;
    virtual MapResult<void> delete_room_property(const RoomKey& key, const std::string& name) = 0;
    virtual MapResult<Exit> create_exit(const RoomKey& from, NewExit exit) = 0;
    virtual MapResult<void> update_exit(const AreaId& area_id, const ExitId& exit_id,
                                        ExitUpdates updates) = 0;
    virtual MapResult<void> delete_exit(const AreaId& area_id, const ExitId& exit_id) = 0;
    virtual MapResult<Label> create_label(const AreaId& area_id, NewLabel label) = 0;
    virtual MapResult<void> update_label(const AreaId& area_id, const LabelId& label_id,
                                         LabelUpdates updates) = 0;
    virtual MapResult<void> delete_label(const AreaId& area_id, const LabelId& label_id) = 0;
    virtual MapResult<Shape> create_shape(const AreaId& area_id, NewShape shape) = 0;
    virtual MapResult<void> update_shape(const AreaId& area_id, const ShapeId& shape_id,
                                         ShapeUpdates updates) = 0;
    virtual MapResult<void> delete_shape(const AreaId& area_id, const ShapeId& shape_id) = 0;

    // The reads of a load that must be over by `deadline`. A backend that cannot be held up ignores it.
    virtual MapResult<std::vector<Area>> list_areas_until(Deadline /*deadline*/) { return list_areas(); }
    virtual MapResult<AreaWithDetails> get_area_until(const AreaId& id, Deadline /*deadline*/) {
        return get_area(id);
    }
};

}  // namespace quorle::map
