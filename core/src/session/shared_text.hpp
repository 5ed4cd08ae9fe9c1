#pragma once
// An immutable, reference-counted text: cloning shares it, so actions and line operations carry it between
// threads without copying.

#include <memory>
#include <string>

namespace quorle::core {

using SharedText = std::shared_ptr<const std::string>;

[[nodiscard]] inline SharedText make_shared_text(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

}  // namespace quorle::core
