// The map window's drawing on a 1920x1080 canvas over a 5,000-room area: a full redraw of the static layer at
// zoom 40 and zoomed out to the whole area (zoom 2), and the repaint after a mouse move (hit test, the cached
// layer and the player marker).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "map/src/mapper/atlas_cache/atlas_cache.hpp"
#include "ui/src/helpers/fonts.hpp"
#include "ui/src/windows/map_editor_window/map_geometry.hpp"
#include "ui/src/windows/map_editor_window/map_layer.hpp"

namespace {

using namespace quorle;
using map::ExitDirection;

constexpr int kColumns = 100;
constexpr int kRows = 50;

map::AreaId id_of(std::uint64_t n) { return map::AreaId(map::Uuid::from_u64_pair(0xA000, n)); }

map::Exit exit_to(std::uint64_t id, ExitDirection from, map::AreaId area, std::optional<int> room,
                  std::optional<ExitDirection> to) {
    map::Exit e;
    e.id = map::ExitId(map::Uuid::from_u64_pair(0xE000, id));
    e.from_direction = from;
    e.to_area_id = area;
    if (room) e.to_room_number = map::RoomNumber{*room};
    e.to_direction = to;
    return e;
}

// A grid of rooms one unit apart, joined east and south both ways; every seventh room has a one-way exit to
// its south-east neighbour, and the rooms of the top row lead north into another area.
std::shared_ptr<const map::AtlasCache> five_thousand_rooms() {
    const map::AreaId town = id_of(1);
    const map::AreaId forest = id_of(2);
    map::AreaWithDetails details;
    details.area.id = town;
    details.area.name = "Town";
    std::uint64_t exit_id = 1;
    const auto number = [](int c, int r) { return r * kColumns + c + 1; };
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kColumns; ++c) {
            map::RoomWithDetails room;
            room.room_number = map::RoomNumber{number(c, r)};
            room.title = "Room";
            room.x = static_cast<float>(c);
            room.y = static_cast<float>(r);
            if (c + 1 < kColumns)
                room.exits.push_back(
                    exit_to(exit_id++, ExitDirection::East, town, number(c + 1, r), ExitDirection::West));
            if (c > 0)
                room.exits.push_back(
                    exit_to(exit_id++, ExitDirection::West, town, number(c - 1, r), ExitDirection::East));
            if (r + 1 < kRows)
                room.exits.push_back(
                    exit_to(exit_id++, ExitDirection::South, town, number(c, r + 1), ExitDirection::North));
            if (r > 0)
                room.exits.push_back(
                    exit_to(exit_id++, ExitDirection::North, town, number(c, r - 1), ExitDirection::South));
            if ((c + r) % 7 == 0 && c + 1 < kColumns && r + 1 < kRows) {
                room.exits.push_back(
                    exit_to(exit_id++, ExitDirection::Southeast, town, number(c + 1, r + 1), std::nullopt));
            }
            if (r == 0)
                room.exits.push_back(
                    exit_to(exit_id++, ExitDirection::North, forest, std::nullopt, std::nullopt));
            details.rooms.push_back(std::move(room));
        }
    }
    map::AreaWithDetails forest_details;
    forest_details.area.id = forest;
    forest_details.area.name = "Forest";
    map::AreaMap areas;
    areas.emplace(town,
                  std::make_shared<const map::AreaCache>(map::AreaCache::from_details(std::move(details))));
    areas.emplace(forest, std::make_shared<const map::AreaCache>(
                              map::AreaCache::from_details(std::move(forest_details))));
    return std::make_shared<const map::AtlasCache>(map::AtlasCache::build(std::move(areas)));
}

const std::shared_ptr<const map::AtlasCache>& atlas() {
    static const auto kAtlas = five_thousand_rooms();
    return kAtlas;
}

// Centred on the top row, so that the labels into the forest are in view too.
ui::CanvasTransform view_at(float zoom) {
    return {zoom, {-kColumns / 2.0F, zoom >= 20.0F ? -8.0F : -kRows / 2.0F}, 1920.0F, 1080.0F};
}

void full_redraw(benchmark::State& state, float zoom) {
    ui::MapLayer layer(QColor(30, 30, 30));
    const ui::CanvasTransform t = view_at(zoom);
    for (auto _ : state) {
        layer.invalidate();
        benchmark::DoNotOptimize(layer.render(atlas(), id_of(1), 0, t).constBits());
    }
}

void BM_FullRedrawZoom40(benchmark::State& state) { full_redraw(state, 40.0F); }
void BM_FullRedrawWholeAreaZoom2(benchmark::State& state) { full_redraw(state, 2.0F); }
void BM_FullRedrawZoom200(benchmark::State& state) { full_redraw(state, 200.0F); }
// The most of everything at once: the grid's first zoom, with nearly the whole area in view.
void BM_FullRedrawZoom21(benchmark::State& state) { full_redraw(state, 21.0F); }

void BM_HoverRepaint(benchmark::State& state) {
    ui::MapLayer layer(QColor(30, 30, 30));
    const ui::CanvasTransform t = view_at(40.0F);
    QImage screen(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    const map::AreaPtr area = atlas()->area(id_of(1));
    (void)layer.render(atlas(), id_of(1), 0, t);
    float x = 300.0F;
    for (auto _ : state) {
        x = x > 1600.0F ? 300.0F : x + 7.0F;
        const map::RoomPtr hit = ui::hit_room(*area, t.to_map({x, 540.0F}), 0);
        benchmark::DoNotOptimize(hit);
        QPainter painter(&screen);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, layer.render(atlas(), id_of(1), 0, t));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        ui::paint_player(painter, t, {50.0F, 8.0F});
    }
}

BENCHMARK(BM_FullRedrawZoom40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawWholeAreaZoom2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawZoom200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRedrawZoom21)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoverRepaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (!ui::register_fonts()) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
