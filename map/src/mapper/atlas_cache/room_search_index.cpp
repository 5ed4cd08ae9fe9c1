#include "map/src/mapper/atlas_cache/room_search_index.hpp"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace quorle::map {
namespace {

static_assert(sizeof(std::size_t) == 8, "the index takes its slots from the top bits of a 64-bit hash");

using Group = RoomSearchIndex::Group;
using Bucket = RoomSearchIndex::Bucket;
using Node = RoomSearchIndex::Node;
using Root = RoomSearchIndex::Root;
constexpr std::size_t kBits = RoomSearchIndex::kBits;
constexpr std::size_t kWidth = RoomSearchIndex::kWidth;

std::size_t node_slot(std::size_t hash) { return hash >> (64 - kBits); }
std::size_t bucket_slot(std::size_t hash) { return (hash >> (64 - 2 * kBits)) & (kWidth - 1); }

// One room of an area, ready to be sorted into key groups: by hash, then by the room's place in its area.
struct Item {
    std::size_t hash;
    std::uint32_t area_index;
    std::uint32_t room_index;
    const AreaId* area_id;
    const RoomPtr* room;

    [[nodiscard]] std::string_view key() const { return (*room)->search_key.text(); }
    friend bool operator<(const Item& a, const Item& b) {
        if (a.hash != b.hash) return a.hash < b.hash;
        if (a.area_index != b.area_index) return a.area_index < b.area_index;
        return a.room_index < b.room_index;
    }
};

// Calls `emit(key, items)` for every distinct key among `run` (items of one hash), items in their sorted
// order. Distinct keys of one hash are rare, so they are separated by a plain scan.
template <class F>
void for_each_key(std::span<const Item> run, F&& emit) {
    std::vector<const Item*> items;
    std::vector<std::string_view> done;
    for (const Item& first : run) {
        const std::string_view key = first.key();
        if (std::ranges::find(done, key) != done.end()) continue;
        done.push_back(key);
        items.clear();
        for (const Item& item : run) {
            if (item.key() == key) items.push_back(&item);
        }
        emit(key, std::span<const Item* const>(items));
    }
}

// Path copying: the first change under a node or bucket copies it; later changes in the same edit reuse the
// copy.
class Editor {
  public:
    explicit Editor(const std::shared_ptr<const Root>& root) : original_(root) {}

    // The group of `key` with the entries of area `id` replaced by `area_entries` (in the area's order), at
    // the area's place among the other areas' entries; the group goes when nothing is left in it.
    void replace_area_entries(std::size_t hash, std::string_view key, const AreaId& id,
                              std::vector<RoomEntry> area_entries) {
        Bucket& bucket = mutable_bucket(hash);
        auto it = std::ranges::find_if(bucket.groups, [&](const RoomSearchIndex::GroupPtr& group) {
            return group->hash == hash && group->key() == key;
        });
        std::vector<RoomEntry> entries;
        if (it != bucket.groups.end()) {
            const auto& old = (*it)->entries;
            entries.reserve(old.size() + area_entries.size());
            auto pos = old.begin();
            while (pos != old.end() && pos->area_id < id) entries.push_back(*pos++);
            while (pos != old.end() && pos->area_id == id) ++pos;
            std::ranges::move(area_entries, std::back_inserter(entries));
            entries.insert(entries.end(), pos, old.end());
        } else {
            entries = std::move(area_entries);
        }
        if (entries.empty()) {
            if (it != bucket.groups.end()) bucket.groups.erase(it);
            return;
        }
        auto group = std::make_shared<const Group>(Group{hash, std::move(entries)});
        if (it != bucket.groups.end()) {
            *it = std::move(group);
        } else {
            bucket.groups.push_back(std::move(group));
        }
    }

    [[nodiscard]] std::shared_ptr<const Root> finish() { return root_ ? std::move(root_) : original_; }

  private:
    Bucket& mutable_bucket(std::size_t hash) {
        const std::size_t n = node_slot(hash);
        const std::size_t b = bucket_slot(hash);
        for (auto& [slot, bucket] : buckets_) {
            if (slot == n * kWidth + b) return *bucket;
        }
        Node& node = mutable_node(n);
        auto copy = node.buckets[b] ? std::make_shared<Bucket>(*node.buckets[b]) : std::make_shared<Bucket>();
        buckets_.emplace_back(n * kWidth + b, copy.get());
        node.buckets[b] = copy;
        return *copy;
    }

    Node& mutable_node(std::size_t n) {
        if (!root_) root_ = original_ ? std::make_shared<Root>(*original_) : std::make_shared<Root>();
        if (!nodes_[n]) {
            auto copy = root_->nodes[n] ? std::make_shared<Node>(*root_->nodes[n]) : std::make_shared<Node>();
            nodes_[n] = copy.get();
            root_->nodes[n] = std::move(copy);
        }
        return *nodes_[n];
    }

    std::shared_ptr<const Root> original_;
    std::shared_ptr<Root> root_;
    // Observers of the copies made in this edit, owned through root_.
    std::array<Node*, kWidth> nodes_{};
    std::vector<std::pair<std::size_t, Bucket*>> buckets_;
};

}  // namespace

RoomSearchIndex::RoomSearchIndex() : root_(std::make_shared<const Root>()) {}

RoomSearchIndex RoomSearchIndex::build(const AreaMap& areas) {
    std::vector<Item> items;
    std::size_t total = 0;
    for (const auto& [id, area] : areas) total += area->rooms.size();
    items.reserve(total);
    std::uint32_t area_index = 0;
    for (const auto& [id, area] : areas) {
        for (std::uint32_t i = 0; i < area->rooms.size(); ++i) {
            items.push_back(Item{area->rooms[i]->search_key.hash(), area_index, i, &id, &area->rooms[i]});
        }
        ++area_index;
    }
    std::sort(items.begin(), items.end());

    std::vector<std::vector<GroupPtr>> buckets(kWidth * kWidth);
    for (std::size_t begin = 0; begin < items.size();) {
        std::size_t end = begin + 1;
        while (end < items.size() && items[end].hash == items[begin].hash) ++end;
        const std::size_t hash = items[begin].hash;
        for_each_key(std::span<const Item>(items).subspan(begin, end - begin),
                     [&](std::string_view, std::span<const Item* const> group_items) {
                         std::vector<RoomEntry> entries;
                         entries.reserve(group_items.size());
                         for (const Item* item : group_items)
                             entries.push_back({*item->area_id, *item->room});
                         buckets[node_slot(hash) * kWidth + bucket_slot(hash)].push_back(
                             std::make_shared<const Group>(Group{hash, std::move(entries)}));
                     });
        begin = end;
    }

    auto root = std::make_shared<Root>();
    for (std::size_t n = 0; n < kWidth; ++n) {
        std::shared_ptr<Node> node;
        for (std::size_t b = 0; b < kWidth; ++b) {
            auto& groups = buckets[n * kWidth + b];
            if (groups.empty()) continue;
            if (!node) node = std::make_shared<Node>();
            node->buckets[b] = std::make_shared<const Bucket>(Bucket{std::move(groups)});
        }
        root->nodes[n] = std::move(node);
    }
    return RoomSearchIndex(std::move(root));
}

RoomSearchIndex RoomSearchIndex::with_area_changed(const AreaId& id, const AreaCache* before,
                                                   const AreaCache* after) const {
    static const std::vector<RoomPtr> kNoRooms;
    const std::vector<RoomPtr>& old_rooms = before ? before->rooms : kNoRooms;
    const std::vector<RoomPtr>& new_rooms = after ? after->rooms : kNoRooms;

    // Split the new list into rooms kept from the old list and rooms added behind them: walk both lists,
    // taking an old room that is not next in the new list as removed. Every copy-with-change keeps its
    // unchanged rooms in order and appends the changed one, so this touches no room but the changed ones; any
    // other new list comes out as many removals and additions, which is still exact, only slower. Kept rooms
    // keep their order, so only the keys of removed and added rooms can change.
    std::vector<const RoomCache*> removed;
    std::size_t j = 0;
    for (const RoomPtr& room : old_rooms) {
        if (j < new_rooms.size() && new_rooms[j] == room) {
            ++j;
        } else {
            removed.push_back(room.get());
        }
    }
    const std::size_t first_added = j;
    if (removed.empty() && first_added == new_rooms.size()) return *this;
    std::sort(removed.begin(), removed.end());
    const auto was_removed = [&](const RoomCache* room) {
        return std::binary_search(removed.begin(), removed.end(), room);
    };

    struct Key {
        std::size_t hash;
        std::string_view text;
    };
    std::vector<Key> keys;
    for (const RoomCache* room : removed) keys.push_back({room->search_key.hash(), room->search_key.text()});
    for (std::size_t i = first_added; i < new_rooms.size(); ++i) {
        keys.push_back({new_rooms[i]->search_key.hash(), new_rooms[i]->search_key.text()});
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.text < b.text;
    });
    keys.erase(std::unique(keys.begin(), keys.end(),
                           [](const Key& a, const Key& b) { return a.hash == b.hash && a.text == b.text; }),
               keys.end());

    Editor editor(root_);
    for (const Key& key : keys) {
        std::vector<RoomEntry> entries;
        for (const RoomEntry& entry : find(key.text, key.hash)) {
            if (entry.area_id == id && !was_removed(entry.room.get())) entries.push_back(entry);
        }
        for (std::size_t i = first_added; i < new_rooms.size(); ++i) {
            const SearchKey& room_key = new_rooms[i]->search_key;
            if (room_key.hash() == key.hash && room_key.text() == key.text)
                entries.push_back({id, new_rooms[i]});
        }
        editor.replace_area_entries(key.hash, key.text, id, std::move(entries));
    }
    return RoomSearchIndex(editor.finish());
}

std::span<const RoomEntry> RoomSearchIndex::find(std::string_view key) const {
    return find(key, SearchKey::hash_text(key));
}

std::span<const RoomEntry> RoomSearchIndex::find(std::string_view key, std::size_t hash) const {
    const auto& node = root_->nodes[node_slot(hash)];
    if (!node) return {};
    const auto& bucket = node->buckets[bucket_slot(hash)];
    if (!bucket) return {};
    for (const GroupPtr& group : bucket->groups) {
        if (group->hash == hash && group->key() == key) return group->entries;
    }
    return {};
}

}  // namespace quorle::map
