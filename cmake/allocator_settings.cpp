// jemalloc's settings, which the allocator reads from the program at its start. A background thread returns
// freed pages to the system after the decay time even while the program is idle; without it, pages that a
// burst freed (a flood of lines, the TypeScript compiler's heap) stay resident until their arena is used again.
extern "C" {
extern const char* const malloc_conf;
const char* const malloc_conf = "background_thread:true";
}
