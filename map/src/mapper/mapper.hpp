#pragma once
// A session's map: the current atlas snapshot, the session's map backend, and a queue of write-behind sync
// operations that the map worker performs one at a time. Changes are applied in memory at once (copy, change,
// compare-and-swap) and then queued; failures of the write-behind are counted and logged, never rolled back
// and never reported to the caller. Creating an area or an exit, and loading all areas, go to the service
// first. Used from any thread: the session thread, the GUI's map view and the worker.

#include <asio/awaitable.hpp>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/src/backends/map_backend.hpp"
#include "map/src/mapper/atlas_cache/atlas_cache.hpp"
#include "map/src/mapper/map_worker.hpp"
#include "map/src/mapper/sync_operation.hpp"

namespace quorle::map {

// An area that a load of all areas listed but could not fetch or read.
struct AreaLoadFailure {
    AreaId area_id;
    MapError error;
};

class Mapper : public std::enable_shared_from_this<Mapper> {
    struct Passkey {};

  public:
    // Starts with an empty atlas and a queue on `worker`. The queue keeps what it needs of the worker, so the
    // mapper may outlive the worker object; once the worker has stopped, queuing fails ("channel closed").
    [[nodiscard]] static std::shared_ptr<Mapper> create(std::shared_ptr<MapBackend> backend,
                                                        MapWorker& worker);
    Mapper(Passkey, std::shared_ptr<MapBackend> backend, std::shared_ptr<MapJobQueue> queue);
    Mapper(const Mapper&) = delete;
    Mapper& operator=(const Mapper&) = delete;

    [[nodiscard]] const std::shared_ptr<MapBackend>& backend() const noexcept { return backend_; }
    [[nodiscard]] const SyncStats& stats() const noexcept { return *stats_; }
    // The atlas in which new areas are created; nothing sets it, so it stays empty.
    [[nodiscard]] std::optional<Uuid> atlas_id() const { return *atlas_id_.load(); }
    // "[Mapper]".
    [[nodiscard]] static std::string debug_string() { return "[Mapper]"; }

    // Lock-free; the caller keeps a consistent map for as long as it holds the snapshot.
    [[nodiscard]] std::shared_ptr<const AtlasCache> atlas() const { return atlas_.load(); }
    // Replaces the snapshot unconditionally; only a load of all areas does this.
    void store_atlas(std::shared_ptr<const AtlasCache> atlas) { atlas_.store(std::move(atlas)); }

    // The write-behind changes. Each applies itself to the atlas when it can (an area, room or exit that is
    // not there changes nothing), then queues its operation in every case.
    void rename_area(const AreaId& area_id, std::string name);
    void upsert_room(const RoomKey& key, RoomUpdates updates);
    void delete_room(const RoomKey& key);
    void set_room_property(const RoomKey& key, std::string name, std::string value);
    void upsert_exit(const RoomKey& key, const ExitId& exit_id, ExitUpdates updates);
    void delete_exit(const RoomKey& key, const ExitId& exit_id);

    // The direct operations. Each first waits until every operation queued before it has been performed (so
    // an exit is never created before the queued room it leaves from, and a load never misses changes still
    // on their way to the service), runs on the map worker and resumes the caller on its own executor.

    // Creates the area on the service and inserts it, with no rooms, into the atlas.
    [[nodiscard]] asio::awaitable<MapResult<Area>> create_area(NewArea area);
    // Creates the exit on the service and puts it into its room, when the atlas holds that room.
    [[nodiscard]] asio::awaitable<MapResult<Exit>> create_exit(RoomKey from, NewExit exit);
    // Lists the areas, fetches each (an area that cannot be fetched or read is left out, and given back with
    // its error) and stores the new atlas. When listing fails, the atlas stays as it was.
    [[nodiscard]] asio::awaitable<MapResult<std::vector<AreaLoadFailure>>> load_all_areas();

  private:
    // `change` gives the next atlas, or null for no change; it is called again whenever another writer came
    // first.
    template <class F>
    void change_atlas(F&& change);
    void queue(SyncOperation operation);

    MapResult<Area> create_area_now(NewArea area);
    MapResult<Exit> create_exit_now(const RoomKey& from, NewExit exit);
    MapResult<std::vector<AreaLoadFailure>> load_all_areas_now();

    std::shared_ptr<MapBackend> backend_;
    std::shared_ptr<MapJobQueue> queue_;
    std::shared_ptr<SyncStats> stats_;
    std::atomic<std::shared_ptr<const AtlasCache>> atlas_;
    std::atomic<std::shared_ptr<const std::optional<Uuid>>> atlas_id_;
};

}  // namespace quorle::map
