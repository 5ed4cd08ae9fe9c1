/*
 * Loads the user's modules for one server by generating a root module that imports each of them
 * and running that root. The modules folder under the home directory is scanned first, the URLs
 * found become import statements, and the runtime then loads and evaluates the resulting source.
 * Each step needs the one before it, and the first that fails ends the load. Problems are logged
 * in every case, but only those from loading or evaluating the root are also returned as text.
 */
#include "core/src/session/runtime/script_engine/user_modules.hpp"

#include <fmt/format.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "base/error.hpp"
#include "base/log.hpp"
#include "base/path_text.hpp"
#include "base/utf8.hpp"
#include "core/src/lib/home_dir.hpp"
#include "core/src/session/runtime/script_engine/log_target.hpp"
#include "script_runtime/module_url.hpp"

namespace quorle::core {
namespace {

namespace fs = std::filesystem;

// A single-quoted script string literal holding `text`.
std::string quoted_literal(std::string_view text) {
    // Quotes, backslashes and line breaks would end or break the literal, so they are escaped: a'b
    // becomes 'a\'b'.
    std::string out = "'";
    for (const char c : text) {
        switch (c) {
            case '\'':
                out += "\\'";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be
                // negative, count as below 0x20 and be escaped, which would split its character.
                // With it, only control bytes get here, and a tab becomes \x09, padded because \x
                // takes exactly two digits.
                if (static_cast<unsigned char>(c) < 0x20) {
                    out += fmt::format("\\x{:02x}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    out += '\'';
    return out;
}

// The comparison is case-sensitive and looks only at the end of the name: "a.d.ts" is accepted,
// "a.JS" and "a.mjs" are not.
bool has_module_extension(std::string_view name) {
    return name.ends_with(".js") || name.ends_with(".ts") || name.ends_with(".jsx") || name.ends_with(".tsx");
}

// The URLs of the folder's module files in listing order. Any entry that cannot be handled fails the whole
// scan, so that a folder never loads half of its modules.
base::Result<std::vector<std::string>> scan_modules_folder(const fs::path& folder) {
    std::error_code ec;
    // The error_code overloads report through ec instead of throwing, so each of these calls needs
    // its own look at ec.
    fs::directory_iterator it(folder, ec);
    if (ec) {
        return base::fail(fmt::format("Could not read from modules directory: {}", base::plain_path(folder)),
                          base::system_error(ec));
    }
    std::vector<std::string> urls;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const fs::directory_entry& entry = *it;
        // The listing's own type, links not followed: links and folders are skipped whatever they point to.
        const fs::file_status status = entry.symlink_status(ec);
        if (ec) break;
        // This comes before the name checks, so a folder or link with an unusable name is skipped
        // and does not fail the scan.
        if (!fs::is_regular_file(status)) continue;
        const std::string name = entry.path().filename().string();
        // Checked before the extension, so a regular file with such a name fails the scan even
        // when it is no module.
        if (!base::is_valid_utf8(name)) return base::fail("File name contains invalid UTF-8");
        if (!has_module_extension(name)) continue;
        auto url = script::file_url_from_path(entry.path());
        if (!url) return base::fail("Failed to convert file path to URL", std::move(url.error()));
        base::log::info(kScriptEngineLogTarget, "Found module: {}", *url);
        urls.push_back(std::move(*url));
    }
    // An iterator that hits an error becomes the end iterator, so the loop can finish normally
    // after a failed increment. Only this check tells a complete listing from one that broke off,
    // and the breaks above land here too.
    if (ec) return base::fail("Failed to read directory entry", base::system_error(ec));
    return urls;
}

// What the log shows of a failure: its text, then every cause.
void warn_load_failure(const base::Error& error) {
    base::log::warn(kScriptEngineLogTarget, "Failed to load modules: {}", error.full_description());
}

}  // namespace

std::string user_modules_root_source(std::span<const std::string> urls) {
    std::string source;
    for (const std::string& url : urls) {
        if (!source.empty()) source += '\n';
        source += fmt::format("import {};", quoted_literal(url));
    }
    return source;
}

// A returned text means that loading or evaluating the root failed. Nullopt covers success, but
// also no home directory, no modules folder, a failed scan and a folder without modules, which
// show up only in the log.
std::optional<std::string> load_user_modules(script::JsRuntime& runtime, std::string_view server_name) {
    auto home = home_dir();
    if (!home) {
        warn_load_failure(base::Error("Failed to get quorle home directory", home.error()));
        return std::nullopt;
    }
    const fs::path folder = *home / fs::path(std::string(server_name)) / "modules";

    std::error_code ec;
    // With an error_code, exists gives false when the check itself fails, so that case is also
    // logged as an absent folder and ends quietly.
    if (!fs::exists(folder, ec)) {
        base::log::info(kScriptEngineLogTarget, "Modules directory does not exist: {}",
                        base::plain_path(folder));
        return std::nullopt;
    }
    auto urls = scan_modules_folder(folder);
    if (!urls) {
        warn_load_failure(urls.error());
        return std::nullopt;
    }
    if (urls->empty()) {
        base::log::info(kScriptEngineLogTarget, "No modules found in directory: {}",
                        base::plain_path(folder));
        return std::nullopt;
    }

    // A single root ties the modules together: one that cannot be loaded or parsed keeps all the
    // others from running.
    const std::string source = user_modules_root_source(*urls);
    base::log::info(kScriptEngineLogTarget, "Loading {} modules with code:\n{}", urls->size(), source);
    auto root = runtime.load_main_module(kUserModulesSpecifier, source);
    if (!root) {
        warn_load_failure(root.error());
        return fmt::format("No module was run: {}", root.error().full_description());
    }

    // User code runs from here on. When one module throws, those imported before it may already
    // have run, and what they did is not undone here.
    auto evaluated = runtime.evaluate_module(*root);
    if (!evaluated) {
        const base::Error& error = evaluated.error().error;
        // The kind of failure only selects the wording in the log; the returned text is the same
        // for both.
        if (evaluated.error().kind == script::ModuleEvaluationError::Kind::EventLoop) {
            warn_load_failure(error);
        } else {
            base::log::warn(kScriptEngineLogTarget, "Failed to evaluate modules: {}",
                            error.full_description());
        }
        return fmt::format("A module failed while loading: {}", error.full_description());
    }
    base::log::info(kScriptEngineLogTarget, "Successfully loaded {} modules", urls->size());
    return std::nullopt;
}

}  // namespace quorle::core
