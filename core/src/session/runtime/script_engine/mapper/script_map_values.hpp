#pragma once
// The values that the map ops exchange with scripts besides ids: room numbers and levels as 32-bit integers,
// coordinates and weights as 32-bit floats, texts, and the errors of the map ops. Runs on the session thread
// inside a handle scope of the runtime's isolate.

#include <v8-isolate.h>
#include <v8-local-handle.h>
#include <v8-primitive.h>
#include <v8-value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "map/src/lib/map_error.hpp"
#include "script_runtime/convert.hpp"

namespace quorle::core {

// A Number or BigInt as the nearest 32-bit float (a BigInt as its signed 64-bit value); nullopt for anything
// else. Numbers beyond the float range round to the largest float or to infinity, as IEEE rounding does.
[[nodiscard]] std::optional<float> to_f32(v8::Local<v8::Value> value);
// The same, throwing "expected f32" for anything else, and kExpectedFiniteF32 for a number that is no finite
// float (NaN, an infinity, or beyond the float range): the service would store it as null and could never
// give the record back.
inline constexpr std::string_view kExpectedFiniteF32 = "expected finite f32";
[[nodiscard]] std::optional<float> f32_arg(const script::OpArgs& args, int index);

// The reading of integer fields of script records: a Number truncated toward zero and clamped into the
// 32-bit range (NaN gives 0); a BigInt gives the low 32 bits of its signed 64-bit value; nullopt for
// anything else.
[[nodiscard]] std::optional<std::int32_t> clamped_i32(v8::Local<v8::Value> value);

// An area name; a name longer than the runtime's string limit becomes "unknown".
[[nodiscard]] v8::Local<v8::String> area_name_to_js(v8::Isolate* isolate, std::string_view name);

// The failures of the map ops themselves, thrown into scripts as an Error with the message alone.
struct ScriptMapperError {
    struct MapperNotEnabled {};
    struct AreaNotFound {};
    struct FailedToCreate {
        map::MapError error;
    };
    // Every room number past the area's highest one is taken.
    struct NoRoomNumberLeft {};
    // The last load did not get the whole map.
    struct MapNotFullyLoaded {
        std::string reason;
    };
    using Variant =
        std::variant<MapperNotEnabled, AreaNotFound, FailedToCreate, NoRoomNumberLeft, MapNotFullyLoaded>;

    Variant value;

    [[nodiscard]] std::string message() const;
};

void throw_mapper_error(v8::Isolate* isolate, const ScriptMapperError& error);

}  // namespace quorle::core
