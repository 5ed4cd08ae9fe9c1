#pragma once
// A server's map: the current atlas snapshot, the map backend, and a queue of write-behind sync operations
// that the map worker performs one at a time, in order. Changes are applied in memory at once (copy, change,
// compare-and-swap) and then queued. A write that fails for want of an answer, or with 429 or 5xx, is tried
// again after a back-off, ahead of everything queued behind it; one the service refuses is dropped. What is
// still unsent at the program's end is saved, and sent first by the next mapper of that server. Creating an
// area or an exit, and loading all areas, go to the service first. Used from any thread: the sessions of the
// server, the GUI's map windows and the worker.

#include <asio/awaitable.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.hpp"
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

// A line for the terminals of the sessions that use the map.
struct MapNotice {
    std::string text;
    bool warning = false;
};
// Called on a worker thread; false once the session it shows notices in has gone.
using MapNoticeListener = std::function<bool(const MapNotice&)>;

struct MapperOptions {
    // Where the writes still unsent at the program's end are kept, and read back from when the mapper is
    // made; empty for nowhere.
    std::filesystem::path saved_writes;
    // The whole of a load, waiting behind queued writes included.
    std::chrono::milliseconds load_limit = std::chrono::seconds(15);
    // The back-off before a failed write's next try doubles from the first to the last.
    std::chrono::milliseconds first_retry = std::chrono::seconds(1);
    std::chrono::milliseconds last_retry = std::chrono::seconds(60);
};

class Mapper : public std::enable_shared_from_this<Mapper> {
    struct Passkey {};

  public:
    struct SyncState;

    // Starts with an empty atlas and a queue on `worker`, with the writes saved at `options.saved_writes`
    // queued first. The queue keeps what it needs of the worker, so the mapper may outlive the worker object;
    // once the worker has stopped, queuing fails ("channel closed").
    [[nodiscard]] static std::shared_ptr<Mapper> create(std::shared_ptr<MapBackend> backend,
                                                        MapWorker& worker, MapperOptions options = {});
    Mapper(Passkey, std::shared_ptr<MapBackend> backend, std::shared_ptr<MapJobQueue> queue,
           MapperOptions options);
    ~Mapper();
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
    // its error) and stores the new atlas, keeping the areas changed in memory while it ran. When listing
    // fails, or the load is not over within its limit, the atlas stays as it was.
    [[nodiscard]] asio::awaitable<MapResult<std::vector<AreaLoadFailure>>> load_all_areas();

    // Why the atlas may lack some of the service's map: the last load failed, or left an area out. Empty
    // once a load got everything.
    [[nodiscard]] std::optional<std::string> load_problem() const;

    // Notices of the write-behind (writes failing, going through again) reach every listener; a listener
    // under an id already listening replaces it.
    void listen(std::uint64_t id, MapNoticeListener listener);
    // What happened to the saved writes when the mapper was made, for the first session to show.
    [[nodiscard]] std::vector<MapNotice> take_start_notices();

    // Writes queued and not yet performed, the one being tried included.
    [[nodiscard]] std::size_t unsent_count() const;
    // For the program's end, once the worker has stopped: saves the unsent writes in queue order to the saved
    // writes file (none there: the file is removed). The number saved.
    [[nodiscard]] base::Result<std::size_t> save_unsent();

  private:
    // `change` gives the next atlas, or null for no change; it is called again whenever another writer came
    // first.
    template <class F>
    void change_atlas(F&& change);
    void queue(SyncOperation operation);

    MapResult<Area> create_area_now(NewArea area);
    MapResult<Exit> create_exit_now(const RoomKey& from, NewExit exit);
    MapResult<std::vector<AreaLoadFailure>> load_all_areas_now(Deadline deadline);
    void set_load_problem(std::optional<std::string> problem);
    [[nodiscard]] MapError load_too_slow() const;
    void replay_saved_writes();

    std::shared_ptr<MapBackend> backend_;
    std::shared_ptr<MapJobQueue> queue_;
    std::shared_ptr<SyncStats> stats_;
    std::shared_ptr<SyncState> sync_;
    std::atomic<std::shared_ptr<const AtlasCache>> atlas_;
    std::atomic<std::shared_ptr<const std::optional<Uuid>>> atlas_id_;
    std::atomic<std::shared_ptr<const std::optional<std::string>>> load_problem_;
};

}  // namespace quorle::map
