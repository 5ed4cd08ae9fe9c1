/*
 * Builds area snapshots from service records and derives changed copies from existing ones. Edits
 * to a room, its properties or its exits all end in replace_room, which swaps one room pointer and
 * shares the other rooms with the old snapshot. Exit relations hold the positions and pointers of
 * the rooms at both ends, so replace_room and delete_room rebuild them for the whole area. That
 * rebuild reads only the look-up by number, which must therefore be complete before it runs.
 */
#include "map/src/mapper/area_cache/area_cache.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace quorle::map {
namespace {

// A return exit X of E, found in E's target room: it leads back to E's room, and each exit enters through the
// direction the other leaves by. The test is symmetric, so of two such exits only the first one met is drawn.
bool is_return_exit(const Exit& x, const Exit& e, const AreaId& area_id, RoomNumber from_room) {
    // For example, E leaves room 1 north and enters room 2 from the south; X pairs with it if it
    // leaves room 2 south and enters room 1 from the north. An exit without an arrival direction
    // never pairs.
    return x.to_area_id == area_id && x.to_room_number == from_room && x.to_direction.has_value() &&
           *x.to_direction == e.from_direction && e.to_direction.has_value() &&
           *e.to_direction == x.from_direction;
}

// The exits already drawn as the return of an earlier one: a flat open-addressing set, sized once, because
// the relations are rebuilt on every change of the area.
class ExitIdSet {
  public:
    // The table is a power of two of at least 16 slots and at least twice `most`: 20 exits need
    // 40, so 64 slots. It stays at most half full, so a probe always reaches an unused slot and
    // ends.
    explicit ExitIdSet(std::size_t most) {
        while ((std::size_t{1} << bits_) < most * 2) ++bits_;
        slots_.resize(std::size_t{1} << bits_);
        // Occupancy is kept apart from the ids, so no id value has to stand for an empty slot.
        used_.assign(slots_.size(), 0);
        mask_ = slots_.size() - 1;
    }

    [[nodiscard]] bool contains(const ExitId& id) const noexcept {
        for (std::size_t i = slot(id);; i = (i + 1) & mask_) {
            // Ids are never removed, so an unused slot proves that the id was not placed further
            // along.
            if (!used_[i]) return false;
            if (slots_[i] == id) return true;
        }
    }

    void insert(const ExitId& id) {
        for (std::size_t i = slot(id);; i = (i + 1) & mask_) {
            if (!used_[i]) {
                used_[i] = 1;
                slots_[i] = id;
                return;
            }
            // A repeated id takes no second slot, which keeps the load bound of the constructor.
            if (slots_[i] == id) return;
        }
    }

  private:
    // Exit ids are random, so one multiply spreads them well enough.
    [[nodiscard]] std::size_t slot(const ExitId& id) const noexcept {
        const auto [high, low] = id.uuid().to_u64_pair();
        // The top `bits_` bits of the product are the index: with 16 slots the shift is 60 and
        // gives 0 to 15. `bits_` starts at 4, so the shift never reaches 64, which would be
        // undefined.
        return static_cast<std::size_t>(((high ^ low) * 0x9E3779B97F4A7C15ULL) >> (64 - bits_));
    }

    std::vector<ExitId> slots_;
    std::vector<unsigned char> used_;
    std::size_t mask_ = 0;
    unsigned bits_ = 4;
};

}  // namespace

AreaCache AreaCache::from_details(AreaWithDetails details) {
    AreaCache area;
    area.id = details.area.id;
    area.name = std::move(details.area.name);
    area.rev = details.area.rev;
    area.rooms.reserve(details.rooms.size());
    bool any_room = false;
    for (auto& record : details.rooms) {
        auto room = std::make_shared<const RoomCache>(RoomCache::from_details(std::move(record)));
        // The first room sets the maximum outright, so an area holding only rooms -5 and -3 gets
        // -3 and not the initial 0.
        area.max_room_number =
            any_room ? std::max(area.max_room_number, room->room_number.value) : room->room_number.value;
        any_room = true;
        area.rooms.push_back(std::move(room));
    }
    area.rooms_by_number = RoomsByNumber::from_rooms(area.rooms);
    // A number listed twice: only the room that the look-up by number gives stays, so that the list (which
    // the title index, the scripts and the window go through) never shows a room that cannot be found.
    if (area.rooms_by_number.size() != area.rooms.size()) {
        // Compares pointers, not numbers: of two rooms numbered 7 both find the same entry, and
        // only the one stored there stays. The search cannot miss, because every listed number was
        // indexed.
        std::erase_if(area.rooms, [&](const RoomPtr& room) {
            return area.rooms_by_number.find(room->room_number)->second != room;
        });
    }
    area.properties = property_map(std::move(details.properties));
    area.exit_relations = build_exit_relations(area.id, area.rooms_by_number);
    area.labels = std::move(details.labels);
    area.shapes = std::move(details.shapes);
    return area;
}

// Visits rooms by ascending number and exits in room order, so of a pair between two rooms the
// exit of the lower-numbered room is the one drawn.
std::vector<ExitRelation> AreaCache::build_exit_relations(const AreaId& area_id,
                                                          const RoomsByNumber& rooms_by_number) {
    std::size_t exit_count = 0;
    for (const auto& [number, room] : rooms_by_number) exit_count += room->exits.size();

    // Room numbers are mostly dense, so targets are found through a table by number where that is small: much
    // cheaper than a search per exit, and this runs on every change of the area.
    std::vector<const RoomPtr*> by_number;
    std::int64_t lowest = 0;
    if (!rooms_by_number.empty()) {
        lowest = rooms_by_number.begin()->first.value;
        // Widened to 64 bits, because the distance between a very low and a very high room number
        // overflows 32.
        const auto span =
            static_cast<std::uint64_t>(std::int64_t{std::prev(rooms_by_number.end())->first.value} - lowest) +
            1;
        // With 100 rooms the table may span 464 numbers: rooms spread over 1 to 400 get a table,
        // rooms spread over 1 to 1000 are searched for instead.
        if (span <= 4 * rooms_by_number.size() + 64) {
            by_number.assign(span, nullptr);
            for (const auto& entry : rooms_by_number) {
                // Points into the caller's map, which must stay unchanged while the relations are
                // built. Gaps between numbers stay null.
                by_number[static_cast<std::size_t>(entry.first.value - lowest)] = &entry.second;
            }
        }
    }
    const auto find_room = [&](RoomNumber number) -> const RoomPtr* {
        // No table was made, either because the numbers are too sparse or because there are no
        // rooms.
        if (by_number.empty()) {
            const auto it = rooms_by_number.find(number);
            return it == rooms_by_number.end() ? nullptr : &it->second;
        }
        // A stale exit may name a number outside the table, on either side, so the offset is
        // checked before it is used as an index.
        const std::int64_t offset = std::int64_t{number.value} - lowest;
        if (offset < 0 || offset >= static_cast<std::int64_t>(by_number.size())) return nullptr;
        return by_number[static_cast<std::size_t>(offset)];
    };

    std::vector<ExitRelation> relations;
    // The extra quarter leaves room for exits between levels, which add two records each; the
    // vector still grows if there are more.
    relations.reserve(exit_count + exit_count / 4);
    // Only return exits are marked, and each exit at most once, so the set never holds more than all exits.
    ExitIdSet seen(exit_count);
    const auto anchored = [&](const RoomPtr& at, ExitDirection direction, bool paired,
                              ExitRelation::Kind kind) {
        relations.push_back(ExitRelation{at, at->level, at->x, at->y, direction, paired, std::move(kind)});
    };
    for (const auto& [number, room] : rooms_by_number) {
        for (const Exit& exit : room->exits) {
            // Already covered by the record of the exit it returns, which was marked as paired.
            if (seen.contains(exit.id)) continue;
            if (!exit.to_area_id) {
                anchored(room, exit.from_direction, false, ExitRelation::NoTarget{});
                continue;
            }
            const RoomPtr* target_ptr = *exit.to_area_id == area_id && exit.to_room_number
                                            ? find_room(*exit.to_room_number)
                                            : nullptr;
            // Another area, or no room of this area by that number: drawn as leading out.
            if (target_ptr == nullptr) {
                anchored(room, exit.from_direction, false, ExitRelation::ToArea{*exit.to_area_id});
                continue;
            }
            const RoomPtr& target = *target_ptr;
            bool paired = false;
            // The scan goes on after a match, so that several matching return exits are all marked
            // and none is drawn again.
            for (const Exit& back : target->exits) {
                if (is_return_exit(back, exit, area_id, room->room_number)) {
                    seen.insert(back.id);
                    paired = true;
                }
            }
            const ExitDirection to_direction = exit.to_direction.value_or(ExitDirection::Other);
            if (target->level == room->level) {
                anchored(room, exit.from_direction, paired,
                         ExitRelation::SameLevel{to_direction, target->x, target->y, target});
            } else {
                anchored(room, exit.from_direction, paired,
                         ExitRelation::CrossLevel{to_direction, target->level, target->x, target->y, target});
                // The same connection seen from the other end, with directions and positions
                // swapped: an exit from level 0 to level 1 gives one record on each level.
                anchored(target, to_direction, paired,
                         ExitRelation::CrossLevel{exit.from_direction, room->level, room->x, room->y, room});
            }
        }
    }
    return relations;
}

RoomPtr AreaCache::room(RoomNumber number) const {
    const auto it = rooms_by_number.find(number);
    return it == rooms_by_number.end() ? nullptr : it->second;
}

std::optional<RoomNumber> AreaCache::next_room_number() const {
    // An empty area starts from 0 and so gives 1. With rooms up to 5 and an exit leading to a
    // missing room 9, the result is 10.
    std::int32_t highest = max_room_number;
    for (const RoomPtr& room : rooms) {
        for (const Exit& exit : room->exits) {
            if (exit.to_area_id == id && exit.to_room_number)
                highest = std::max(highest, exit.to_room_number->value);
        }
    }
    // Tested before the addition, which would otherwise overflow a signed integer.
    if (highest == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return RoomNumber{highest + 1};
}

// The view refers to the value held by this snapshot, so the caller must keep the snapshot alive
// while using it.
std::optional<std::string_view> AreaCache::property(std::string_view name) const {
    const auto it = properties.find(name);
    if (it == properties.end()) return std::nullopt;
    return it->second;
}

MapError AreaCache::room_not_found(RoomNumber number) const {
    return map_error::RoomNotFound{RoomKey{id, number}};
}

AreaCache AreaCache::rename(std::string new_name) const {
    // A full copy is enough here: the exit relations do not contain the area's name and stay
    // valid.
    AreaCache area = *this;
    area.name = std::move(new_name);
    area.rev = rev + 1;
    return area;
}

// `number` must equal the room's own number: the look-up is keyed by the argument, while the list
// is filtered by the number inside each room.
AreaCache AreaCache::replace_room(RoomNumber number, RoomPtr room) const {
    // Filled field by field rather than copied from this snapshot, so the old exit relations are
    // not copied just to be replaced.
    AreaCache area;
    area.id = id;
    area.name = name;
    area.rev = rev + 1;
    area.rooms_by_number = rooms_by_number;
    area.rooms_by_number.insert_or_assign(number, room);
    area.rooms.reserve(rooms.size() + 1);
    for (const RoomPtr& kept : rooms) {
        if (kept->room_number != number) area.rooms.push_back(kept);
    }
    // Kept rooms stay in order and the changed one goes last; the search index relies on this to
    // find the changed rooms with one walk over both lists.
    area.rooms.push_back(std::move(room));
    area.properties = properties;
    area.labels = labels;
    area.shapes = shapes;
    area.exit_relations = build_exit_relations(area.id, area.rooms_by_number);
    area.max_room_number = std::max(max_room_number, number.value);
    return area;
}

AreaCache AreaCache::upsert_room(RoomNumber number, RoomUpdates updates) const {
    const RoomPtr existing = room(number);
    RoomCache changed;
    if (existing) {
        changed = existing->with_updates(std::move(updates));
    } else {
        RoomCache fresh;
        fresh.room_number = number;
        changed = fresh.with_updates(std::move(updates));
    }
    return replace_room(number, std::make_shared<const RoomCache>(std::move(changed)));
}

// A number the area does not have still gives a new snapshot with a higher `rev`. Exits of other
// rooms to the deleted room are kept and are now drawn as leading out.
AreaCache AreaCache::delete_room(RoomNumber number) const {
    AreaCache area;
    area.id = id;
    area.name = name;
    area.rev = rev + 1;
    area.rooms_by_number = rooms_by_number;
    area.rooms_by_number.erase(number);
    area.rooms.reserve(rooms.size());
    for (const RoomPtr& kept : rooms) {
        if (kept->room_number != number) area.rooms.push_back(kept);
    }
    area.max_room_number = max_room_number;
    // Only removing the highest room can lower the maximum. Of rooms 2, 9 and 4, deleting 4 keeps
    // 9, while deleting 9 needs a scan of the unsorted list and gives 4.
    if (max_room_number == number.value) {
        area.max_room_number = 0;
        bool any_room = false;
        for (const RoomPtr& kept : area.rooms) {
            area.max_room_number =
                any_room ? std::max(area.max_room_number, kept->room_number.value) : kept->room_number.value;
            any_room = true;
        }
    }
    area.properties = properties;
    area.labels = labels;
    area.shapes = shapes;
    area.exit_relations = build_exit_relations(area.id, area.rooms_by_number);
    return area;
}

MapResult<AreaCache> AreaCache::set_room_property(RoomNumber number, std::string name,
                                                  std::string value) const {
    const RoomPtr existing = room(number);
    // Unlike upsert_room, the edits from here on never create a missing room.
    if (!existing) return std::unexpected(room_not_found(number));
    return replace_room(number, std::make_shared<const RoomCache>(
                                    existing->with_property(std::move(name), std::move(value))));
}

MapResult<AreaCache> AreaCache::upsert_exit(RoomNumber number, Exit exit) const {
    const RoomPtr existing = room(number);
    if (!existing) return std::unexpected(room_not_found(number));
    return replace_room(number, std::make_shared<const RoomCache>(existing->with_exit(std::move(exit))));
}

MapResult<AreaCache> AreaCache::delete_exit(RoomNumber number, const ExitId& exit_id) const {
    const RoomPtr existing = room(number);
    if (!existing) return std::unexpected(room_not_found(number));
    // An exit id the room does not have is no error: `rev` still rises and the room still moves to
    // the end of the list.
    return replace_room(number, std::make_shared<const RoomCache>(existing->without_exit(exit_id)));
}

}  // namespace quorle::map
