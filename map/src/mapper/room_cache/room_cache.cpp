/*
 * Turns a room's details into a snapshot and derives changed snapshots from it. A change copies
 * the whole room, edits the copy and returns it, so whoever holds the old snapshot sees nothing
 * move. The search key is derived data and has to follow the title and description.
 */
#include "map/src/mapper/room_cache/room_cache.hpp"

#include <algorithm>
#include <utility>

namespace quorle::map {

// The hash must be that of empty text, since equality compares hashes before texts. This key
// differs from of("", ""), whose text is CR LF.
SearchKey::SearchKey() : hash_(hash_text({})) {}

// text_ is declared before hash_ and so is set first; the hash reads the member because the
// parameter has been moved from.
SearchKey::SearchKey(std::string text) : text_(std::move(text)), hash_(hash_text(text_)) {}

SearchKey SearchKey::of(std::string_view title, std::string_view description) {
    std::string text;
    text.reserve(title.size() + 2 + description.size());
    text.append(title).append("\r\n").append(description);
    return SearchKey(std::move(text));
}

std::size_t SearchKey::hash_text(std::string_view text) noexcept {
    return std::hash<std::string_view>{}(text);
}

PropertyMap property_map(std::vector<Property> properties) {
    PropertyMap map;
    map.reserve(properties.size());
    for (auto& property : properties)
        map.insert_or_assign(std::move(property.name), std::move(property.value));
    return map;
}

RoomCache RoomCache::from_details(RoomWithDetails details) {
    RoomCache room;
    // Formed before the two moves below, which leave the texts in details unspecified.
    room.search_key = SearchKey::of(details.title, details.description);
    room.title = std::move(details.title);
    room.description = std::move(details.description);
    room.color = std::move(details.color);
    room.exits = std::move(details.exits);
    room.properties = property_map(std::move(details.properties));
    room.room_number = details.room_number;
    room.level = details.level;
    room.x = details.x;
    room.y = details.y;
    return room;
}

// The view points into this snapshot's own map, so it must not outlive the snapshot.
std::optional<std::string_view> RoomCache::property(std::string_view name) const {
    const auto it = properties.find(name);
    if (it == properties.end()) return std::nullopt;
    return it->second;
}

RoomCache RoomCache::with_updates(RoomUpdates updates) const {
    RoomCache room = *this;
    const bool texts_changed = updates.title.has_value() || updates.description.has_value();
    if (updates.title) room.title = std::move(*updates.title);
    if (updates.description) room.description = std::move(*updates.description);
    if (updates.color) room.color = std::move(*updates.color);
    if (updates.level) room.level = *updates.level;
    if (updates.x) room.x = *updates.x;
    if (updates.y) room.y = *updates.y;
    // Uses the merged texts of the copy, so an update with just a title still keys on the old
    // description.
    if (texts_changed) room.search_key = SearchKey::of(room.title, room.description);
    return room;
}

RoomCache RoomCache::with_property(std::string name, std::string value) const {
    RoomCache room = *this;
    room.properties.insert_or_assign(std::move(name), std::move(value));
    return room;
}

RoomCache RoomCache::with_exit(Exit exit) const {
    // A replaced exit moves to the end of the list; its old position is not kept.
    RoomCache room = without_exit(exit.id);
    room.exits.push_back(std::move(exit));
    return room;
}

RoomCache RoomCache::without_exit(const ExitId& id) const {
    RoomCache room = *this;
    std::erase_if(room.exits, [&](const Exit& exit) { return exit.id == id; });
    return room;
}

}  // namespace quorle::map
