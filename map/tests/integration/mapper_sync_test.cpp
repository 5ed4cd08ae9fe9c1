// A mapper's write-behind and load on the cloud backend, against a local stand-in for the map service that
// fails, refuses, stalls and trickles: writes tried again in order, writes saved at the end and sent first
// by the next mapper of the server, and loads that give up at their deadline.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.hpp"
#include "map/src/backends/cloud/cloud_backend.hpp"
#include "map/src/mapper/mapper.hpp"
#include "map/src/mapper/mapper_registry.hpp"
#include "map/src/mapper/saved_writes.hpp"
#include "map/tests/support/map_service/local_map_service.hpp"

namespace quorle::map {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::LocalMapService;
using testing::ScriptedAnswer;

constexpr const char* kA = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
const AreaId kAreaId(Uuid::parse(kA).value());
// Has no closing brace, so that a listing can end it with "}" while the details below go on with
// more fields first.
const std::string kAreaJson =
    std::string(R"({"id":")") + kA + R"(","name":"Town","created_at":"2024-01-01T00:00:00Z","rev":1)";
const std::string kAreaDetails = kAreaJson + R"(,"properties":[],"rooms":[],"labels":[],"shapes":[]})";

std::string room_path(int number) { return std::string("/areas/") + kA + "/" + std::to_string(number); }

ScriptedAnswer stored_room(int number) { return ScriptedAnswer::stored_room(kA, number); }

// "PUT /areas/…/7" as "PUT 7", the rest as sent.
std::vector<std::string> short_requests(const LocalMapService& service) {
    std::vector<std::string> lines;
    const std::string rooms = std::string("/areas/") + kA + "/";
    for (const auto& request : service.requests()) {
        std::string path = request.path;
        // A path that does not go below the area stays whole: "/areas" and "/areas/…" without a
        // trailing slash are kept, while "/areas/…/rooms/4" becomes "rooms/4".
        if (path.starts_with(rooms)) path = path.substr(rooms.size());
        lines.push_back(request.method + " " + path);
    }
    return lines;
}

// Collects what a mapper tells its listener. The listener holds a pointer to this object, which
// therefore has to live for as long as the mapper may call it. The mutex allows the call to come
// on another thread than the one reading the lines.
struct Notices {
    std::mutex mutex;
    std::vector<std::string> lines;

    MapNoticeListener listener() {
        return [this](const MapNotice& notice) {
            const std::lock_guard lock(mutex);
            // The prefix folds the warning flag into the text, so one string comparison checks
            // both.
            lines.push_back((notice.warning ? "warning: " : "") + notice.text);
            return true;
        };
    }
    // Gives a copy made under the lock and leaves the lines in place, so a later call returns them
    // again.
    std::vector<std::string> taken() {
        const std::lock_guard lock(mutex);
        return lines;
    }
};

// Gives each test a folder and a local service of its own. The helpers build a mapper on a
// CloudBackend that talks to that service and run a load to its end on the test's thread.
class MapperSyncTest : public ::testing::Test {
  protected:
    // Makes the test's folder but not the "maps" folder inside it, so a test that writes the saved
    // file itself first has to create that.
    MapperSyncTest() { std::filesystem::create_directories(folder_); }
    ~MapperSyncTest() override { std::filesystem::remove_all(folder_); }

    std::shared_ptr<Mapper> make(MapWorker& worker, MapperOptions options = {}) {
        return make(worker, service_, std::move(options));
    }
    // Static and given its service, for tests that start a new service for each case.
    static std::shared_ptr<Mapper> make(MapWorker& worker, const LocalMapService& service,
                                        MapperOptions options = {}) {
        // Shortens the waits between tries unless the test sets first_retry. A test that sets
        // last_retry alone gets 80 ms all the same, because the two are replaced together.
        if (options.first_retry == MapperOptions{}.first_retry) {
            options.first_retry = 20ms;
            options.last_retry = 80ms;
        }
        // The total of one second ends a request that gets no answer or too slow a one; the
        // stalled and trickling cases rely on it.
        auto backend = std::make_shared<CloudBackend>(
            service.base_url(), "key", HttpTimeouts{.connect = 2s, .low_speed = 2s, .total = 1s});
        return Mapper::create(std::move(backend), worker, std::move(options));
    }

    // Blocks until the load has completed, on an io_context made for this call. Areas that failed
    // one by one are dropped from the result, so success here means only that the load as a whole
    // did not fail; load_problem() tells the rest.
    MapResult<void> load(Mapper& mapper) {
        asio::io_context io;
        std::optional<MapResult<std::vector<AreaLoadFailure>>> loaded;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { loaded = co_await mapper.load_all_areas(); },
            asio::detached);
        io.run();
        if (!*loaded) return std::unexpected(std::move(loaded->error()));
        return {};
    }

    // The test's name keeps tests that run side by side out of each other's folder. It can be read
    // here because the fixture is constructed when its test is already the current one.
    const std::filesystem::path folder_ =
        std::filesystem::temp_directory_path() /
        ("quorle-mapper-sync-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Built from folder_, so it has to be declared after it.
    const std::filesystem::path saved_ = folder_ / "maps" / kSavedWritesFileName;
    LocalMapService service_;
};

// Each case fails the first try of room 1 in its own way, the second with a 503, and lets the
// third through. Room 2 must wait for that, which shows that a retried write keeps its place at
// the head of the queue.
TEST_F(MapperSyncTest, AWriteWithoutAnAnswerOr429Or5xxIsTriedAgainAheadOfTheWritesBehindIt) {
    struct Case {
        const char* name;
        ScriptedAnswer failure;
    };
    ScriptedAnswer stalled = ScriptedAnswer::stalled();
    // A proper answer sent one byte each 100 ms: about ten bytes arrive before the request's
    // second is over, so the write counts as unanswered although the service accepted it.
    ScriptedAnswer trickling = stored_room(1);
    trickling.byte_interval = 100ms;
    const Case cases[] = {
        {"503", ScriptedAnswer::with_body(503, "down for maintenance")},
        {"500", ScriptedAnswer::with_body(500, "oops")},
        {"429", ScriptedAnswer::with_body(429, "slow down")},
        {"no answer within the request's deadline", stalled},
        {"an answer too slow for the request's deadline", trickling},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew so that no request or unused answer carries over from the case before, and
        // declared ahead of the worker and the mapper so that it is destroyed after them.
        LocalMapService service;
        // Answers scripted for the same path are used up in order, one per request: the case's
        // failure, then the 503, then the stored room.
        service.answer("PUT", room_path(1), c.failure);
        service.answer("PUT", room_path(1), ScriptedAnswer::with_body(503, "still down"));
        service.answer("PUT", room_path(1), stored_room(1));
        service.answer("PUT", room_path(2), stored_room(2));
        MapWorker worker(1);
        const auto mapper = make(worker, service);
        Notices notices;
        mapper->listen(1, notices.listener());
        mapper->upsert_room({kAreaId, RoomNumber{1}}, RoomUpdates{.title = "Hall"});
        mapper->upsert_room({kAreaId, RoomNumber{2}}, RoomUpdates{.title = "Yard"});
        // A write waiting for its next try keeps the worker from being idle, so this returns only
        // after the retries.
        ASSERT_TRUE(worker.wait_idle(10s));

        EXPECT_THAT(short_requests(service), ElementsAre("PUT 1", "PUT 1", "PUT 1", "PUT 2"));
        EXPECT_EQ(mapper->stats().succeeded.load(), 2u);
        // The two failed tries of room 1 count as retries and not as failures; succeeded counts
        // writes, not requests, hence 2 after four requests.
        EXPECT_EQ(mapper->stats().retried.load(), 2u);
        EXPECT_EQ(mapper->stats().failed.load(), 0u);
        const auto said = notices.taken();
        // One notice when the trouble starts and one when it ends. The second failed try in a row
        // adds none.
        ASSERT_EQ(said.size(), 2u);
        EXPECT_THAT(said[0],
                    HasSubstr("warning: Map writes are failing and will be tried again: Network error: "));
        EXPECT_EQ(said[1], "Map writes go through again");
    }
}

// For these statuses sending the same write again is not tried: it is counted as failed and
// logged, and the queue moves on at once, so room 1 is requested a single time.
TEST_F(MapperSyncTest, AWriteTheServiceRefusesIsDroppedAndTheNextGoesOn) {
    for (const int status : {400, 404, 409, 422}) {
        SCOPED_TRACE(status);
        LocalMapService service;
        // Started afresh for each status, so that a line logged for an earlier one cannot satisfy
        // the check.
        base::log::LogCapture log(base::log::Level::Warn);
        service.answer("PUT", room_path(1), ScriptedAnswer::with_body(status, "no"));
        service.answer("PUT", room_path(2), stored_room(2));
        MapWorker worker(1);
        const auto mapper = make(worker, service);
        mapper->upsert_room({kAreaId, RoomNumber{1}}, RoomUpdates{.title = "Hall"});
        mapper->upsert_room({kAreaId, RoomNumber{2}}, RoomUpdates{.title = "Yard"});
        ASSERT_TRUE(worker.wait_idle(10s));
        EXPECT_THAT(short_requests(service), ElementsAre("PUT 1", "PUT 2"));
        EXPECT_EQ(mapper->stats().failed.load(), 1u);
        EXPECT_EQ(mapper->stats().retried.load(), 0u);
        EXPECT_TRUE(
            log.contains("Failed to handle sync operation: Network error: HTTP " + std::to_string(status)));
    }
}

// Room 1 fails four times and waits 10, 20, 40 and again 40 ms, since doubling 40 would pass the
// limit. Its success resets the delay, so the one failure of room 2 waits 10 ms.
TEST_F(MapperSyncTest, TheBackOffDoublesUpToItsLimitAndStartsAgainAfterASuccess) {
    base::log::LogCapture log(base::log::Level::Warn);
    for (int i = 0; i < 4; ++i)
        service_.answer("PUT", room_path(1), ScriptedAnswer::with_body(502, "bad gateway"));
    service_.answer("PUT", room_path(1), stored_room(1));
    service_.answer("PUT", room_path(2), ScriptedAnswer::with_body(502, "bad gateway"));
    service_.answer("PUT", room_path(2), stored_room(2));
    MapWorker worker(1);
    // Setting first_retry keeps make() from putting its own delays in place of these.
    const auto mapper = make(worker, MapperOptions{.first_retry = 10ms, .last_retry = 40ms});
    mapper->upsert_room({kAreaId, RoomNumber{1}}, RoomUpdates{.title = "Hall"});
    mapper->upsert_room({kAreaId, RoomNumber{2}}, RoomUpdates{.title = "Yard"});
    ASSERT_TRUE(worker.wait_idle(10s));
    std::vector<std::string> delays;
    for (const auto& line : log.lines()) {
        const auto at = line.find("trying again in ");
        // "trying again in " is 16 characters long, and the delay ends at the next colon: "trying
        // again in 10ms: …" gives "10ms".
        if (at != std::string::npos) delays.push_back(line.substr(at + 16, line.find(':', at) - at - 16));
    }
    EXPECT_THAT(delays, ElementsAre("10ms", "20ms", "40ms", "40ms", "10ms"));
}

// The first mapper is cut off with writes still queued and its registry saves them to a file. A
// second mapper given the same file has to send them ahead of its own load.
TEST_F(MapperSyncTest, WritesUnsentAtTheEndAreSavedAndTheNextMapperSendsThemFirstInOrder) {
    // The service takes a quarter of a second per write: the drain sees only a few through.
    for (int n = 1; n <= 8; ++n) {
        ScriptedAnswer slow = stored_room(n);
        slow.delay = 250ms;
        // Answers without limit, since a write cut off in flight is sent again by the second
        // mapper and needs an answer then too.
        service_.answer_always("PUT", room_path(n), slow);
    }
    {
        MapWorker worker(1);
        MapperRegistry registry(worker);
        const auto mapper = registry.mapper_for(
            "Dune", "key",
            [&] {
                return std::make_shared<CloudBackend>(
                    service_.base_url(), "key", HttpTimeouts{.connect = 2s, .low_speed = 2s, .total = 5s});
            },
            MapperOptions{.saved_writes = saved_});
        for (int n = 1; n <= 8; ++n) mapper->upsert_room({kAreaId, RoomNumber{n}}, RoomUpdates{.title = "T"});
        // Eight writes of 250 ms need two seconds, so after 600 ms about two are answered and a
        // third is on its way.
        EXPECT_GT(worker.drain(600ms), 0u);
        // Writes were left over, yet 0 is expected, so the result is not the number of writes put
        // into the file.
        EXPECT_EQ(registry.save_unsent(), 0u);
        ASSERT_TRUE(std::filesystem::exists(saved_));
    }
    // Taken after the first registry and worker are gone and before the second mapper exists, so
    // it counts what the first one sent.
    const std::size_t sent_before = service_.requests().size();
    EXPECT_GE(sent_before, 2u);

    service_.answer_always("GET", "/areas", ScriptedAnswer::with_data("[" + kAreaJson + "}]"));
    service_.answer_always("GET", std::string("/areas/") + kA, ScriptedAnswer::with_data(kAreaDetails));
    MapWorker worker(1);
    const auto next = make(worker, MapperOptions{.saved_writes = saved_});
    std::vector<std::string> shown;
    for (const auto& notice : next->take_start_notices()) shown.push_back(notice.text);
    EXPECT_THAT(shown, ElementsAre(::testing::StartsWith("Sending ")));
    // The load takes its turn behind the replayed writes, so no wait for the worker is needed
    // before looking at the requests.
    ASSERT_TRUE(load(*next).has_value());

    // The write the drain left in flight may reach the service twice; every write gets there, in order,
    // and all before the load.
    std::vector<std::string> requests = short_requests(service_);
    // Merges neighbouring repeats only: "PUT 3", "PUT 3", "PUT 4" becomes "PUT 3", "PUT 4", while
    // a write repeated out of its turn would remain and fail the comparison.
    requests.erase(std::unique(requests.begin(), requests.end()), requests.end());
    EXPECT_THAT(requests, ElementsAre("PUT 1", "PUT 2", "PUT 3", "PUT 4", "PUT 5", "PUT 6", "PUT 7", "PUT 8",
                                      "GET /areas", std::string("GET /areas/") + kA));
    EXPECT_EQ(next->unsent_count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(saved_));
}

// Writes the saved file directly instead of through a first mapper, which fixes exactly what is
// replayed: a delete that gets a 404, then an upsert that must still go out.
TEST_F(MapperSyncTest, AReplayedWriteTheServiceNowRefusesIsDroppedAndLogged) {
    std::filesystem::create_directories(saved_.parent_path());
    std::deque<SyncOperation> operations;
    operations.emplace_back(sync_operation::DeleteRoom{{kAreaId, RoomNumber{4}}});
    operations.emplace_back(
        sync_operation::UpsertRoom{{kAreaId, RoomNumber{5}}, RoomUpdates{.title = "Loft"}});
    ASSERT_TRUE(save_writes(saved_, operations).has_value());
    service_.answer("DELETE", std::string("/areas/") + kA + "/rooms/4",
                    ScriptedAnswer::with_body(404, "gone"));
    service_.answer("PUT", room_path(5), stored_room(5));

    base::log::LogCapture log(base::log::Level::Warn);
    MapWorker worker(1);
    // Making the mapper is enough to start the replay; neither a load nor a new write is needed.
    const auto mapper = make(worker, MapperOptions{.saved_writes = saved_});
    ASSERT_TRUE(worker.wait_idle(10s));
    EXPECT_THAT(short_requests(service_), ElementsAre("DELETE rooms/4", "PUT 5"));
    // The update sets the title alone, and the fields it leaves out come back from the file unset
    // and are sent as null.
    EXPECT_EQ(service_.requests()[1].body,
              R"({"title":"Loft","description":null,"level":null,"x":null,"y":null,"color":null})");
    EXPECT_EQ(mapper->stats().failed.load(), 1u);
    EXPECT_TRUE(log.contains("Failed to handle sync operation: Network error: HTTP 404"));
    // The file goes away even though one of its writes was refused; a dropped write is not kept
    // for another start.
    EXPECT_FALSE(std::filesystem::exists(saved_));
}

// Whatever is wrong with the file, the mapper still starts, warns once with the reason, and moves
// the file to a name ending in ".unreadable" with its text unchanged.
TEST_F(MapperSyncTest, ASavedFileThatCannotBeReadIsKeptAsideAndReported) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"not JSON", "{\"unsent_map_writes\": [", "could not be read"},
        {"no list", "{}", "missing field `unsent_map_writes`"},
        {"unknown kind", R"({"unsent_map_writes": [{"kind": "Teleport"}]})",
         "unknown kind of map write `Teleport`"},
        {"bad id", R"({"unsent_map_writes": [{"kind": "DeleteArea", "area_id": "x"}]})",
         "UUID parsing failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears away the ".unreadable" file of the case before, which could otherwise pass
        // for this one's.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(saved_.parent_path());
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the mapper reads it.
        std::ofstream(saved_) << c.text;
        MapWorker worker(1);
        const auto mapper = make(worker, MapperOptions{.saved_writes = saved_});
        const auto notices = mapper->take_start_notices();
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(notices[0].warning);
        EXPECT_THAT(notices[0].text, HasSubstr(c.reason));
        EXPECT_THAT(notices[0].text, HasSubstr("the file is kept as "));
        EXPECT_FALSE(std::filesystem::exists(saved_));
        std::ifstream kept(saved_.string() + ".unreadable");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), c.text);
    }
    EXPECT_TRUE(service_.requests().empty());
}

// Loads three times with one mapper: cut off by the deadline, complete but for one area, and
// whole. load_problem() follows each outcome and is cleared only by the last.
TEST_F(MapperSyncTest, ALoadGivesUpAtItsDeadlineAndSaysTheMapIsNotFullyLoadedUntilALoadGetsItAll) {
    // Two bytes a second: far above the low-speed abort, far below a load's worth in its time.
    ScriptedAnswer trickle = ScriptedAnswer::with_data("[" + kAreaJson + "}]");
    trickle.byte_interval = 500ms;
    service_.answer("GET", "/areas", trickle);
    MapWorker worker(1);
    // Within the request's own limit of a second.
    const auto mapper = make(worker, MapperOptions{.load_limit = 800ms});
    const auto slow = load(*mapper);
    ASSERT_FALSE(slow.has_value());
    // The limit of 800 ms is given in seconds.
    EXPECT_EQ(slow.error().message(), "Network error: the map did not load within 0.8 s");
    EXPECT_EQ(mapper->load_problem(), "Network error: the map did not load within 0.8 s");
    EXPECT_TRUE(mapper->atlas()->areas().empty());

    // An area that cannot be fetched leaves the map loaded but not whole.
    service_.answer("GET", "/areas", ScriptedAnswer::with_data("[" + kAreaJson + "}]"));
    service_.answer("GET", std::string("/areas/") + kA, ScriptedAnswer::with_body(500, "broken"));
    // One area failing does not fail the load. The problem is reported through load_problem(),
    // which names the area and carries the service's status and body.
    ASSERT_TRUE(load(*mapper).has_value());
    EXPECT_EQ(mapper->load_problem(), std::string("area Town (") + kA + "): Network error: HTTP 500 " +
                                          "Internal Server Error: broken");

    service_.answer("GET", "/areas", ScriptedAnswer::with_data("[" + kAreaJson + "}]"));
    service_.answer("GET", std::string("/areas/") + kA, ScriptedAnswer::with_data(kAreaDetails));
    ASSERT_TRUE(load(*mapper).has_value());
    EXPECT_EQ(mapper->load_problem(), std::nullopt);
    EXPECT_NE(mapper->atlas()->area(kAreaId), nullptr);
}

// The write is refused with 503 for ever and keeps its place in the queue, so the load never gets
// its turn. Its deadline has to run while it waits, not from its first request.
TEST_F(MapperSyncTest, ALoadWaitingBehindAFailingWriteGivesUpAtItsDeadlineToo) {
    service_.answer_always("PUT", room_path(1), ScriptedAnswer::with_body(503, "down"));
    MapWorker worker(1);
    const auto mapper = make(worker, MapperOptions{.load_limit = 300ms});
    mapper->upsert_room({kAreaId, RoomNumber{1}}, RoomUpdates{.title = "Hall"});
    const auto loaded = load(*mapper);
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().message(), "Network error: the map did not load within 0.3 s");
    EXPECT_TRUE(mapper->load_problem().has_value());
    // Two operations are left: the write still being tried and the load behind it, which stays
    // queued after its caller has given up. unsent_count() counts just the write.
    EXPECT_EQ(worker.drain(0ms), 2u);
    EXPECT_EQ(mapper->unsent_count(), 1u);
}

}  // namespace
}  // namespace quorle::map
