#include "base/freed_memory.hpp"

#include <malloc.h>

#include <cstddef>

// jemalloc's control entry, present only where the program is linked with it (the program and some
// benchmarks); elsewhere glibc's allocator serves.
extern "C" int mallctl(const char* name, void* old_value, std::size_t* old_size, void* new_value,
                       std::size_t new_size) __attribute__((weak));

namespace quorle::base {

void return_freed_memory() noexcept {
    if (mallctl != nullptr) {
        // The thread's cache first, then every arena: the freed pages may sit in the arenas of the threads
        // that helped (V8's workers compile and collect for the isolate).
        (void)mallctl("thread.tcache.flush", nullptr, nullptr, nullptr, 0);
        (void)mallctl("arena.4096.purge", nullptr, nullptr, nullptr, 0);
        return;
    }
    (void)malloc_trim(0);
}

}  // namespace quorle::base
