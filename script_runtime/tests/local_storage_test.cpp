/*
 * Tests localStorage as scripts see it, with a storage folder inside a temporary directory. The
 * fixture can close and recreate its runtime on the same folder, which shows what was really
 * written to disk.
 */
#include <gtest/gtest.h>

#include "script_runtime/js_runtime.hpp"
#include "script_runtime/tests/support/runtime_fixture.hpp"
#include "script_runtime/web_storage.hpp"

namespace quorle::script {
namespace {

using testing::RuntimeTest;
using testing::TempDir;

class LocalStorageTest : public RuntimeTest {
  protected:
    void SetUp() override { ASSERT_TRUE(reopen()); }
    // The old runtime is destroyed before the new one is made, so two of them never have the
    // folder open at once and the new one starts from what was stored.
    JsRuntime* reopen() {
        runtime_.reset();
        RuntimeOptions options;
        options.web_storage_dir = folder();
        return make_runtime(std::move(options));
    }
    // Two levels below the temporary directory, neither of them created by the fixture.
    std::filesystem::path folder() const { return dir_.path() / "server" / "localstorage"; }

    TempDir dir_;
};

TEST_F(LocalStorageTest, ItemsPersistInTheFolderAcrossRuntimes) {
    // The runtime already exists here, so merely offering localStorage must not create the folder.
    EXPECT_FALSE(std::filesystem::exists(folder()));
    eval(R"(
        localStorage.setItem('hp', 120);
        localStorage.setItem('name', 'Orc \u00e9');
        localStorage.setItem('hp', 99);
        localStorage.gold = 5;
    )");
    EXPECT_TRUE(std::filesystem::exists(folder() / WebStorage::kFileName));
    ASSERT_TRUE(reopen());
    // Values come back as strings. Setting hp a second time replaces 120 with 99 and adds no item,
    // so the length is 3.
    EXPECT_EQ(eval("[localStorage.getItem('hp'), localStorage.name, localStorage.gold, "
                   "localStorage.length].join('|')"),
              "99|Orc \xC3\xA9|5|3");
    // Keys keep the order in which they were first set.
    EXPECT_EQ(eval("[localStorage.key(0), localStorage.key(2), localStorage.key(3), "
                   "Object.keys(localStorage)].join('|')"),
              "hp|gold||hp,name,gold");
    EXPECT_EQ(eval("String(localStorage.getItem('missing')) + ' ' + typeof localStorage.missing + ' ' + "
                   "('hp' in localStorage)"),
              "null undefined true");
    EXPECT_EQ(eval("delete localStorage.hp; localStorage.removeItem('name'); localStorage.length"), "1");
    EXPECT_EQ(eval("localStorage.clear(); localStorage.length"), "0");
}

TEST_F(LocalStorageTest, StoredNamesDoNotHideTheMethods) {
    // The item is reachable through getItem, while the property of that name remains the method.
    EXPECT_EQ(eval("localStorage.setItem('getItem', 'x'); typeof localStorage.getItem + ' ' + "
                   "localStorage.getItem('getItem')"),
              "function x");
    EXPECT_EQ(eval("try { localStorage.setItem('only key') } catch (e) { e.name }"), "TypeError");
}

TEST_F(LocalStorageTest, AnUnusableFolderThrowsToTheScript) {
    // A regular file takes the name server, so no directory can be created beneath it.
    dir_.write("server", "a file where the server folder should be");
    const std::string thrown =
        eval("try { localStorage.setItem('a', 'b'); 'stored' } catch (e) { e.message }");
    EXPECT_TRUE(thrown.starts_with("localStorage: could not create")) << thrown;
}

TEST(LocalStorageAbsent, NoFolderMeansNoLocalStorage) {
    asio::io_context io;
    auto runtime = JsRuntime::create(io, {});
    ASSERT_TRUE(runtime);
    EXPECT_EQ(testing::eval_text(**runtime, "typeof localStorage"), "undefined");
}

}  // namespace
}  // namespace quorle::script
