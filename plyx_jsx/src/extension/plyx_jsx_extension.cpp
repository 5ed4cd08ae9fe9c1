#include "plyx_jsx/src/extension/plyx_jsx_extension.hpp"

#include <utility>

namespace quorle::jsx {

script::Extension plyx_jsx_extension(PlyxJsxRoot root) {
    script::Extension extension;
    extension.name = kPlyxJsxExtensionName;
    extension.init_state = [root = std::move(root)](script::OpState& state) mutable {
        state.put(OpWidgetRoot{std::move(root)});
    };
    return extension;
}

}  // namespace quorle::jsx
