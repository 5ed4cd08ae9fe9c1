#pragma once
// A script array that claims 2^32 - 1 elements and throws at any look at one, for the tests of calls that
// must refuse a huge array before they walk it (a walk would take minutes).

#include <string_view>

namespace quorle::script::testing {

// Defines the array as `globalThis.sparse`; evaluates to 'ok'.
inline constexpr std::string_view kDefineSparseArray =
    R"(globalThis.sparse = new Proxy(Object.assign([], { length: 2 ** 32 - 1 }), {
            has(target, key) { throw new Error('walked ' + String(key)); },
            get(target, key) {
                if (typeof key === 'string' && /^\d+$/.test(key)) throw new Error('walked ' + key);
                return Reflect.get(target, key);
            },
        }); 'ok')";

}  // namespace quorle::script::testing
