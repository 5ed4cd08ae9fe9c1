#include "script_runtime/platform.hpp"

#include <libplatform/libplatform.h>
#include <v8-initialization.h>

#include <memory>
#include <mutex>

namespace quorle::script {
namespace {

// The one platform of the process; it lives until exit because V8 cannot be initialised twice.
std::unique_ptr<v8::Platform>& platform_slot() {
    static std::unique_ptr<v8::Platform> platform;
    return platform;
}

}  // namespace

void init_script_platform() {
    static std::once_flag once;
    std::call_once(once, [] {
        static constexpr char kFlags[] = "--no-harmony-import-assertions --no-expose-gc";
        v8::V8::SetFlagsFromString(kFlags, sizeof(kFlags) - 1);
        platform_slot() = v8::platform::NewDefaultPlatform();
        v8::V8::InitializePlatform(platform_slot().get());
        v8::V8::Initialize();
    });
}

v8::Platform* script_platform() noexcept { return platform_slot().get(); }

}  // namespace quorle::script
