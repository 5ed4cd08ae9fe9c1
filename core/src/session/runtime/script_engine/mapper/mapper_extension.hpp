#pragma once
// The quorle_mapper extension: the map ops of a session's script runtime, bound to the session's mapper.

#include <memory>

#include "script_runtime/extension.hpp"

namespace quorle::map {
class Mapper;
}

namespace quorle::core {

inline constexpr const char* kQuorleMapperExtensionName = "quorle_mapper";

// The session's mapper as the map ops find it in the op state; null when the session has no map.
struct OpMapper {
    std::shared_ptr<map::Mapper> mapper;
};

[[nodiscard]] script::Extension quorle_mapper_extension(std::shared_ptr<map::Mapper> mapper);

}  // namespace quorle::core
