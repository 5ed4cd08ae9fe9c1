#include "core/src/session/runtime/script_engine/mapper/script_area_id.hpp"

#include <v8-container.h>
#include <v8-primitive.h>

#include <array>
#include <cmath>
#include <optional>

namespace quorle::core {
namespace {

constexpr const char* kExpectedAreaId = "expected an area id: an array of two BigInts";

std::optional<std::uint64_t> half_from_js(v8::Local<v8::Value> value) {
    if (value->IsBigInt()) return value.As<v8::BigInt>()->Uint64Value();
    if (!value->IsNumber()) return std::nullopt;
    const double number = std::trunc(value.As<v8::Number>()->Value());
    if (std::isnan(number) || number <= 0) return 0;
    // 2^64 is the first double past the range.
    if (number >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(number);
}

}  // namespace

base::Result<std::pair<std::uint64_t, std::uint64_t>> area_id_from_js(v8::Isolate* /*isolate*/,
                                                                      v8::Local<v8::Context> context,
                                                                      v8::Local<v8::Value> value) {
    if (!value->IsArray() || value.As<v8::Array>()->Length() != 2) return base::fail(kExpectedAreaId);
    const v8::Local<v8::Array> array = value.As<v8::Array>();
    std::array<std::uint64_t, 2> halves{};
    for (std::uint32_t i = 0; i < 2; ++i) {
        v8::Local<v8::Value> element;
        if (!array->Get(context, i).ToLocal(&element)) return base::fail(kExpectedAreaId);
        const auto half = half_from_js(element);
        if (!half) return base::fail(kExpectedAreaId);
        halves[i] = *half;
    }
    return std::pair{halves[0], halves[1]};
}

}  // namespace quorle::core
