#pragma once
// The immutable snapshot of one room. Changes make new snapshots (copy-with-change); the old one lives on for
// as long as anybody holds it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "map/src/lib/records.hpp"

namespace quorle::map {

// The key under which the atlas finds a room: title, CR LF, description. Its hash is kept with it because the
// atlas looks keys up on every change.
class SearchKey {
  public:
    // The empty key (of a room made by an upsert that set neither title nor description).
    SearchKey();
    [[nodiscard]] static SearchKey of(std::string_view title, std::string_view description);

    [[nodiscard]] const std::string& text() const noexcept { return text_; }
    [[nodiscard]] std::size_t hash() const noexcept { return hash_; }
    [[nodiscard]] static std::size_t hash_text(std::string_view text) noexcept;

    friend bool operator==(const SearchKey& a, const SearchKey& b) noexcept {
        return a.hash_ == b.hash_ && a.text_ == b.text_;
    }

  private:
    explicit SearchKey(std::string text);

    std::string text_;
    std::size_t hash_;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept {
        return std::hash<std::string_view>{}(text);
    }
};

// Name to value; names match exactly.
using PropertyMap = std::unordered_map<std::string, std::string, TextHash, std::equal_to<>>;

struct RoomCache {
    std::string title;
    std::string description;
    SearchKey search_key;
    std::string color;
    std::vector<Exit> exits;
    PropertyMap properties;
    RoomNumber room_number;
    std::int32_t level = 0;
    float x = 0.0F;
    float y = 0.0F;

    [[nodiscard]] static RoomCache from_details(RoomWithDetails details);

    [[nodiscard]] std::optional<std::string_view> property(std::string_view name) const;

    // Each field that the update holds replaces the room's; the search key is formed anew only when the
    // update holds a title or a description.
    [[nodiscard]] RoomCache with_updates(RoomUpdates updates) const;
    [[nodiscard]] RoomCache with_property(std::string name, std::string value) const;
    // Drops every exit of the new exit's id and appends the new exit.
    [[nodiscard]] RoomCache with_exit(Exit exit) const;
    [[nodiscard]] RoomCache without_exit(const ExitId& id) const;
};

// Later entries of one name replace earlier ones.
[[nodiscard]] PropertyMap property_map(std::vector<Property> properties);

}  // namespace quorle::map
