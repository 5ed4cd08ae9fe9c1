#include "core/src/session/runtime/script_engine/elapsed_text.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string_view>

namespace quorle::core {
namespace {

// `whole` units and `fraction` of `fraction_digits` digits, the fraction's trailing zeros dropped.
std::string decimal(std::uint64_t whole, std::uint64_t fraction, int fraction_digits, std::string_view unit) {
    if (fraction == 0) return fmt::format("{}{}", whole, unit);
    std::string digits = fmt::format("{:0{}}", fraction, fraction_digits);
    while (digits.back() == '0') digits.pop_back();
    return fmt::format("{}.{}{}", whole, digits, unit);
}

}  // namespace

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
    const std::uint64_t ns = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
    if (ns >= 1'000'000'000) return decimal(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
    if (ns >= 1'000'000) return decimal(ns / 1'000'000, ns % 1'000'000, 6, "ms");
    if (ns >= 1'000) return decimal(ns / 1'000, ns % 1'000, 3, "µs");
    return fmt::format("{}ns", ns);
}

}  // namespace quorle::core
