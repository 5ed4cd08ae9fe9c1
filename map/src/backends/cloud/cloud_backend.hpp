#pragma once
// The map backend on the cloud map service: every operation is one HTTPS request, authorised with the user's
// API key as a bearer token, whose answer becomes a map record or a MapError. Holds no map state;
// read-only after construction, so one backend serves any number of calls at once from any threads.

#include <string>
#include <string_view>
#include <vector>

#include "map/src/backends/cloud/cloud_client.hpp"
#include "map/src/backends/map_backend.hpp"

namespace quorle::map {

class CloudBackend final : public MapBackend {
  public:
    // `base_url` is the service's origin (every trailing '/' is dropped); the key is used in the
    // authorization header and nowhere else.
    CloudBackend(std::string_view base_url, std::string api_key);
    // With other time-outs, for tests.
    CloudBackend(std::string_view base_url, std::string api_key, HttpTimeouts timeouts);

    [[nodiscard]] const std::string& base_url() const noexcept { return client_.base_url(); }

    MapResult<Area> create_area(NewArea area) override;
    MapResult<std::vector<Area>> list_areas() override;
    MapResult<AreaWithDetails> get_area(const AreaId& id) override;
    MapResult<void> update_area(const AreaId& id, AreaUpdates updates) override;
    MapResult<void> delete_area(const AreaId& id) override;
    MapResult<void> set_area_property(const AreaId& id, const std::string& name,
                                      const std::string& value) override;
    MapResult<void> delete_area_property(const AreaId& id, const std::string& name) override;
    MapResult<Room> upsert_room(const RoomKey& key, RoomUpdates updates) override;
    MapResult<void> delete_room(const RoomKey& key) override;
    MapResult<void> set_room_property(const RoomKey& key, const std::string& name,
                                      const std::string& value) override;
    MapResult<void> delete_room_property(const RoomKey& key, const std::string& name) override;
    MapResult<std::vector<Area>> list_areas_until(Deadline deadline) override;
    MapResult<AreaWithDetails> get_area_until(const AreaId& id, Deadline deadline) override;

    // Exits, labels and shapes: cloud_backend_exits.cpp.
    MapResult<Exit> create_exit(const RoomKey& from, NewExit exit) override;
    MapResult<void> update_exit(const AreaId& area_id, const ExitId& exit_id, ExitUpdates updates) override;
    MapResult<void> delete_exit(const AreaId& area_id, const ExitId& exit_id) override;
    MapResult<Label> create_label(const AreaId& area_id, NewLabel label) override;
    MapResult<void> update_label(const AreaId& area_id, const LabelId& label_id,
                                 LabelUpdates updates) override;
    MapResult<void> delete_label(const AreaId& area_id, const LabelId& label_id) override;
    MapResult<Shape> create_shape(const AreaId& area_id, NewShape shape) override;
    MapResult<void> update_shape(const AreaId& area_id, const ShapeId& shape_id,
                                 ShapeUpdates updates) override;
    MapResult<void> delete_shape(const AreaId& area_id, const ShapeId& shape_id) override;

  private:
    CloudClient client_;
};

}  // namespace quorle::map
