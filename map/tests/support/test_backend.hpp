#pragma once
// A map backend for tests: records every call as a line of text, answers from its own tables, fails the calls
// it is told to fail, and can hold calls at a gate until the test lets them through.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "map/src/backends/map_backend.hpp"

namespace quorle::map::testing {

class TestBackend : public MapBackend {
  public:
    // Calls wait at the gate while it is closed; a closed gate counts the calls waiting there.
    void close_gate();
    void open_gate();
    // Every later call of that operation fails with `error`.
    void fail(const std::string& operation, MapError error);
    // The service's areas: listed in this order, each fetched as its details.
    void add_area(AreaWithDetails details);
    // An area that the listing names but that cannot be fetched.
    void add_unfetchable_area(Area area);

    [[nodiscard]] std::vector<std::string> calls() const;
    // Waits until `count` calls have started (including those waiting at the gate).
    bool wait_for_calls(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // The most calls that were ever in progress at once.
    [[nodiscard]] std::size_t most_at_once() const;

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

    // The id that create_area and create_exit hand out next time.
    Uuid next_id = Uuid::from_u64_pair(0xC0000000'00004000ULL, 0x80000000'00000001ULL);

  private:
    // Records the call, waits at the gate, and gives the failure set for `operation`, if any.
    MapResult<void> enter(const std::string& operation, std::string details);
    void leave();

    // One call in progress, from entering to returning.
    struct Call {
        Call(TestBackend& backend, const std::string& operation, std::string details);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;
        TestBackend& backend;
        MapResult<void> entered;
    };

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool gate_closed_ = false;
    std::vector<std::string> calls_;
    std::map<std::string, MapError> failures_;
    std::vector<AreaWithDetails> areas_;
    // Listed in this order; the flag says whether the area can be fetched.
    std::vector<std::pair<Area, bool>> listing_;
    std::size_t in_progress_ = 0;
    std::size_t most_at_once_ = 0;
};

}  // namespace quorle::map::testing
