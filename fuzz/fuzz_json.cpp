// Arbitrary bytes into the strict JSON reader and the settings record.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json.hpp"
#include "core/src/models/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto value = quorle::base::parse_json(text)) {
        (void)value->as_u64();
        (void)value->as_f64();
    }
    (void)quorle::core::Settings::parse(text);
    return 0;
}
