#pragma once
// The script form of an area id: a two-element array of the UUID's halves, each a BigInt (or a plain
// number), the first 8 bytes first, each half read in big-endian order. Runs inside a handle scope of the
// runtime's isolate.

#include <v8-context.h>
#include <v8-isolate.h>
#include <v8-local-handle.h>
#include <v8-value.h>

#include <cstdint>
#include <utility>

#include "base/error.hpp"

namespace quorle::core {

// The two halves in order, or the message of the TypeError that the calling op throws. A number is
// truncated toward zero and saturated into 0..2^64-1 (NaN gives 0); a BigInt gives its low 64 bits. Element
// getters may run script code; an exception they raise is left pending and gives a failure.
[[nodiscard]] base::Result<std::pair<std::uint64_t, std::uint64_t>> area_id_from_js(
    v8::Isolate* isolate, v8::Local<v8::Context> context, v8::Local<v8::Value> value);

}  // namespace quorle::core
