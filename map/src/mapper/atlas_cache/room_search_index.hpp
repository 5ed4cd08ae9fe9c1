#pragma once
// The atlas's index of rooms by search key, kept as a persistent structure: an atlas made from another by one
// area's change shares every part of the index that the change does not touch, so a change costs about the
// size of the changed area rather than of the whole map. Lookups give the same entries, in the same order, as
// an index rebuilt from all areas would.

#include <cstddef>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "map/src/mapper/area_cache/area_cache.hpp"

namespace quorle::map {

// Ordered by id, so that every atlas lists areas, and groups search results, in one well-defined order.
using AreaMap = std::map<AreaId, AreaPtr>;

// A room of the map as the search finds it; the room snapshot is shared with its area.
struct RoomEntry {
    AreaId area_id;
    RoomPtr room;

    friend bool operator==(const RoomEntry&, const RoomEntry&) = default;
};

class RoomSearchIndex {
  public:
    RoomSearchIndex();

    // Every room of every area: per key, grouped by area in the map's order, within an area in its rooms'
    // order.
    [[nodiscard]] static RoomSearchIndex build(const AreaMap& areas);

    // The index after the area `id` went from `before` to `after` (either may be null: added or removed).
    [[nodiscard]] RoomSearchIndex with_area_changed(const AreaId& id, const AreaCache* before,
                                                    const AreaCache* after) const;

    // The entries whose room's search key is exactly `key`; empty when there is none.
    [[nodiscard]] std::span<const RoomEntry> find(std::string_view key) const;

    static constexpr std::size_t kBits = 6;
    static constexpr std::size_t kWidth = std::size_t{1} << kBits;

    // The entries of one key; never empty, so the key is the first room's.
    struct Group {
        std::size_t hash = 0;
        std::vector<RoomEntry> entries;

        [[nodiscard]] std::string_view key() const { return entries.front().room->search_key.text(); }
    };
    using GroupPtr = std::shared_ptr<const Group>;
    struct Bucket {
        std::vector<GroupPtr> groups;
    };
    struct Node {
        std::array<std::shared_ptr<const Bucket>, kWidth> buckets;
    };
    struct Root {
        std::array<std::shared_ptr<const Node>, kWidth> nodes;
    };

  private:
    [[nodiscard]] std::span<const RoomEntry> find(std::string_view key, std::size_t hash) const;

    explicit RoomSearchIndex(std::shared_ptr<const Root> root) : root_(std::move(root)) {}

    std::shared_ptr<const Root> root_;
};

}  // namespace quorle::map
