/*
 * Lets the mapper and its worker threads log under one shared target.
 */
#pragma once

#include <string_view>

namespace quorle::map {

inline constexpr std::string_view kMapperLogTarget = "quorle_map::mapper";

}  // namespace quorle::map
