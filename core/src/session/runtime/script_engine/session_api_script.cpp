#include "core/src/session/runtime/script_engine/session_api_script.hpp"

namespace quorle::core {

std::string_view session_api_script() {
    return R"js("use strict";
)js";
}

}  // namespace quorle::core
