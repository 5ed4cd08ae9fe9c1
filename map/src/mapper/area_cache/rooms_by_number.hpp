#pragma once
// An area's room snapshots by number: a flat map sorted by number. A changed area copies it whole, and a flat
// copy is one allocation where a node-based map would make one per room.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "map/src/mapper/room_cache/room_cache.hpp"

namespace quorle::map {

using RoomPtr = std::shared_ptr<const RoomCache>;

class RoomsByNumber {
  public:
    using value_type = std::pair<RoomNumber, RoomPtr>;
    using const_iterator = std::vector<value_type>::const_iterator;

    RoomsByNumber() = default;
    // The rooms in list order; of two rooms of one number the later wins.
    [[nodiscard]] static RoomsByNumber from_rooms(const std::vector<RoomPtr>& rooms);

    [[nodiscard]] const_iterator begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] const_iterator end() const noexcept { return entries_.end(); }
    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }

    [[nodiscard]] const_iterator find(RoomNumber number) const noexcept {
        const auto it = lower_bound(number);
        return it != entries_.end() && it->first == number ? it : entries_.end();
    }
    [[nodiscard]] bool contains(RoomNumber number) const noexcept { return find(number) != entries_.end(); }

    void insert_or_assign(RoomNumber number, RoomPtr room);
    void erase(RoomNumber number);

    friend bool operator==(const RoomsByNumber&, const RoomsByNumber&) = default;

  private:
    [[nodiscard]] const_iterator lower_bound(RoomNumber number) const noexcept {
        return std::lower_bound(entries_.begin(), entries_.end(), number,
                                [](const value_type& entry, RoomNumber n) { return entry.first < n; });
    }

    std::vector<value_type> entries_;
};

}  // namespace quorle::map
