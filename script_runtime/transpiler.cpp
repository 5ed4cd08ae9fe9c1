/*
 * Turns TypeScript and JSX into JavaScript by running the TypeScript compiler in a V8 isolate that
 * belongs to one background thread. Callers look in a shared result cache first; on a miss they
 * queue a request, start the thread if it is not running, and block on a future until the thread
 * answers. Between requests the thread warms the compiler up and saves V8's code cache, and it may
 * stop when idle and be started again. Results for built-in modules also go to a file, so later
 * runs can skip the compiler for them.
 */
#include "script_runtime/transpiler.hpp"

#include <fmt/format.h>
#include <v8.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/freed_memory.hpp"
#include "base/log.hpp"
#include "script_runtime/convert.hpp"
#include "script_runtime/module_url.hpp"
#include "script_runtime/platform.hpp"

#ifndef QUORLE_TYPESCRIPT_JS
#define QUORLE_TYPESCRIPT_JS ""
#endif
#ifndef QUORLE_TYPESCRIPT_CACHE
#define QUORLE_TYPESCRIPT_CACHE ""
#endif

namespace quorle::script {
namespace {

constexpr std::string_view kLogTarget = "quorle_script::transpiler";

// Calls ts.transpileModule with the options every module gets; a compile error throws one Error whose message
// lists every diagnostic.
constexpr std::string_view kGlue = R"js((function (ts) {
  'use strict';
  const compilerOptions = {
    target: ts.ScriptTarget.ES2022,
    module: ts.ModuleKind.ESNext,
    jsx: ts.JsxEmit.React,
    jsxFactory: 'React.createElement',
    jsxFragmentFactory: 'React.Fragment',
    sourceMap: false,
    inlineSourceMap: false,
  };
  function describe(d) {
    const text = ts.flattenDiagnosticMessageText(d.messageText, '\n');
    if (d.file && d.start !== undefined) {
      const { line, character } = d.file.getLineAndCharacterOfPosition(d.start);
      return `${text} (TS${d.code})\n    at ${d.file.fileName}:${line + 1}:${character + 1}`;
    }
    return `${text} (TS${d.code})`;
  }
  return function transpile(source, fileName) {
    const out = ts.transpileModule(source, { fileName, reportDiagnostics: true, compilerOptions });
    const errors = (out.diagnostics || []).filter((d) => d.category === ts.DiagnosticCategory.Error);
    if (errors.length > 0) throw new Error(errors.map(describe).join('\n'));
    return out.outputText;
  };
}))js";

// What the warm-up runs transpile: the constructs user modules use most, so their compiler paths get hot.
constexpr std::string_view kWarmUpSample = R"tsx(import { helper, type Options } from './helper.ts';
interface Props { title: string; count: number; items?: string[]; onClick?: (n: number) => void }
type Pair<T> = [T, T];
enum Color { Red, Green = 'green' }
export namespace Shapes { export const unit = 1; export function area(w: number, h = unit): number { return w * h; } }
abstract class Base<T> { protected constructor(public readonly value: T) {} abstract describe(): string; }
export class Counter extends Base<number> {
  #hits = 0;
  static create(): Counter { return new Counter(0); }
  private constructor(v: number) { super(v); }
  describe(): string { return `hits ${this.#hits} of ${this.value}`; }
  get hits(): number { return this.#hits; }
}
export async function load(options?: Options): Promise<Pair<number>> {
  const value = (await helper<number>(options ?? { retries: 3 })) as number;
  for (const [i, x] of [value, value * 2].entries()) { if (x > i) continue; }
  return [value, value!];
}
export function Widget({ title, count, items = [], onClick }: Props): JSX.Element {
  const list = items.map((x: string, k: number) => <li key={k} className={`item-${k}`}>{x}</li>);
  return (
    <div className="widget" onClick={() => onClick?.(count)}>
      <h1>{title}</h1>
      <>{count > 0 ? <span>{count}</span> : null}</>
      <ul>{list}</ul>
    </div>
  );
}
export default Widget;
)tsx";

// The bytes are valid only together with `key`, so both are read and replaced under the mutex.
// Empty bytes count as nothing stored.
struct CodeCacheMemo {
    std::mutex mutex;
    std::string key;
    std::vector<std::uint8_t> bytes;
};

// Shared by every transpiler of the process, so that a second start in the same program skips the file.
CodeCacheMemo& code_cache_memo() {
    static CodeCacheMemo memo;
    return memo;
}

// Reads in binary mode, since the cache files are cut up by byte counts. An unreadable file gives
// nullopt, whereas an empty one gives an empty string.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

std::string_view extension_for(SourceKind kind) {
    switch (kind) {
        case SourceKind::TypeScript:
            return ".ts";
        case SourceKind::Tsx:
            return ".tsx";
        case SourceKind::Jsx:
            return ".jsx";
        case SourceKind::JavaScript:
            break;
    }
    return ".js";
}

// Whoever takes a request out of the queue must set its promise, because the caller is blocked on
// it: the compiler thread does so for those it pops, the destructor for those left over.
struct Request {
    std::string source;
    std::string file_name;
    SourceKind kind;
    std::promise<base::Result<std::string>> result;
};

// The cache is keyed by the hash of the source alone, so the full source is kept to tell colliding
// texts apart, and the kind because one text can be compiled as .ts or as .tsx.
struct CacheEntry {
    SourceKind kind;
    std::string source;
    std::string output;
    bool built_in = false;  // an ext: module's, kept in the built-in results file
};

constexpr std::string_view kBuiltInScheme = "ext:";

}  // namespace

// Looks at the very end of the path and is case-sensitive, so "a.ts?v=1" counts as JavaScript,
// which transpile() returns unchanged.
SourceKind source_kind_of(std::string_view path) noexcept {
    const auto ends = [&](std::string_view ext) { return path.ends_with(ext); };
    if (ends(".tsx")) return SourceKind::Tsx;
    if (ends(".jsx")) return SourceKind::Jsx;
    if (ends(".ts") || ends(".mts") || ends(".cts")) return SourceKind::TypeScript;
    return SourceKind::JavaScript;
}

struct Transpiler::Impl {
    TranspilerOptions options;

    // Guards the queue, the flags, the cache and the stats. The compiler thread gives it up while
    // it compiles, so cache hits are served meanwhile.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable warm_changed;
    std::deque<std::unique_ptr<Request>> queue;
    // Set by start() and cleared by the thread when it stops for idleness, both under `mutex`, so
    // at most one compiler thread is at work.
    bool running = false;
    bool ever_started = false;
    bool stopping = false;
    // Also set when the compiler fails to start, so that waiters wake up, and kept through an idle
    // stop.
    bool warm = false;
    // Written and read by the compiler thread alone; each request made after a failed start is
    // answered with it.
    std::optional<base::Error> startup_error;
    std::unordered_multimap<std::size_t, CacheEntry> cache;
    bool built_in_results_loaded = false;
    Stats stats;
    std::thread thread;

    // The memo is made first so that it outlives a transpiler held in a static.
    explicit Impl(TranspilerOptions o) : options(std::move(o)) { (void)code_cache_memo(); }

    // `first`: the first start of this transpiler, which warms the compiler up and writes its code cache.
    void run(bool first);
    std::string cache_key() const;
    // The cached bytes, and whether they came from the memo rather than the file.
    std::optional<std::pair<std::vector<std::uint8_t>, bool>> load_code_cache(const std::string& key) const;
    void store_code_cache(const std::string& key, std::vector<std::uint8_t> bytes, bool write_file) const;
    // Under `mutex`: the built-in results of an earlier run, once, into `cache`.
    void load_built_in_results();
    // Under `mutex`: every built-in result of `cache`, written beside and renamed.
    void store_built_in_results() const;
};

void Transpiler::Impl::load_built_in_results() {
    if (built_in_results_loaded) return;
    // Set before anything is read, so a missing or outdated file is not tried again on every
    // lookup.
    built_in_results_loaded = true;
    if (options.built_in_results_file.empty()) return;
    const auto text = read_file(options.built_in_results_file);
    // The line break is part of the comparison: without it a key ending in 12 would also match a
    // file whose key ends in 123.
    const std::string header = cache_key() + '\n';
    if (!text || !text->starts_with(header)) return;
    // Records of "kind source-size output-size\n" then the source and the output; a damaged tail is ignored.
    std::size_t at = header.size();
    // For a record with sizes 3 and 5, the source is the 3 bytes after the line break, the output
    // the next 5, and the next record starts at end + 1 + 8. Sizes rather than separators mark the
    // ends, as both texts may contain line breaks.
    while (at < text->size()) {
        const std::size_t end = text->find('\n', at);
        if (end == std::string::npos) return;
        int kind = 0;
        std::size_t source_size = 0;
        std::size_t output_size = 0;
        std::istringstream fields(text->substr(at, end - at));
        // Jsx serves as the upper bound of the kinds, so a kind numbered above it would end the
        // load until this bound is moved.
        if (!(fields >> kind >> source_size >> output_size) || kind < 0 ||
            kind > static_cast<int>(SourceKind::Jsx) ||
            text->size() - (end + 1) < source_size + output_size) {
            return;
        }
        std::string source = text->substr(end + 1, source_size);
        std::string output = text->substr(end + 1 + source_size, output_size);
        // Computed here, before the source is moved into the entry, and not stored in the file,
        // since std::hash need not give the same value in another program run.
        const std::size_t hash = std::hash<std::string_view>{}(source);
        cache.emplace(hash,
                      CacheEntry{static_cast<SourceKind>(kind), std::move(source), std::move(output), true});
        at = end + 1 + source_size + output_size;
    }
}

// Rewrites the file as a whole: the key line first, then a record for each built-in entry in the
// layout that load_built_in_results() reads. The two must change together.
void Transpiler::Impl::store_built_in_results() const {
    if (options.built_in_results_file.empty()) return;
    std::string text = cache_key() + '\n';
    for (const auto& [hash, entry] : cache) {
        if (!entry.built_in) continue;
        text +=
            fmt::format("{} {} {}\n", static_cast<int>(entry.kind), entry.source.size(), entry.output.size());
        text += entry.source;
        text += entry.output;
    }
    auto temp = options.built_in_results_file;
    // The thread's hash in the name keeps two transpilers of one process from writing to the same
    // temporary file.
    temp += fmt::format(".{}.tmp", std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::error_code ec;
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) {
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::filesystem::rename(temp, options.built_in_results_file, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

// Names the compiler by path, size and modification time, and V8 by its version and flags, so a
// change to any of them makes both cache files stale. The options in kGlue are not part of it:
// changing them means changing this literal too, or stored built-in results of the old options are
// still served.
std::string Transpiler::Impl::cache_key() const {
    std::error_code ec;
    const auto size = std::filesystem::file_size(options.compiler_script, ec);
    const auto time = std::filesystem::last_write_time(options.compiler_script, ec);
    return fmt::format("quorle-tsc-cache 1 {} {} {} {}", options.compiler_script.string(), size,
                       time.time_since_epoch().count(), v8::ScriptCompiler::CachedDataVersionTag());
}

// Tries the memo, then the file. Both return a copy, because V8 reads the bytes after the memo's
// lock is released and another transpiler may replace them by then.
std::optional<std::pair<std::vector<std::uint8_t>, bool>> Transpiler::Impl::load_code_cache(
    const std::string& key) const {
    {
        auto& memo = code_cache_memo();
        std::lock_guard lock(memo.mutex);
        if (memo.key == key && !memo.bytes.empty()) return std::pair(memo.bytes, true);
    }
    if (options.code_cache_file.empty()) return std::nullopt;
    auto text = read_file(options.code_cache_file);
    const std::string header = key + '\n';
    if (!text || !text->starts_with(header)) return std::nullopt;
    std::vector<std::uint8_t> bytes(text->begin() + static_cast<std::ptrdiff_t>(header.size()), text->end());
    auto& memo = code_cache_memo();
    std::lock_guard lock(memo.mutex);
    // Filling the memo lets a restart after an idle stop find the bytes without reading the file
    // again.
    memo.key = key;
    memo.bytes = bytes;
    return std::pair(std::move(bytes), false);
}

void Transpiler::Impl::store_code_cache(const std::string& key, std::vector<std::uint8_t> bytes,
                                        bool write_file) const {
    {
        auto& memo = code_cache_memo();
        std::lock_guard lock(memo.mutex);
        memo.key = key;
        memo.bytes = bytes;
    }
    if (!write_file || options.code_cache_file.empty()) return;
    // Written beside and renamed, so that a reader never sees half a file.
    auto temp = options.code_cache_file;
    temp += fmt::format(".{}.tmp", std::hash<std::thread::id>{}(std::this_thread::get_id()));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        // The key line is what load_code_cache() compares before it takes the rest as V8's bytes.
        out << key << '\n';
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            // Logged at debug level and otherwise ignored, since a missing cache only makes a
            // later start slower.
            base::log::debug(kLogTarget, "Could not write the compiler code cache {}", temp.string());
            std::error_code ec;
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, options.code_cache_file, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

// The body of the compiler thread. It loads the compiler, publishes the outcome, then loops:
// requests come first, then warm-up runs, then the code cache, and finally the warm flag. A failed
// load does not end the thread, which stays to answer requests with the error.
void Transpiler::Impl::run(bool first) {
    const auto started_at = std::chrono::steady_clock::now();
    // The isolate uses the allocator until Dispose(), so it is declared outside the inner block
    // and freed after the isolate is gone.
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    v8::Isolate::CreateParams params;
    params.array_buffer_allocator = allocator.get();
    v8::Isolate* isolate = v8::Isolate::New(params);
    {
        // These scopes must be left before the isolate is disposed, which is why everything that
        // holds a V8 handle lives in this block.
        v8::Isolate::Scope isolate_scope(isolate);
        v8::HandleScope handle_scope(isolate);
        v8::Local<v8::Context> context = v8::Context::New(isolate);
        v8::Context::Scope context_scope(context);

        v8::Local<v8::UnboundScript> compiler;
        v8::Local<v8::Function> transpile_fn;
        // Stays true unless V8 accepts the cached bytes; it decides below whether a new code cache
        // is written.
        bool fresh_compile = true;
        bool from_memo = false;
        const std::string key = cache_key();
        // Fills `compiler`, `transpile_fn`, `fresh_compile` and `from_memo` for the rest of run().
        // The two handles are declared outside so that they outlast this call.
        const auto load = [&]() -> base::Result<void> {
            auto text = read_file(options.compiler_script);
            if (!text) {
                return base::fail(fmt::format("Could not read the TypeScript compiler {}",
                                              options.compiler_script.string()));
            }
            v8::TryCatch try_catch(isolate);
            v8::ScriptOrigin origin(isolate, js_string(isolate, "typescript.js"));
            auto cached = load_code_cache(key);
            // BufferNotOwned leaves the bytes with `cached`, which therefore has to stay alive
            // until the compilation below is done.
            auto* cached_data = cached ? new v8::ScriptCompiler::CachedData(
                                             cached->first.data(), static_cast<int>(cached->first.size()),
                                             v8::ScriptCompiler::CachedData::BufferNotOwned)
                                       : nullptr;
            // The source takes ownership of cached_data.
            v8::ScriptCompiler::Source source(js_string(isolate, *text), origin, cached_data);
            // Cached bytes that V8 refuses are no error: it compiles from the source text instead
            // and marks them as rejected, which is read just below.
            if (!v8::ScriptCompiler::CompileUnboundScript(
                     isolate, &source,
                     cached ? v8::ScriptCompiler::kConsumeCodeCache : v8::ScriptCompiler::kNoCompileOptions)
                     .ToLocal(&compiler)) {
                return base::fail("The TypeScript compiler does not compile");
            }
            if (cached) {
                fresh_compile = source.GetCachedData()->rejected;
                from_memo = cached->second;
            }
            // The script is run for its side effect, the global `ts`. The unbound form is kept
            // because CreateCodeCache() needs it after the warm-up.
            if (compiler->BindToCurrentContext()->Run(context).IsEmpty()) {
                return base::fail("The TypeScript compiler failed to start");
            }
            v8::Local<v8::Value> factory;
            v8::Local<v8::Value> ts;
            v8::Local<v8::Value> fn;
            v8::Local<v8::Value> arg;
            // The glue evaluates to a function that takes `ts` and returns the transpile function,
            // hence a run followed by a call. ToLocalChecked() aborts the process if kGlue has a
            // syntax error.
            if (!v8::Script::Compile(context, js_string(isolate, kGlue))
                     .ToLocalChecked()
                     ->Run(context)
                     .ToLocal(&factory) ||
                !context->Global()->Get(context, js_string(isolate, "ts")).ToLocal(&ts) || !ts->IsObject() ||
                !factory.As<v8::Function>()->Call(context, v8::Undefined(isolate), 1, &ts).ToLocal(&fn) ||
                !fn->IsFunction()) {
                return base::fail("The TypeScript compiler defines no `ts`");
            }
            transpile_fn = fn.As<v8::Function>();
            return {};
        };
        auto loaded = load();
        {
            std::lock_guard lock(mutex);
            stats.startup = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - started_at);
            stats.code_cache_used = loaded && !fresh_compile;
            // Without setting `warm` here, wait_until_warm() would go on waiting for a compiler
            // that cannot start. A successful restart clears the error of an earlier attempt.
            if (!loaded) {
                startup_error = loaded.error();
                warm = true;
            } else {
                startup_error.reset();
            }
        }
        if (!loaded) {
            base::log::warn(kLogTarget, "{}", loaded.error().message());
        } else {
            base::log::debug(kLogTarget, "TypeScript compiler started in {} ms{}",
                             stats.startup.count() / 1000, fresh_compile ? "" : " from its code cache");
        }
        warm_changed.notify_all();

        // Runs one transpile and turns a thrown error into a failed result with the error's
        // message. The handle scope of its own frees the handles of each call, which would
        // otherwise pile up for as long as the thread lives.
        const auto call = [&](std::string_view source,
                              std::string_view file_name) -> base::Result<std::string> {
            v8::HandleScope scope(isolate);
            v8::TryCatch try_catch(isolate);
            v8::Local<v8::Value> args[] = {js_string(isolate, source), js_string(isolate, file_name)};
            v8::Local<v8::Value> out;
            if (!transpile_fn->Call(context, v8::Undefined(isolate), 2, args).ToLocal(&out) ||
                !out->IsString()) {
                v8::Local<v8::Value> message;
                std::string text = "TypeScript compilation failed";
                if (try_catch.HasCaught() && try_catch.Exception()->IsObject() &&
                    try_catch.Exception()
                        .As<v8::Object>()
                        ->Get(context, js_string(isolate, "message"))
                        .ToLocal(&message) &&
                    message->IsString()) {
                    text = to_utf8(isolate, message.As<v8::String>());
                }
                return base::fail(std::move(text));
            }
            return to_utf8(isolate, out.As<v8::String>());
        };

        int warm_left = loaded && first ? options.warm_up_runs : 0;
        // Leaves the cache to be written only by a first start that compiled from source. A
        // restart skips the warm-up, so its cache would lack the functions that the warm-up
        // compiles.
        bool cache_written = !fresh_compile || !first;
        // A start from the memo also leaves the cache for later program runs.
        if (loaded && from_memo && !options.code_cache_file.empty() &&
            !std::filesystem::exists(options.code_cache_file)) {
            // Here load_code_cache() finds the memo again, and storing its bytes creates the file
            // that was absent.
            if (auto cached = load_code_cache(key)) store_code_cache(key, std::move(cached->first), true);
        }
        for (;;) {
            std::unique_ptr<Request> request;
            {
                std::unique_lock lock(mutex);
                const auto has_work = [&] {
                    // `!warm` gives the loop one last pass to set the flag even when no warm-up or
                    // cache write is due.
                    return stopping || !queue.empty() || warm_left > 0 || !cache_written || !warm;
                };
                // The compiler's heap is the largest part of a session's memory; results stay cached.
                if (options.idle_stop.count() > 0) {
                    // The wait gives up only if there is still no work after idle_stop. Clearing
                    // `running` under the same lock closes the gap to transpile(): a request is
                    // either seen in the queue here or finds `running` false and starts a new
                    // thread.
                    if (!wake.wait_for(lock, options.idle_stop, has_work)) {
                        running = false;
                        break;
                    }
                } else {
                    wake.wait(lock, has_work);
                }
                // Checked before the queue, so that a stop is not delayed by waiting requests,
                // which the destructor answers.
                if (stopping) break;
                if (!queue.empty()) {
                    request = std::move(queue.front());
                    queue.pop_front();
                }
            }
            if (request) {
                auto result = startup_error ? base::Result<std::string>(std::unexpected(*startup_error))
                                            : call(request->source, request->file_name);
                // Failures are not cached, so a source with errors is compiled again each time it
                // is asked for.
                if (result) {
                    std::lock_guard lock(mutex);
                    ++stats.transpiled;
                    const bool built_in = request->file_name.starts_with(kBuiltInScheme);
                    // Stored before the promise is set, so a caller that repeats its request
                    // afterwards gets a cache hit. Two threads that ask for the same new source at
                    // once may both compile it; the second entry is a harmless duplicate.
                    cache.emplace(std::hash<std::string_view>{}(request->source),
                                  CacheEntry{request->kind, request->source, *result, built_in});
                    if (built_in) store_built_in_results();
                }
                request->result.set_value(std::move(result));
                continue;
            }
            // One run per pass, so a request that arrives during the warm-up waits for a single
            // run at most. The trailing comment makes each text differ: three runs end in 2, 1 and
            // 0. These results bypass the cache and the stats.
            if (warm_left > 0) {
                --warm_left;
                if (auto out =
                        call(fmt::format("{}// warm-up {}\n", kWarmUpSample, warm_left), "warm-up.tsx");
                    !out) {
                    base::log::warn(kLogTarget, "Warm-up transpile failed: {}", out.error().message());
                }
                continue;
            }
            if (!cache_written) {
                // Made after the warm-up, so the cache holds the compiled functions that transpiling uses.
                cache_written = true;
                if (loaded) {
                    std::unique_ptr<v8::ScriptCompiler::CachedData> data(
                        v8::ScriptCompiler::CreateCodeCache(compiler));
                    if (data)
                        store_code_cache(
                            key, std::vector<std::uint8_t>(data->data, data->data + data->length), true);
                }
            }
            {
                std::lock_guard lock(mutex);
                warm = true;
            }
            warm_changed.notify_all();
        }
    }
    // Comes after the inner block has released its handles, and before `allocator` is destroyed on
    // return.
    isolate->Dispose();
    base::return_freed_memory();
}

Transpiler::Transpiler(TranspilerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

// Takes the waiting requests away under the lock, lets the thread finish and answer the one it is
// working on, and joins it before failing the rest. The thread uses a plain pointer to Impl, so it
// must have ended before impl_ is freed.
Transpiler::~Transpiler() {
    std::deque<std::unique_ptr<Request>> orphans;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
        orphans.swap(impl_->queue);
    }
    impl_->wake.notify_all();
    if (impl_->thread.joinable()) impl_->thread.join();
    for (auto& request : orphans) request->result.set_value(base::fail("The transpiler has stopped"));
}

TranspilerOptions Transpiler::default_options() {
    TranspilerOptions options;
    options.compiler_script = QUORLE_TYPESCRIPT_JS;
    options.code_cache_file = QUORLE_TYPESCRIPT_CACHE;
    // The built-in results sit beside the code cache: "tsc.bin" gives "tsc.bin.ext". Without a
    // code cache path they are kept in memory only.
    if (!options.code_cache_file.empty()) {
        options.built_in_results_file = options.code_cache_file;
        options.built_in_results_file += ".ext";
    }
    return options;
}

Transpiler& Transpiler::shared() {
    // The platform is started first so that it outlives this static, whose thread disposes an isolate.
    init_script_platform();
    static Transpiler transpiler(default_options());
    return transpiler;
}

// Does nothing while a thread is running or the transpiler is stopping. The caller must not hold
// the mutex, which is taken here.
void Transpiler::start() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->running || impl_->stopping) return;
    // A compiler that stopped when idle takes no lock on its way out, so it is joined under this one.
    if (impl_->thread.joinable()) impl_->thread.join();
    // Set by the starter and not by the new thread, so a second caller cannot start another one
    // before the first gets going.
    impl_->running = true;
    const bool first = !impl_->ever_started;
    impl_->ever_started = true;
    init_script_platform();
    impl_->thread = std::thread([impl = impl_.get(), first] { impl->run(first); });
}

bool Transpiler::running() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->running;
}

// Blocks until the compiler thread has answered, so that thread itself must not call it.
// JavaScript is returned as it is, without the cache or the compiler.
base::Result<std::string> Transpiler::transpile(std::string_view source, std::string_view file_name,
                                                SourceKind kind) {
    if (kind == SourceKind::JavaScript) return std::string(source);
    const std::size_t hash = std::hash<std::string_view>{}(source);
    std::string name(file_name);
    // The TypeScript compiler chooses its syntax by extension, so the name has to agree with the
    // kind. "a.mts" does not end in ".ts" and becomes "a.mts.ts", which is then the name shown in
    // error messages.
    if (!url_path(name).ends_with(extension_for(kind))) name += extension_for(kind);
    auto request = std::make_unique<Request>(Request{std::string(source), std::move(name), kind, {}});
    // Taken before the request moves into the queue, after which this function no longer owns it.
    auto result = request->result.get_future();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->load_built_in_results();
        auto [first, last] = impl_->cache.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (it->second.kind == kind && it->second.source == source) {
                ++impl_->stats.cache_hits;
                return it->second.output;
            }
        }
        // Checked under the lock the destructor uses to empty the queue, so no request can slip in
        // afterwards and wait forever. Cached results are still returned before this point.
        if (impl_->stopping) return base::fail("The transpiler has stopped");
        impl_->queue.push_back(std::move(request));
    }
    // Called after the lock above is released, since start() takes the same mutex. It brings back
    // a compiler that has stopped when idle.
    start();
    impl_->wake.notify_one();
    return result.get();
}

Transpiler::Stats Transpiler::stats() const {
    std::lock_guard lock(impl_->mutex);
    Stats stats = impl_->stats;
    // The flag is kept outside the stored stats, so it is filled into the copy.
    stats.warm = impl_->warm;
    return stats;
}

void Transpiler::wait_until_warm() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->warm) return;
    }
    start();
    std::unique_lock lock(impl_->mutex);
    // Testing the flag under the lock catches a compiler that became warm between start() and this
    // wait. A failed start ends the wait too, so returning does not prove that the compiler works.
    impl_->warm_changed.wait(lock, [&] { return impl_->warm; });
}

}  // namespace quorle::script
