/*
 * Decides which names may be used, with a strict rule for names and a looser one for existing
 * folders; both check the UTF-8 first and then go through the characters one by one.
 */
#include "core/src/models/name_rule.hpp"

#include "base/unicode.hpp"
#include "base/utf8.hpp"

namespace quorle::core {

bool is_valid_name(std::string_view name) {
    if (name.empty() || !base::is_valid_utf8(name)) return false;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const char32_t c = base::decode_utf8(name, pos);
        if (c != U'_' && c != U'-' && !base::is_alphanumeric(c)) return false;
    }
    return true;
}

bool is_safe_folder_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || !base::is_valid_utf8(name)) return false;
    std::size_t pos = 0;
    while (pos < name.size()) {
        const char32_t c = base::decode_utf8(name, pos);
        // Refuses both slashes, 0x00 to 0x1f, and 0x7f to 0x9f; a space or a dot inside a name
        // passes.
        if (c == U'/' || c == U'\\' || c < 0x20 || (c >= 0x7f && c <= 0x9f)) return false;
    }
    return true;
}

}  // namespace quorle::core
