#pragma once
// A map backend for script tests: records every request, in the order the service would receive it, as the
// operation's name, its key and its JSON body; hands out fresh ids for created areas and exits; serves the
// areas it was given to a load; fails the operations it is told to fail. Thread-safe (the map worker calls
// it).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "map/src/backends/map_backend.hpp"

namespace quorle::core::test {

class RecordingMapBackend : public map::MapBackend {
  public:
    // Every later call of `operation` fails with `error`.
    void fail(const std::string& operation, map::MapError error);
    // Calls of `operation` succeed again.
    void recover(const std::string& operation);
    // An area that list_areas and get_area serve.
    void add_area(map::AreaWithDetails details);

    [[nodiscard]] std::vector<std::string> requests() const;
    // Waits until `count` requests have been recorded; false after the timeout.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10));

    map::MapResult<map::Area> create_area(map::NewArea area) override;
    map::MapResult<std::vector<map::Area>> list_areas() override;
    map::MapResult<map::AreaWithDetails> get_area(const map::AreaId& id) override;
    map::MapResult<void> update_area(const map::AreaId& id, map::AreaUpdates updates) override;
    map::MapResult<void> delete_area(const map::AreaId& id) override;
    map::MapResult<void> set_area_property(const map::AreaId& id, const std::string& name,
                                           const std::string& value) override;
    map::MapResult<void> delete_area_property(const map::AreaId& id, const std::string& name) override;
    map::MapResult<map::Room> upsert_room(const map::RoomKey& key, map::RoomUpdates updates) override;
    map::MapResult<void> delete_room(const map::RoomKey& key) override;
    map::MapResult<void> set_room_property(const map::RoomKey& key, const std::string& name,
                                           const std::string& value) override;
    map::MapResult<void> delete_room_property(const map::RoomKey& key, const std::string& name) override;
    map::MapResult<map::Exit> create_exit(const map::RoomKey& from, map::NewExit exit) override;
    map::MapResult<void> update_exit(const map::AreaId& area_id, const map::ExitId& exit_id,
                                     map::ExitUpdates updates) override;
    map::MapResult<void> delete_exit(const map::AreaId& area_id, const map::ExitId& exit_id) override;
    map::MapResult<map::Label> create_label(const map::AreaId& area_id, map::NewLabel label) override;
    map::MapResult<void> update_label(const map::AreaId& area_id, const map::LabelId& label_id,
                                      map::LabelUpdates updates) override;
    map::MapResult<void> delete_label(const map::AreaId& area_id, const map::LabelId& label_id) override;
    map::MapResult<map::Shape> create_shape(const map::AreaId& area_id, map::NewShape shape) override;
    map::MapResult<void> update_shape(const map::AreaId& area_id, const map::ShapeId& shape_id,
                                      map::ShapeUpdates updates) override;
    map::MapResult<void> delete_shape(const map::AreaId& area_id, const map::ShapeId& shape_id) override;

    // The ids handed out: areas 00000000-0000-0001-0000-00000000000n, exits 00000000-0000-0002-….
    [[nodiscard]] static map::AreaId created_area_id(std::uint64_t n);
    [[nodiscard]] static map::ExitId created_exit_id(std::uint64_t n);

  private:
    // Records the request and gives the failure set for `operation`, if any.
    map::MapResult<void> record(const std::string& operation, std::string details);

    mutable std::mutex mutex_;
    std::condition_variable recorded_;
    std::vector<std::string> requests_;
    std::map<std::string, map::MapError> failures_;
    std::vector<map::AreaWithDetails> areas_;
    std::uint64_t areas_created_ = 0;
    std::uint64_t exits_created_ = 0;
};

}  // namespace quorle::core::test
