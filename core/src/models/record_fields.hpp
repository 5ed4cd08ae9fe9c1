#pragma once
// Small steps shared by the automation record readers: a field's value with its default when absent, and the
// field's name in front of a value error, so that an error says which field without quoting the document.

#include <fmt/format.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "base/json.hpp"

namespace quorle::core::record_fields {

// `read` on the field's value, or `fallback` when it is absent; an error is prefixed with the field's name.
template <class T, class Read>
base::Result<T> field_or(const base::JsonValue* value, std::string_view name, T fallback, Read&& read) {
    if (value == nullptr) return fallback;
    base::Result<T> result = read(*value);
    if (!result) return base::fail(fmt::format("field `{}`: {}", name, result.error().message()));
    return result;
}

// `read` on a pointer that may be null (the optional readers treat absent and null alike).
template <class T, class Read>
base::Result<T> optional_field(const base::JsonValue* value, std::string_view name, Read&& read) {
    base::Result<T> result = read(value);
    if (!result) return base::fail(fmt::format("field `{}`: {}", name, result.error().message()));
    return result;
}

}  // namespace quorle::core::record_fields
