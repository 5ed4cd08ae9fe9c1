/*
 * Keeps the area map and the title index in step: every new atlas gets both, built from the same
 * areas, while the old atlas stays as it was.
 */
#include "map/src/mapper/atlas_cache/atlas_cache.hpp"

#include <string>
#include <utility>

namespace quorle::map {

AtlasCache AtlasCache::build(AreaMap areas) {
    // Must come before the areas are moved into the atlas, since the index is built by reading
    // them.
    RoomSearchIndex search = RoomSearchIndex::build(areas);
    return AtlasCache(std::move(areas), std::move(search));
}

AtlasCache AtlasCache::insert_area(const AreaId& id, AreaPtr area) const {
    return replace_area(id, std::move(area));
}

AtlasCache AtlasCache::replace_area(const AreaId& id, AreaPtr area) const {
    const auto old = areas_.find(id);
    const AreaCache* before = old == areas_.end() ? nullptr : old->second.get();
    // The index compares the old area with the new one, so this runs before `area` is moved away.
    // For an id not yet in the atlas `before` is null and all rooms count as added.
    RoomSearchIndex search = search_.with_area_changed(id, before, area.get());
    AreaMap areas = areas_;
    areas.insert_or_assign(id, std::move(area));
    return AtlasCache(std::move(areas), std::move(search));
}

std::vector<AreaId> AtlasCache::area_ids() const {
    std::vector<AreaId> ids;
    ids.reserve(areas_.size());
    for (const auto& [id, area] : areas_) ids.push_back(id);
    return ids;
}

AreaPtr AtlasCache::area(const AreaId& id) const {
    const auto it = areas_.find(id);
    return it == areas_.end() ? nullptr : it->second;
}

RoomPtr AtlasCache::room(const RoomKey& key) const {
    const auto it = areas_.find(key.area_id);
    return it == areas_.end() ? nullptr : it->second->room(key.room_number);
}

std::span<const RoomEntry> AtlasCache::rooms_by_title_and_description(std::string_view title,
                                                                      std::string_view description) const {
    std::string key;
    key.reserve(title.size() + 2 + description.size());
    key.append(title).append("\r\n").append(description);
    // The result points into the index, not into the local key.
    return search_.find(key);
}

}  // namespace quorle::map
