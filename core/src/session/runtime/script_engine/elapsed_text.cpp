#include "core/src/session/runtime/script_engine/elapsed_text.hpp"

#include <cstdint>
#include <string_view>

namespace quorle::core {
namespace {

// The decimal digits of `number`, written backwards from `end`; returns the first digit's place.
char* digits_before(char* end, std::uint64_t number) {
    do {
        *--end = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    return end;
}

// `whole` units and `fraction` of `fraction_digits` digits, the fraction's trailing zeros dropped. Made in
// place without a formatting library: every script run's log record holds one.
std::string decimal(std::uint64_t whole, std::uint64_t fraction, int fraction_digits, std::string_view unit) {
    char text[40];
    char* const end = text + sizeof text;
    char* p = end;
    if (fraction != 0) {
        while (fraction % 10 == 0) {
            fraction /= 10;
            --fraction_digits;
        }
        char* const fraction_end = p;
        p = digits_before(p, fraction);
        while (fraction_end - p < fraction_digits) *--p = '0';
        *--p = '.';
    }
    p = digits_before(p, whole);
    std::string out;
    out.reserve(static_cast<std::size_t>(end - p) + unit.size());
    out.append(p, end);
    out.append(unit);
    return out;
}

}  // namespace

std::string elapsed_text(std::chrono::nanoseconds elapsed) {
    const std::uint64_t ns = elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
    if (ns >= 1'000'000'000) return decimal(ns / 1'000'000'000, ns % 1'000'000'000, 9, "s");
    if (ns >= 1'000'000) return decimal(ns / 1'000'000, ns % 1'000'000, 6, "ms");
    if (ns >= 1'000) return decimal(ns / 1'000, ns % 1'000, 3, "µs");
    return decimal(ns, 0, 0, "ns");
}

}  // namespace quorle::core
