#pragma once
// TypeScript, TSX and JSX to JavaScript modules, by the TypeScript compiler running in an isolate of its own
// on a thread of its own. Results are cached by content; the compiler's V8 code cache is kept in memory and
// in a file, so that a later start (in this program or a later run) skips most of the compiler's compilation.
// Thread-safe: every session thread may transpile at once; requests are served one after another.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace quorle::script {

enum class SourceKind { JavaScript, TypeScript, Tsx, Jsx };

// By the path's extension: ".ts", ".mts", ".cts" TypeScript, ".tsx", ".jsx"; anything else JavaScript.
[[nodiscard]] SourceKind source_kind_of(std::string_view path) noexcept;

struct TranspilerOptions {
    std::filesystem::path compiler_script;  // typescript.js, which defines the global `ts`
    std::filesystem::path code_cache_file;  // empty: the code cache stays in memory only
    // The results for the runtime's built-in modules (ext: URLs), kept for later runs so that a session's
    // start needs no compiler; empty: they stay in memory only.
    std::filesystem::path built_in_results_file;
    int warm_up_runs = 40;  // transpiles of a built-in sample after the first start, while idle
    // The compiler's isolate is let go after this long without work, and started again by the next request
    // that its cache cannot answer; zero keeps it for good.
    std::chrono::milliseconds idle_stop{3000};
};

class Transpiler {
  public:
    explicit Transpiler(TranspilerOptions options);
    ~Transpiler();
    Transpiler(const Transpiler&) = delete;
    Transpiler& operator=(const Transpiler&) = delete;

    // The compiler of the build (tools/js) with its code cache beside the build.
    [[nodiscard]] static TranspilerOptions default_options();
    // The process-wide transpiler that runtimes use unless given another; started on first use.
    [[nodiscard]] static Transpiler& shared();

    // Starts the compiler thread if it is not running; returns at once.
    void start();
    // True while the compiler's thread and isolate are alive.
    [[nodiscard]] bool running() const;

    // An ES module in JavaScript (JSX through React.createElement). Blocks until done; fails with the
    // compiler's diagnostics, each with its file, line and column.
    [[nodiscard]] base::Result<std::string> transpile(std::string_view source, std::string_view file_name,
                                                      SourceKind kind);

    struct Stats {
        std::size_t cache_hits = 0;
        std::size_t transpiled = 0;
        bool code_cache_used = false;  // the compiler started from a code cache
        std::chrono::microseconds startup{0};
        bool warm = false;  // the warm-up runs are done
    };
    [[nodiscard]] Stats stats() const;

    // Blocks until the compiler has started and finished its warm-up runs.
    void wait_until_warm();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quorle::script
