#pragma once
// The immutable snapshot of a session's whole map: every area snapshot, found by id, rooms by their key, and
// rooms by title and description together. Successive atlases share their area and room snapshots.

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "map/src/mapper/area_cache/area_cache.hpp"
#include "map/src/mapper/atlas_cache/room_search_index.hpp"

namespace quorle::map {

class AtlasCache {
  public:
    // The empty atlas.
    AtlasCache() = default;

    [[nodiscard]] static AtlasCache build(AreaMap areas);

    // Both leave this atlas untouched and give the same result: the area set under the id, replacing any old
    // one.
    [[nodiscard]] AtlasCache insert_area(const AreaId& id, AreaPtr area) const;
    [[nodiscard]] AtlasCache replace_area(const AreaId& id, AreaPtr area) const;

    [[nodiscard]] const AreaMap& areas() const noexcept { return areas_; }
    [[nodiscard]] std::vector<AreaId> area_ids() const;
    [[nodiscard]] AreaPtr area(const AreaId& id) const;
    // Found through the area's own rooms by number, which hold the same snapshots a whole-map index would.
    [[nodiscard]] RoomPtr room(const RoomKey& key) const;
    // Exact, byte for byte: title, CR LF, description. A view into this atlas.
    [[nodiscard]] std::span<const RoomEntry> rooms_by_title_and_description(
        std::string_view title, std::string_view description) const;

  private:
    AtlasCache(AreaMap areas, RoomSearchIndex search)
        : areas_(std::move(areas)), search_(std::move(search)) {}

    AreaMap areas_;
    RoomSearchIndex search_;
};

}  // namespace quorle::map
