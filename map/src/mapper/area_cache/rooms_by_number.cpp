/*
 * Builds and edits the sorted vector behind the look-up by number. Each step keeps the numbers
 * ascending and unique, which the binary search depends on.
 */
#include "map/src/mapper/area_cache/rooms_by_number.hpp"

namespace quorle::map {

RoomsByNumber RoomsByNumber::from_rooms(const std::vector<RoomPtr>& rooms) {
    RoomsByNumber map;
    map.entries_.reserve(rooms.size());
    for (const RoomPtr& room : rooms) map.entries_.emplace_back(room->room_number, room);
    // Stable, so that among rooms of one number the last in list order comes last and is the one kept.
    std::stable_sort(map.entries_.begin(), map.entries_.end(),
                     [](const value_type& a, const value_type& b) { return a.first < b.first; });
    auto kept = map.entries_.begin();
    // Compacts in place, skipping an entry whose successor has the same number: 3a, 3b, 5c becomes
    // 3b, 5c.
    for (auto it = map.entries_.begin(); it != map.entries_.end(); ++it) {
        const auto next = std::next(it);
        if (next != map.entries_.end() && next->first == it->first) continue;
        // Skips moving an entry onto itself while nothing has been dropped yet.
        if (kept != it) *kept = std::move(*it);
        ++kept;
    }
    map.entries_.erase(kept, map.entries_.end());
    return map;
}

void RoomsByNumber::insert_or_assign(RoomNumber number, RoomPtr room) {
    // Turns the const iterator of the search into a mutable one by its offset.
    const auto pos = entries_.begin() + (lower_bound(number) - entries_.cbegin());
    if (pos != entries_.end() && pos->first == number) {
        pos->second = std::move(room);
    } else {
        entries_.insert(pos, value_type(number, std::move(room)));
    }
}

void RoomsByNumber::erase(RoomNumber number) {
    const auto it = find(number);
    if (it != entries_.end()) entries_.erase(it);
}

}  // namespace quorle::map
