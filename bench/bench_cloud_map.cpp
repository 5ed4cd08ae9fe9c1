// The cloud backend against the local map service on 127.0.0.1: the session's initial load through the mapper
// (list, fetch, parse, build the atlas) of 50 areas of 400 rooms each and of 10,000 areas of 20 rooms each,
// with the heap that the loaded map holds per room, and one queued room write as the map worker performs it
// (request built, sent, answer read). The CPU time of the room write is the worker's.
// Then the write-behind whole: one write from the mapper's call to the service's answer, the exit drain of a
// thousand writes, saving a thousand unsent writes and the next start sending them.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "map/src/backends/cloud/cloud_backend.hpp"
#include "map/src/mapper/mapper.hpp"
#include "map/src/mapper/saved_writes.hpp"
#include "map/tests/support/map_service/local_map_service.hpp"

namespace {

using namespace quorle::map;
using quorle::map::testing::LocalMapService;
using quorle::map::testing::ScriptedAnswer;

// The two maps hold 50 * 400 = 20,000 and 10,000 * 20 = 200,000 rooms, the totals that the
// benchmark names carry.
constexpr int kAreas = 50;
constexpr int kRoomsPerArea = 400;
constexpr int kManyAreas = 10'000;
constexpr int kRoomsPerSmallArea = 20;

// area_details_json picks from these arrays with remainders of 8 and 4, so a change in their
// lengths needs the same change there.
const char* const kTitles[] = {"Dusty Road",     "Narrow Alley", "Old Square",    "Winding Hall",
                               "Quiet Corridor", "Dark Garden",  "Sunlit Bridge", "Muddy Cellar"};
const char* const kSentences[] = {
    "The path here is worn smooth by countless travellers, and the dust rises with every step you take.",
    "Tall buildings of grey stone lean over the street, their shuttered windows watching in silence.",
    "A faint smell of bread drifts in from somewhere nearby, mixing with the damp air of the morning.",
    "Puddles gather in the hollows between the cobbles, reflecting the pale light of the sky above.",
};

// The id depends on `a` alone, so the paths scripted in the service and the keys that the
// benchmarks build later agree without a shared table.
std::string area_id_text(int a) {
    return AreaId(Uuid::from_u64_pair(0xA0000000'00004000ULL, 0x80000000'00000000ULL + a)).to_string();
}

std::string exit_json(std::uint64_t id, const char* from, const std::string& area, int to_room,
                      const char* to) {
    return fmt::format(
        R"({{"id":"{}","from_direction":"{}","to_area_id":"{}","to_room_number":{},"to_direction":"{}",)"
        R"("path":null,"is_hidden":false,"is_closed":false,"is_locked":false,"weight":1,"command":null}})",
        Uuid::from_u64_pair(0xE0000000'00004000ULL, 0x80000000'00000000ULL + id).to_string(), from, area,
        to_room, to);
}

// The fields come without braces because they are used twice: alone as an entry of the area list,
// and followed by rooms and the rest in the full answer.
std::string area_head(int a) {
    return fmt::format(R"("id":"{}","user_id":null,"atlas_id":null,"name":"Area {}",)"
                       R"("created_at":"2024-05-01T12:00:00Z","rev":1)",
                       area_id_text(a), a);
}

// The service's answer to fetching area `a`, as it would send it.
std::string area_details_json(int a, int rooms_per_area, std::mt19937_64& random) {
    const std::string area = area_id_text(a);
    std::string rooms;
    // The rooms form a chain: each leads east to the next and west to the one before, with the
    // first lacking the west exit and the last the east one.
    for (int r = 1; r <= rooms_per_area; ++r) {
        std::string description;
        for (int s = 0; s < 3; ++s) {
            if (s > 0) description += ' ';
            description += kSentences[random() % 4];
        }
        std::string exits;
        // Every exit gets an id of its own: room 3 of area 1 has 10006 for east and 10007 for
        // west. The largest room part is 2 * 400 + 1 = 801, well below the step of 10,000 between
        // areas.
        if (r < rooms_per_area) exits += exit_json(a * 10'000ULL + r * 2ULL, "East", area, r + 1, "West");
        // The last room has no east exit, and a comma before its only exit would make the JSON
        // invalid.
        if (r > 1 && !exits.empty()) exits += ',';
        if (r > 1) exits += exit_json(a * 10'000ULL + r * 2ULL + 1, "West", area, r - 1, "East");
        if (r > 1) rooms += ',';
        // Places the rooms in rows of twenty: room 43 lies at x 3, y 2.
        rooms += fmt::format(
            R"({{"room_number":{},"title":"{}","description":"{}","level":0,"x":{},"y":{},"color":"#a0a0a0",)"
            R"("properties":[{{"name":"terrain","value":"city"}}],"exits":[{}]}})",
            r, kTitles[random() % 8], description, r % 20, r / 20, exits);
    }
    return fmt::format(R"({{{},"properties":[],"rooms":[{}],"labels":[],"shapes":[]}})", area_head(a), rooms);
}

// A service with a whole map of `Areas` areas of `Rooms` rooms scripted, built once.
template <int Areas, int Rooms>
LocalMapService& service() {
    // Each pair of Areas and Rooms has its own service, made at the first call and kept until the
    // program ends, however often the benchmark library calls a benchmark function.
    static LocalMapService instance;
    // Exists for its initializer, which the language runs once; it stands after `instance` because
    // it fills it.
    static const bool scripted = [] {
        LocalMapService* const made = &instance;
        // The fixed seed gives the same descriptions and titles in each run, so that figures of
        // different runs can be compared.
        std::mt19937_64 random(20240501);
        std::string list;
        for (int a = 0; a < Areas; ++a) {
            if (a > 0) list += ',';
            list += '{';
            list += area_head(a);
            list += '}';
            made->answer_always("GET", "/areas/" + area_id_text(a),
                                ScriptedAnswer::with_data(area_details_json(a, Rooms, random)));
        }
        made->answer_always("GET", "/areas", ScriptedAnswer::with_data("[" + list + "]"));
        // The answer to a room write is fixed and does not depend on what was sent. Only room 7 of
        // area 0 is scripted for writing, so the write benchmarks have to address that room.
        made->answer_always(
            "PUT", "/areas/" + area_id_text(0) + "/7",
            ScriptedAnswer::with_data(fmt::format(
                R"({{"area_id":"{}","room_number":7,"title":"Cellar","description":"","level":0,"x":0,"y":0,)"
                R"("color":"","created_at":"2024-01-01T00:00:00Z"}})",
                area_id_text(0))));
        return true;
    }();
    static_cast<void>(scripted);
    return instance;
}

LocalMapService& service() { return service<kAreas, kRoomsPerArea>(); }

// Counts allocated bytes as glibc reports them for the process, not for one object; only a
// difference between two readings says something about the map.
std::size_t heap_in_use() { return mallinfo2().uordblks; }

// Not a template: GCC cannot type a coroutine lambda inside one.
void initial_load(benchmark::State& state, LocalMapService& map_service, int areas, int rooms) {
    const auto backend = std::make_shared<CloudBackend>(map_service.base_url(), "bench-key");
    MapWorker worker;
    const auto mapper = Mapper::create(backend, worker);
    asio::io_context io;
    // Read after the backend, worker and mapper are made, so that their own first allocations are
    // not charged to the rooms.
    const std::size_t heap_before = heap_in_use();
    for (auto _ : state) {
        bool loaded = false;
        // The coroutine refers to `loaded` and the mapper by reference; run() below returns when
        // it has finished, so both outlive it.
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { loaded = (co_await mapper->load_all_areas()).has_value(); },
            asio::detached);
        io.run();
        // An io_context that ran out of work stays stopped. Without the restart the next round's
        // run() would return at once and `loaded` would stay false.
        io.restart();
        // The size is compared too, so a load that reports success with areas missing does not
        // count as a result.
        if (!loaded || mapper->atlas()->areas().size() != static_cast<std::size_t>(areas)) {
            state.SkipWithError(
                fmt::format("the load failed: {} areas", mapper->atlas()->areas().size()).c_str());
        }
    }
    // What the loaded map holds: the atlas of the last load, everything else of it gone.
    state.counters["heap_bytes_per_room"] =
        static_cast<double>(heap_in_use() - heap_before) / static_cast<double>(areas * rooms);
    state.counters["rooms"] = areas * rooms;
}

void BM_InitialLoadOf50AreasAnd20000Rooms(benchmark::State& state) {
    // service() is evaluated before initial_load begins, so building the scripted map is neither
    // timed nor part of the heap difference.
    initial_load(state, service(), kAreas, kRoomsPerArea);
}
// The load spends time waiting for answers, which this thread's CPU time would not show, so wall
// time is used.
BENCHMARK(BM_InitialLoadOf50AreasAnd20000Rooms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_InitialLoadOf10000AreasAnd200000Rooms(benchmark::State& state) {
    initial_load(state, service<kManyAreas, kRoomsPerSmallArea>(), kManyAreas, kRoomsPerSmallArea);
}
// The number of rounds is fixed at three; otherwise the library would choose it and repeat this
// large load as it sees fit.
BENCHMARK(BM_InitialLoadOf10000AreasAnd200000Rooms)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// One area of 400 rooms fetched and read, without the caches.
void BM_GetAreaOf400Rooms(benchmark::State& state) {
    // Talks to the backend directly, with no mapper or worker in between, so the figure is that of
    // one fetch on the calling thread.
    CloudBackend backend(service().base_url(), "bench-key");
    const AreaId id(Uuid::parse(area_id_text(1)).value());
    for (auto _ : state) {
        if (!backend.get_area(id)) state.SkipWithError("the fetch failed");
    }
}
BENCHMARK(BM_GetAreaOf400Rooms)->Unit(benchmark::kMillisecond);

void BM_QueuedRoomWrite(benchmark::State& state) {
    CloudBackend backend(service().base_url(), "bench-key");
    const RoomKey key{AreaId(Uuid::parse(area_id_text(0)).value()), RoomNumber{7}};
    for (auto _ : state) {
        // The updates are moved into the call and so have to be built anew each round; building
        // them is part of the time.
        RoomUpdates updates;
        updates.title = "Cellar";
        updates.description = "A cold, damp cellar under the inn.";
        updates.x = 3.0F;
        updates.y = -2.0F;
        if (!backend.upsert_room(key, std::move(updates))) state.SkipWithError("the write failed");
    }
}
BENCHMARK(BM_QueuedRoomWrite)->Unit(benchmark::kMicrosecond);

constexpr int kManyWrites = 1000;

// Must name the room whose PUT is scripted in service().
RoomKey cellar_key() { return RoomKey{AreaId(Uuid::parse(area_id_text(0)).value()), RoomNumber{7}}; }

RoomUpdates cellar_updates() {
    return RoomUpdates{
        .title = "Cellar", .description = "A cold, damp cellar under the inn.", .x = 3.0F, .y = -2.0F};
}

void BM_QueuedWriteThroughTheMapper(benchmark::State& state) {
    const auto backend = std::make_shared<CloudBackend>(service().base_url(), "bench-key");
    MapWorker worker(1);
    const auto mapper = Mapper::create(backend, worker);
    for (auto _ : state) {
        mapper->upsert_room(cellar_key(), cellar_updates());
        // Waiting after every write keeps the queue at one entry, so a round measures a single
        // write from call to answer and not a batch.
        if (!worker.wait_idle(std::chrono::seconds(10))) state.SkipWithError("the write did not arrive");
    }
    // An idle worker only means that nothing is left to do. A write that was refused shows in the
    // mapper's counters alone, so they are checked once at the end.
    if (mapper->stats().failed.load() > 0) state.SkipWithError("a write failed");
}
BENCHMARK(BM_QueuedWriteThroughTheMapper)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ExitDrainOf1000Writes(benchmark::State& state) {
    const auto backend = std::make_shared<CloudBackend>(service().base_url(), "bench-key");
    for (auto _ : state) {
        state.PauseTiming();
        // Worker and mapper are new in each round and made while the clock is stopped. Their
        // destructors run at the end of the loop body, after the clock was resumed, and are
        // therefore timed.
        MapWorker worker(1);
        const auto mapper = Mapper::create(backend, worker);
        state.ResumeTiming();
        for (int i = 0; i < kManyWrites; ++i) mapper->upsert_room(cellar_key(), cellar_updates());
        // The timed part holds both queueing the thousand writes and draining them; any result but
        // zero marks the benchmark as failed.
        if (worker.drain(std::chrono::seconds(30)) != 0) state.SkipWithError("the drain left writes");
    }
    state.counters["writes"] = kManyWrites;
}
BENCHMARK(BM_ExitDrainOf1000Writes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The file has a folder of its own, because the benchmarks clean up by removing its whole parent
// directory.
std::filesystem::path saved_writes_file() {
    return std::filesystem::temp_directory_path() / "quorle-bench-unsent" / kSavedWritesFileName;
}

std::deque<SyncOperation> many_writes() {
    std::deque<SyncOperation> operations;
    for (int i = 0; i < kManyWrites; ++i)
        operations.emplace_back(sync_operation::UpsertRoom{cellar_key(), cellar_updates()});
    return operations;
}

void BM_Save1000UnsentWrites(benchmark::State& state) {
    // Built once before the loop, so only the saving is timed.
    const auto operations = many_writes();
    for (auto _ : state) {
        if (!save_writes(saved_writes_file(), operations)) state.SkipWithError("the save failed");
    }
    // The size has to be read before the next line removes the folder.
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(saved_writes_file()));
    std::filesystem::remove_all(saved_writes_file().parent_path());
}
BENCHMARK(BM_Save1000UnsentWrites)->Unit(benchmark::kMillisecond);

// From reading the file to the last write's answer.
void BM_Replay1000SavedWrites(benchmark::State& state) {
    const auto backend = std::make_shared<CloudBackend>(service().base_url(), "bench-key");
    const auto operations = many_writes();
    for (auto _ : state) {
        state.PauseTiming();
        // Written again in each round, outside the timing, so that every replay starts from the
        // full thousand whatever the last one left behind.
        if (!save_writes(saved_writes_file(), operations)) state.SkipWithError("the save failed");
        MapWorker worker(1);
        state.ResumeTiming();
        // Made inside the timed part, since creating the mapper with this option is what starts
        // the replay.
        const auto mapper =
            Mapper::create(backend, worker, MapperOptions{.saved_writes = saved_writes_file()});
        // All the operations address one room, yet the check wants a thousand successes: a replay
        // that merged them into fewer writes would fail here. The mapper is new, so its count
        // covers this round only.
        if (!worker.wait_idle(std::chrono::seconds(30)) || mapper->stats().succeeded.load() != kManyWrites)
            state.SkipWithError("the replay did not send every write");
    }
    std::filesystem::remove_all(saved_writes_file().parent_path());
}
BENCHMARK(BM_Replay1000SavedWrites)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Supplies main. The services are made at first use, so a run filtered to other benchmarks does
// not build the map of 10,000 areas.
BENCHMARK_MAIN();
