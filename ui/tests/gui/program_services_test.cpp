// The program's end as main runs it, against a map service slower than the exit drain: the writes the drain
// could not see through are saved in the server's maps folder and sent by the program's next run.

#include "ui/src/app/program_services.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "map/src/backends/cloud/cloud_backend.hpp"
#include "map/src/mapper/saved_writes.hpp"
#include "map/tests/support/map_service/local_map_service.hpp"

namespace quorle::ui {
namespace {

using namespace std::chrono_literals;
using map::testing::LocalMapService;
using map::testing::ScriptedAnswer;

// Runs the end of the program twice over the same saved-writes path, with a local service that
// holds back the answer to each room write. The first run queues ten writes and stops with some
// unfinished, which must leave a file that parses. The second run queues nothing itself, so
// whatever its mapper sends comes from that file. The file must be gone afterwards, and the
// service must have seen a request for each room.
constexpr const char* kA = "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3";
constexpr int kWrites = 10;

TEST(ProgramServices, WritesTheExitDrainLeftAreSavedAndTheNextRunSendsThem) {
    const auto folder = std::filesystem::temp_directory_path() / "quorle-program-services-test";
    std::filesystem::remove_all(folder);
    const auto saved = folder / "mud" / "maps" / map::kSavedWritesFileName;
    LocalMapService service;
    for (int n = 1; n <= kWrites; ++n) {
        ScriptedAnswer slow = ScriptedAnswer::stored_room(kA, n);
        // Answered one after another, ten writes take 2.5 s, well past the 700 ms the first run
        // allows but well inside the 10 s of the second.
        slow.delay = 250ms;
        service.answer_always("PUT", std::string("/areas/") + kA + "/" + std::to_string(n), slow);
    }
    const auto mapper_of = [&](ProgramServices& services) {
        return services.mappers.mapper_for(
            "mud", "key", [&] { return std::make_shared<map::CloudBackend>(service.base_url(), "key"); },
            map::MapperOptions{.saved_writes = saved});
    };
    const map::AreaId area(map::Uuid::parse(kA).value());
    {
        ProgramServices services;
        const auto mapper = mapper_of(services);
        for (int n = 1; n <= kWrites; ++n)
            mapper->upsert_room({area, map::RoomNumber{n}}, map::RoomUpdates{.title = "T"});
        EXPECT_GT(services.finish(700ms), 0u);
    }
    std::ifstream in(saved);
    std::stringstream text;
    text << in.rdbuf();
    const auto unsent = map::parse_saved_writes(text.str());
    ASSERT_TRUE(unsent.has_value()) << text.str();
    EXPECT_GT(unsent->size(), 0u);

    {
        ProgramServices services;
        const auto mapper = mapper_of(services);
        EXPECT_EQ(services.finish(10s), 0u);
        // The new mapper was given no writes of its own, so its successes must equal the entries
        // read from the file.
        EXPECT_EQ(mapper->stats().succeeded.load(), unsent->size());
    }
    // A set of paths counts a room once even if both runs requested it.
    std::set<std::string> arrived;
    for (const auto& request : service.requests()) arrived.insert(request.path);
    EXPECT_EQ(arrived.size(), static_cast<std::size_t>(kWrites));
    EXPECT_FALSE(std::filesystem::exists(saved));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace quorle::ui
