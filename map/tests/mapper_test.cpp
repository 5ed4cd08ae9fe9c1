/*
 * Checks that a mapper changes its atlas in memory at once and hands each change to a worker,
 * which passes it to the backend later and in order. The fixture's mapper starts with one area,
 * Town, at revision 10 with two rooms. Changes return without waiting, so tests call wait_idle()
 * before they compare the backend's calls. Creates and loads are coroutines run on the fixture's
 * io_context, and they take their turn in the same queue. Closing the backend's gate holds a call
 * halfway, so that a test can look at what must not have happened yet.
 */
#include "map/src/mapper/mapper.hpp"

#include <gtest/gtest.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <stdexcept>
#include <thread>

#include "base/log.hpp"
#include "map/tests/support/map_fixtures.hpp"
#include "map/tests/support/test_backend.hpp"

namespace quorle::map {
namespace {

using namespace quorle::map::testing;
using namespace std::chrono_literals;
using D = ExitDirection;

const AreaId kArea = area_id(1);

class MapperTest : public ::testing::Test {
  protected:
    MapperTest() {
        // The atlas is put in place directly and not through changes, so the backend's calls and
        // the mapper's counts start at zero.
        mapper = Mapper::create(backend, worker);
        const AreaWithDetails town = area(
            kArea, {room(1, "Hall", "", 0, {exit(1, D::East, kArea, 2, D::West)}), room(2, "Yard", "", 0)},
            "Town", 10);
        mapper->store_atlas(std::make_shared<const AtlasCache>(
            AtlasCache::build({{kArea, std::make_shared<const AreaCache>(AreaCache::from_details(town))}})));
    }

    // Runs the coroutine on this thread's io_context until it is done.
    template <class T>
    T run(asio::awaitable<T> task) {
        // Kept in an optional because the value arrives only when the coroutine ends, and T then
        // needs no default constructor.
        std::optional<T> result;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { result.emplace(co_await std::move(task)); }, asio::detached);
        io.run();
        // Once run() has run out of work the context stays stopped, and without a restart the next
        // run() would return at once with the task undone.
        io.restart();
        return std::move(*result);
    }

    // Starts a direct create while a room write queued before it is held by the service, checks that the
    // create has not reached the service, then lets both through and gives the create's result.
    template <class Create>
    auto create_behind_a_held_write(Create create) {
        // Closed before the write is queued; otherwise the worker could get the write through
        // before the gate shuts.
        backend->close_gate();
        mapper->upsert_room({kArea, RoomNumber{3}}, RoomUpdates{.title = "Cellar"});
        // The value type is what the create's awaitable yields, itself a result. Callers thus get
        // two layers: the outer says whether the create ended, the inner whether it succeeded.
        std::optional<typename decltype(create())::value_type> created;
        asio::co_spawn(
            io, [&]() -> asio::awaitable<void> { created = co_await create(); }, asio::detached);
        // Gives the create time to reach the backend if it did not wait its turn. The held write
        // keeps it from ending, so the run stops at the time limit.
        io.run_for(100ms);
        EXPECT_FALSE(created.has_value());
        // The one call is the held write: the backend records a call when it begins, before the
        // gate lets it go on.
        EXPECT_EQ(backend->calls().size(), 1u);

        backend->open_gate();
        io.restart();
        io.run();
        return created;
    }

    // A failed ASSERT leaves only this helper, so after a timeout the test is marked as failed but
    // its body still goes on.
    void wait_idle() { ASSERT_TRUE(worker.wait_idle(5s)); }
    // Gives the area as it is now. Changes replace the area instead of altering it, so a pointer
    // taken earlier does not show later ones.
    AreaPtr town() const { return mapper->atlas()->area(kArea); }
    std::string key(std::int32_t room_number) const { return fmt::format("{} {}", kArea, room_number); }

    std::shared_ptr<TestBackend> backend = std::make_shared<TestBackend>();
    // Declared before the mapper, which is created with it, and so destroyed after it.
    MapWorker worker;
    std::shared_ptr<Mapper> mapper;
    asio::io_context io;
};

TEST_F(MapperTest, ChangesAreMadeInMemoryAtOnceAndWrittenBehindInOrder) {
    // Kept to show below that changes build a new atlas and leave a snapshot already handed out as
    // it was.
    const auto before = mapper->atlas();
    mapper->upsert_room({kArea, RoomNumber{3}}, RoomUpdates{.title = "Cellar", .level = -1});
    mapper->set_room_property({kArea, RoomNumber{3}}, "note", "damp");
    mapper->rename_area(kArea, "Old Town");
    mapper->upsert_exit({kArea, RoomNumber{1}}, exit_id(1), ExitUpdates{.is_hidden = true});
    // Deletes the exit just updated. Both writes are still sent; the queue does not merge or drop
    // what a later change makes needless.
    mapper->delete_exit({kArea, RoomNumber{1}}, exit_id(1));
    mapper->delete_room({kArea, RoomNumber{2}});

    const AreaPtr changed = town();
    EXPECT_EQ(changed->name, "Old Town");
    // Six changes, each raising the revision by one: 10 + 6 = 16.
    EXPECT_EQ(changed->rev, 16);
    EXPECT_EQ(changed->room(RoomNumber{3})->title, "Cellar");
    EXPECT_EQ(changed->room(RoomNumber{3})->property("note"), "damp");
    EXPECT_TRUE(changed->room(RoomNumber{1})->exits.empty());
    EXPECT_EQ(changed->room(RoomNumber{2}), nullptr);
    // A snapshot taken before still shows the map as it was.
    EXPECT_EQ(before->area(kArea)->name, "Town");
    EXPECT_EQ(before->room({kArea, RoomNumber{2}})->title, "Yard");
    EXPECT_EQ(before->room({kArea, RoomNumber{3}}), nullptr);

    wait_idle();
    // The calls come in the order the changes were made. Fields an update does not set are written
    // as null, and a rename travels as an area update.
    EXPECT_EQ(backend->calls(),
              (std::vector<std::string>{
                  "upsert_room " + key(3) +
                      R"( {"title":"Cellar","description":null,"level":-1,"x":null,"y":null,"color":null})",
                  "set_room_property " + key(3) + " note=damp",
                  fmt::format(R"(update_area {} {{"name":"Old Town","atlas_id":null}})", kArea),
                  fmt::format(
                      R"(update_exit {} {} {{"from_direction":null,"to_area_id":null,"to_room_number":null,)"
                      R"("to_direction":null,"path":null,"is_hidden":true,"is_closed":null,"is_locked":null,)"
                      R"("weight":null,"command":null}})",
                      kArea, exit_id(1)),
                  fmt::format("delete_exit {} {}", kArea, exit_id(1)),
                  "delete_room " + key(2),
              }));
    EXPECT_EQ(mapper->stats().sent.load(), 6u);
    EXPECT_EQ(mapper->stats().succeeded.load(), 6u);
    EXPECT_EQ(mapper->stats().failed.load(), 0u);
}

// The changes name an area, room or exit the atlas does not have. Each is skipped in memory
// without an error but still sent, so the service has the last word on it.
TEST_F(MapperTest, ChangesThatCannotBeAppliedLeaveTheAtlasAndAreStillQueued) {
    struct Case {
        const char* name;
        std::function<void(Mapper&)> change;
        std::string queued;
    };
    const Case cases[] = {
        {"unknown area renamed", [](Mapper& m) { m.rename_area(area_id(9), "Nowhere"); },
         fmt::format(R"(update_area {} {{"name":"Nowhere","atlas_id":null}})", area_id(9))},
        {"property of a missing room",
         [](Mapper& m) {
             m.set_room_property({kArea, RoomNumber{7}}, "a", "b");
         },
         "set_room_property " + key(7) + " a=b"},
        {"update of an exit the room lacks",
         [](Mapper& m) {
             m.upsert_exit({kArea, RoomNumber{1}}, exit_id(5), ExitUpdates{.is_locked = false});
         },
         fmt::format(R"(update_exit {} {} {{"from_direction":null,"to_area_id":null,"to_room_number":null,)"
                     R"("to_direction":null,"path":null,"is_hidden":null,"is_closed":null,"is_locked":false,)"
                     R"("weight":null,"command":null}})",
                     kArea, exit_id(5))},
        {"update of an exit of a missing room",
         [](Mapper& m) {
             m.upsert_exit({kArea, RoomNumber{7}}, exit_id(1), ExitUpdates{});
         },
         fmt::format(R"(update_exit {} {} {{"from_direction":null,"to_area_id":null,"to_room_number":null,)"
                     R"("to_direction":null,"path":null,"is_hidden":null,"is_closed":null,"is_locked":null,)"
                     R"("weight":null,"command":null}})",
                     kArea, exit_id(1))},
        {"exit of a missing room deleted",
         [](Mapper& m) {
             m.delete_exit({kArea, RoomNumber{7}}, exit_id(1));
         },
         fmt::format("delete_exit {} {}", kArea, exit_id(1))},
        {"room of an unknown area",
         [](Mapper& m) {
             m.upsert_room({area_id(9), RoomNumber{1}}, {});
         },
         fmt::format(R"(upsert_room {} 1 {{"title":null,"description":null,"level":null,"x":null,"y":null,)"
                     R"("color":null}})",
                     area_id(9))},
    };
    // The backend's list of calls grows over the cases, so after the n-th case it holds n calls
    // and the newest belongs to that case.
    std::size_t performed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = mapper->atlas();
        c.change(*mapper);
        // Compares the snapshot itself, not its contents: a change without effect must not even
        // put an equal copy in place.
        EXPECT_EQ(mapper->atlas(), before);
        // Waiting within the loop makes the last call on record the one this case queued.
        wait_idle();
        ++performed;
        ASSERT_EQ(backend->calls().size(), performed);
        EXPECT_EQ(backend->calls().back(), c.queued);
    }
    EXPECT_EQ(mapper->stats().sent.load(), performed);
    EXPECT_EQ(mapper->stats().succeeded.load(), performed);
}

// An exit update treats a missing target differently from other missing fields: from_direction
// keeps its value, while the target's area, room and direction are cleared when the update does
// not carry them.
TEST_F(MapperTest, ExitUpdateClearsTheTargetItDoesNotCarry) {
    mapper->upsert_exit({kArea, RoomNumber{1}}, exit_id(1), ExitUpdates{.is_hidden = true});
    // The reference points into the area that the mapper's atlas holds, so it is good only until
    // the next change replaces that area.
    const Exit& changed = town()->room(RoomNumber{1})->exits.at(0);
    EXPECT_TRUE(changed.is_hidden);
    EXPECT_EQ(changed.from_direction, D::East);
    EXPECT_EQ(changed.to_area_id, std::nullopt);
    EXPECT_EQ(changed.to_room_number, std::nullopt);
    EXPECT_EQ(changed.to_direction, std::nullopt);
    // The pair it drew is gone with the target: the exit is now a stub.
    ASSERT_EQ(town()->exit_relations.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<ExitRelation::NoTarget>(town()->exit_relations[0].kind));
}

TEST_F(MapperTest, TheServicesAnswerToAnUpsertIsNotApplied) {
    mapper->upsert_room({kArea, RoomNumber{5}}, RoomUpdates{.title = "Attic"});
    wait_idle();
    // Read after the write has been answered, so the title shown is the one set locally and
    // outlasts the service's reply.
    EXPECT_EQ(town()->room(RoomNumber{5})->title, "Attic");
    EXPECT_EQ(mapper->stats().succeeded.load(), 1u);
}

// A refused delete and a refused update both stay in memory. The atlas and the service then differ
// until a load replaces the atlas.
TEST_F(MapperTest, FailedWritesAreCountedAndLoggedAndNotRolledBack) {
    base::log::LogCapture log(base::log::Level::Warn);
    backend->fail("delete_room", map_error::NetworkError{"HTTP 404 Not Found: no such room"});
    backend->fail("upsert_room", map_error::SerializationError{"missing field `created_at`"});
    mapper->delete_room({kArea, RoomNumber{2}});
    mapper->upsert_room({kArea, RoomNumber{1}}, RoomUpdates{.color = "blue"});
    wait_idle();
    EXPECT_EQ(town()->room(RoomNumber{2}), nullptr);
    EXPECT_EQ(town()->room(RoomNumber{1})->color, "blue");
    // Counts writes handed over whatever becomes of them, so here it equals failed plus succeeded:
    // 2 = 2 + 0.
    EXPECT_EQ(mapper->stats().sent.load(), 2u);
    EXPECT_EQ(mapper->stats().failed.load(), 2u);
    EXPECT_EQ(mapper->stats().succeeded.load(), 0u);
    EXPECT_TRUE(log.contains(
        "[WARN] Failed to handle sync operation: Network error: HTTP 404 Not Found: no such room"));
    EXPECT_TRUE(log.contains(
        "[WARN] Failed to handle sync operation: Serialization error: missing field `created_at`"));
}

// Each change reads the current atlas and puts a new one in place. If two writers could start from
// the same atlas, one change would vanish and the revision or the number of rooms would come out
// too low.
TEST_F(MapperTest, ConcurrentWritersLoseNoChange) {
    constexpr int kWriters = 8;
    constexpr int kRoomsEach = 40;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        // The writer's number is copied because the loop changes w while the threads run; the rest
        // is shared by reference.
        writers.emplace_back([&, w] {
            for (int i = 0; i < kRoomsEach; ++i) {
                // Gives each writer its own range of 40 numbers, 100 to 139 for the first and 380
                // to 419 for the last, so no two writers touch the same room.
                mapper->upsert_room({kArea, RoomNumber{100 + w * kRoomsEach + i}},
                                    RoomUpdates{.title = "New"});
            }
        });
    }
    for (auto& writer : writers) writer.join();
    const AreaPtr changed = town();
    // 8 writers with 40 rooms each make 320 changes: the revision goes from 10 to 330 and the
    // rooms from 2 to 322.
    EXPECT_EQ(changed->rev, 10 + kWriters * kRoomsEach);
    EXPECT_EQ(changed->rooms.size(), 2u + kWriters * kRoomsEach);
    // The lookup by title has to keep up as well; it is checked apart from the rooms themselves.
    EXPECT_EQ(mapper->atlas()->rooms_by_title_and_description("New", "").size(),
              static_cast<std::size_t>(kWriters * kRoomsEach));
    wait_idle();
    EXPECT_EQ(mapper->stats().succeeded.load(), static_cast<std::uint64_t>(kWriters * kRoomsEach));
}

// Two mappers share one worker and queue by turns. Within each mapper the calls must not overlap;
// whether the two mappers overlap each other is left open.
TEST_F(MapperTest, OneMappersOperationsReachTheBackendOneAtATime) {
    auto second_backend = std::make_shared<TestBackend>();
    auto second = Mapper::create(second_backend, worker);
    for (int i = 0; i < 50; ++i) {
        // Nearly all these rooms do not exist, which does not matter, since a delete is sent
        // whether or not the atlas has the room.
        mapper->delete_room({kArea, RoomNumber{i}});
        second->delete_room({kArea, RoomNumber{i}});
    }
    wait_idle();
    EXPECT_EQ(backend->calls().size(), 50u);
    EXPECT_EQ(backend->calls()[49], "delete_room " + key(49));
    EXPECT_EQ(backend->most_at_once(), 1u);
    EXPECT_EQ(second_backend->most_at_once(), 1u);
}

// The first delete is held at the gate and two wait behind it when the mapper is destroyed. What
// the queued work needs must therefore be kept alive by the queue and not by the Mapper object.
TEST_F(MapperTest, QueuedOperationsOutliveTheMapper) {
    backend->close_gate();
    for (int i = 1; i <= 3; ++i) mapper->delete_room({kArea, RoomNumber{i}});
    mapper.reset();
    backend->open_gate();
    wait_idle();
    EXPECT_EQ(backend->calls(), (std::vector<std::string>{"delete_room " + key(1), "delete_room " + key(2),
                                                          "delete_room " + key(3)}));
}

TEST_F(MapperTest, QueuingAfterTheWorkerStoppedFailsAndKeepsTheChangeInMemory) {
    base::log::LogCapture log(base::log::Level::Warn);
    // Nothing is queued, so the drain returns 0 at once. It also ends the worker for good:
    // whatever is queued afterwards is turned away.
    EXPECT_EQ(worker.drain(1s), 0u);
    mapper->upsert_room({kArea, RoomNumber{1}}, RoomUpdates{.title = "Late"});
    EXPECT_EQ(town()->room(RoomNumber{1})->title, "Late");
    // Counted as sent although the queue refused it, and then as failed, so the counts still add
    // up.
    EXPECT_EQ(mapper->stats().sent.load(), 1u);
    EXPECT_EQ(mapper->stats().failed.load(), 1u);
    EXPECT_TRUE(log.contains("[WARN] Failed to send sync operation: channel closed"));

    // A direct operation completes with an error instead of waiting for a worker that is gone.
    const auto created = run(mapper->create_area(NewArea{.name = "Late"}));
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().message(), "Internal error: channel closed");
    EXPECT_TRUE(backend->calls().empty());
}

TEST_F(MapperTest, DrainPerformsEverythingQueuedBeforeTheProgramEnds) {
    base::log::LogCapture log(base::log::Level::Info);
    backend->close_gate();
    for (int i = 1; i <= 3; ++i) mapper->delete_room({kArea, RoomNumber{i}});
    // drain() blocks the test's own thread, so the gate has to be opened from another one, after a
    // pause that lets the drain begin with the first call still held.
    std::thread opener([&] {
        std::this_thread::sleep_for(100ms);
        backend->open_gate();
    });
    // An EXPECT and not an ASSERT, because leaving the test before the join would destroy a
    // running thread object and end the program.
    EXPECT_EQ(worker.drain(10s), 0u);
    opener.join();
    EXPECT_EQ(backend->calls().size(), 3u);
    EXPECT_EQ(mapper->stats().succeeded.load(), 3u);
    EXPECT_TRUE(log.contains("[INFO] Map worker stopped with every queued operation performed"));
}

TEST_F(MapperTest, DrainGivesUpAtItsDeadlineAndCountsWhatWasLeft) {
    base::log::LogCapture log(base::log::Level::Info);
    backend->close_gate();
    for (int i = 1; i <= 3; ++i) mapper->delete_room({kArea, RoomNumber{i}});
    // Makes sure the first delete has entered the backend before the drain starts; it is the
    // single call expected at the end.
    ASSERT_TRUE(backend->wait_for_calls(1));
    const auto start = std::chrono::steady_clock::now();
    // The first call hangs at the gate; it and the two behind it are left undone.
    EXPECT_EQ(worker.drain(200ms), 3u);
    // Far above the 200 ms given, to allow for a slow machine, yet enough to catch a drain that
    // waits for the hanging call.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_TRUE(log.contains("[WARN] Map worker stopped with 3 queued operations left undone"));
    backend->open_gate();
    // The hanging call ends on its own thread, which the worker let go; the two behind it never run.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(backend->calls().size(), 1u);
}

// The exit starts in room 3, which so far exists only in memory and in the held write. Sent ahead
// of that write, the create would name a room the service does not know.
TEST_F(MapperTest, CreatingAnExitWaitsForTheRoomQueuedBeforeIt) {
    const auto created = create_behind_a_held_write([&] {
        return mapper->create_exit(
            {kArea, RoomNumber{3}},
            NewExit{.from_direction = D::Up, .to_area_id = kArea, .to_room_number = RoomNumber{1}});
    });
    ASSERT_TRUE(created.has_value() && created->has_value());
    // Call 0 is the room's upsert, so the create went out second.
    EXPECT_EQ(backend->calls().at(1), "create_exit " + key(3) + " Up");
    const auto& exits = town()->room(RoomNumber{3})->exits;
    ASSERT_EQ(exits.size(), 1u);
    // The atlas receives the exit as the service returned it, with the id the service chose.
    EXPECT_EQ(exits[0], **created);
    EXPECT_EQ(exits[0].id, ExitId(backend->next_id));
}

// The area has nothing to do with the held room. It waits all the same, because direct operations
// and writes share the mapper's one queue.
TEST_F(MapperTest, CreatingAnAreaWaitsForTheWriteQueuedBeforeIt) {
    const auto created =
        create_behind_a_held_write([&] { return mapper->create_area(NewArea{.name = "Forest"}); });
    ASSERT_TRUE(created.has_value() && created->has_value());
    ASSERT_EQ(backend->calls().size(), 2u);
    EXPECT_EQ(backend->calls().at(1), "create_area Forest");
    EXPECT_NE(mapper->atlas()->area((*created)->id), nullptr);
}

// The load must not list the areas while a write made before it is on its way, or it would bring
// back a map without that write.
TEST_F(MapperTest, LoadingAllAreasWaitsForTheQueueAndReplacesTheAtlas) {
    backend->add_area(area(area_id(2), {room(1, "Dock")}, "Harbour"));
    backend->add_unfetchable_area(Area{.id = area_id(3), .name = "Lost"});
    backend->add_area(area(area_id(4), {room(1, "Keep")}, "Castle"));
    backend->close_gate();
    mapper->upsert_room({kArea, RoomNumber{3}}, RoomUpdates{.title = "Cellar"});
    std::optional<MapResult<std::vector<AreaLoadFailure>>> loaded;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { loaded = co_await mapper->load_all_areas(); }, asio::detached);
    io.run_for(100ms);
    EXPECT_FALSE(loaded.has_value());
    // Only the held upsert has reached the backend; the listing has not begun.
    EXPECT_EQ(backend->calls().size(), 1u);

    backend->open_gate();
    io.restart();
    io.run();
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());
    // After the write comes one listing and then a fetch for each listed area, in the listing's
    // order. The failure of area 3 does not stop the fetch of area 4.
    EXPECT_EQ(backend->calls(),
              (std::vector<std::string>{
                  "upsert_room " + key(3) +
                      R"( {"title":"Cellar","description":null,"level":null,"x":null,"y":null,"color":null})",
                  "list_areas", "get_area " + area_id(2).to_string(), "get_area " + area_id(3).to_string(),
                  "get_area " + area_id(4).to_string()}));
    // The area that could not be fetched is left out and given back with its error, and the areas the service
    // does not list are gone.
    ASSERT_EQ((*loaded)->size(), 1u);
    EXPECT_EQ((*loaded)->front().area_id, area_id(3));
    EXPECT_EQ((*loaded)->front().error.message(), "Network error: HTTP 404");
    // Town, present before the load and even changed just ahead of it, is gone because the listing
    // does not name it.
    EXPECT_EQ(mapper->atlas()->area_ids(), (std::vector<AreaId>{area_id(2), area_id(4)}));
    EXPECT_EQ(mapper->atlas()->room({area_id(4), RoomNumber{1}})->title, "Keep");
}

// Without a listing there is nothing to replace the atlas with, so the load returns the error and
// the same snapshot stays in place.
TEST_F(MapperTest, AFailedListingLeavesTheAtlasAsItWas) {
    backend->fail("list_areas", map_error::NetworkError{"connection refused"});
    const auto before = mapper->atlas();
    const auto failed = run(mapper->load_all_areas());
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().debug_string(), R"(NetworkError("connection refused"))");
    EXPECT_EQ(mapper->atlas(), before);
}

// A create is not shown in memory ahead of time, unlike the write-behind changes: the area needs
// the id the service gives it, so a refused create leaves nothing to undo.
TEST_F(MapperTest, CreatingAnAreaPutsTheServicesRecordIntoTheAtlas) {
    const auto created = run(mapper->create_area(NewArea{.name = "Forest"}));
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->id, AreaId(backend->next_id));
    const AreaPtr forest = mapper->atlas()->area(created->id);
    ASSERT_NE(forest, nullptr);
    EXPECT_EQ(forest->name, "Forest");
    EXPECT_TRUE(forest->rooms.empty());
    // Town and the new Forest.
    EXPECT_EQ(mapper->atlas()->areas().size(), 2u);

    backend->fail("create_area", map_error::NetworkError{"HTTP 403"});
    const auto before = mapper->atlas();
    const auto refused = run(mapper->create_area(NewArea{.name = "Swamp"}));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "Network error: HTTP 403");
    EXPECT_EQ(mapper->atlas(), before);
}

// A backend whose calls throw instead of returning an error.
class ThrowingBackend : public TestBackend {
  public:
    MapResult<Area> create_area(NewArea) override { throw std::runtime_error("create threw"); }
    MapResult<std::vector<Area>> list_areas() override { throw std::runtime_error("list threw"); }
    // Throws an int on purpose. It does not derive from std::exception and has no text, so it can
    // be caught only by a handler for everything, which reports "unknown exception".
    MapResult<Exit> create_exit(const RoomKey&, NewExit) override { throw 7; }
    MapResult<void> delete_room(const RoomKey&) override { throw std::runtime_error("delete threw"); }
};

// An exception in the backend has to become an InternalError for whoever awaits the operation and
// must not end the worker. The four operations run one after another on the same worker, so each
// also shows that it survived the one before.
TEST_F(MapperTest, ABackendThatThrowsCompletesItsCallerAndCountsTheFailedWrite) {
    base::log::LogCapture log(base::log::Level::Warn);
    // A mapper of its own on the fixture's worker, with no atlas stored in it.
    const auto throwing = Mapper::create(std::make_shared<ThrowingBackend>(), worker);
    const auto created = run(throwing->create_area(NewArea{.name = "Forest"}));
    ASSERT_FALSE(created.has_value());
    EXPECT_EQ(created.error().debug_string(), R"(InternalError("create threw"))");
    const auto loaded = run(throwing->load_all_areas());
    ASSERT_FALSE(loaded.has_value());
    EXPECT_EQ(loaded.error().debug_string(), R"(InternalError("list threw"))");
    const auto exit = run(throwing->create_exit({kArea, RoomNumber{1}}, NewExit{}));
    ASSERT_FALSE(exit.has_value());
    EXPECT_EQ(exit.error().debug_string(), R"(InternalError("unknown exception"))");

    // Nobody awaits this write, so its exception shows up only in the failed count and the log.
    throwing->delete_room({kArea, RoomNumber{2}});
    wait_idle();
    EXPECT_EQ(throwing->stats().failed.load(), 1u);
    EXPECT_TRUE(log.contains("[WARN] Failed to handle sync operation: Internal error: delete threw"));
}

TEST_F(MapperTest, DirectOperationsResumeOnTheCallersThreadAndDoNothingUntilAwaited) {
    { auto never_awaited = mapper->create_area(NewArea{.name = "Ghost"}); }
    std::thread::id resumed_on;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            co_await mapper->create_exit({kArea, RoomNumber{2}}, NewExit{.from_direction = D::West});
            resumed_on = std::this_thread::get_id();
        },
        asio::detached);
    io.run();
    // The backend's work is done on the worker, but the coroutine goes on within io.run(), which
    // is on the test's thread. Code after a co_await can thus use the caller's own data without a
    // lock.
    EXPECT_EQ(resumed_on, std::this_thread::get_id());
    // Area "Ghost" is missing from the calls: the body of an awaitable starts when it is awaited,
    // so one that is thrown away never queues anything.
    EXPECT_EQ(backend->calls(), (std::vector<std::string>{"create_exit " + key(2) + " West"}));
}

}  // namespace
}  // namespace quorle::map
