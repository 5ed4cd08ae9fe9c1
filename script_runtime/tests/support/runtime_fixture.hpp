#pragma once
// Test helpers: a runtime on an io_context of the test's own, and scripts evaluated to text.

#include <gtest/gtest.h>

#include <asio/io_context.hpp>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "script_runtime/js_runtime.hpp"

namespace quorle::script::testing {

// The script's completion value through ToString, or "threw: " and the exception's detailed form.
std::string eval_text(JsRuntime& runtime, std::string_view source);

// A fresh, empty folder under the system temp folder, removed with the object.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    // Writes `text` to `name` inside the folder and returns the file's path.
    std::filesystem::path write(const std::string& name, std::string_view text) const;

  private:
    std::filesystem::path path_;
};

class RuntimeTest : public ::testing::Test {
  protected:
    // Creates the runtime; null (and a test failure) when creation fails.
    JsRuntime* make_runtime(RuntimeOptions options = {});
    std::string eval(std::string_view source) { return eval_text(*runtime_, source); }

    asio::io_context io_;
    std::unique_ptr<JsRuntime> runtime_;
};

}  // namespace quorle::script::testing
