#include "map/src/lib/json_write.hpp"

namespace quorle::map {

std::string compact_json(const BodyJson& body) {
    return body.dump(-1, ' ', false, nlohmann::detail::error_handler_t::replace);
}

std::string pretty_json(const BodyJson& body) {
    return body.dump(2, ' ', false, nlohmann::detail::error_handler_t::replace);
}

}  // namespace quorle::map
