#include "core/src/session/runtime/script_engine/mapper/mapper_extension.hpp"

#include <utility>

namespace quorle::core {

script::Extension quorle_mapper_extension(std::shared_ptr<map::Mapper> mapper) {
    script::Extension extension;
    extension.name = kQuorleMapperExtensionName;
    extension.init_state = [mapper = std::move(mapper)](script::OpState& state) mutable {
        state.put(OpMapper{std::move(mapper)});
    };
    return extension;
}

}  // namespace quorle::core
