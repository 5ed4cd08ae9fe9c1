// The texts that the cloud backend builds without the network: status lines, path segments, body charsets
// and the service's origin.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "map/src/backends/cloud/body_text.hpp"
#include "map/src/backends/cloud/http_status.hpp"
#include "map/src/backends/cloud/map_service_url.hpp"
#include "map/src/backends/cloud/path_segment.hpp"

namespace quorle::map {
namespace {

TEST(CloudTexts, WritesTheStandardReasonPhraseOrSaysTheCodeIsUnknown) {
    // 299 and 599 belong to known classes but have no standard phrase, so the text must depend on
    // the whole code and not only on its first digit.
    const std::pair<long, const char*> cases[] = {
        {200, "200 OK"},
        {201, "201 Created"},
        {204, "204 No Content"},
        {302, "302 Found"},
        {401, "401 Unauthorized"},
        {404, "404 Not Found"},
        {418, "418 I'm a teapot"},
        {500, "500 Internal Server Error"},
        {503, "503 Service Unavailable"},
        {299, "299 <unknown status code>"},
        {599, "599 <unknown status code>"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(status_text(code), text) << code;
}

TEST(CloudTexts, EncodesEverythingButUnreservedBytesAsOneSegment) {
    // A name made of dots alone has each dot encoded, since "." and ".." would act as steps in a
    // path; "a.." is an ordinary name and keeps them. The accented e is two UTF-8 bytes, and each
    // gets its own escape.
    const std::pair<const char*, const char*> cases[] = {
        {"zone", "zone"},
        {"A-z_0.9~", "A-z_0.9~"},
        {"a/b?c", "a%2Fb%3Fc"},
        {"x#y z", "x%23y%20z"},
        {"50%", "50%25"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a..", "a.."},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"", ""},
    };
    for (const auto& [name, encoded] : cases) EXPECT_EQ(percent_encode_segment(name), encoded) << name;
}

TEST(CloudTexts, DecodesABodyByItsDeclaredCharset) {
    // The charset comes back in lower case and without quotes, and the parameter's name matches in
    // either case. A type without the parameter gives an empty string.
    EXPECT_EQ(charset_of("text/plain; charset=ISO-8859-1"), "iso-8859-1");
    EXPECT_EQ(charset_of("text/plain;format=flowed; Charset=\"utf-8\""), "utf-8");
    EXPECT_EQ(charset_of("application/json"), "");

    // E9 is an accented e in ISO-8859-1 and becomes C3 A9. With an empty or unknown charset the
    // body is read as UTF-8, where a lone E9 is malformed and turns into U+FFFD, the bytes EF BF
    // BD.
    EXPECT_EQ(body_text("caf\xE9", "iso-8859-1"), "caf\xC3\xA9");
    EXPECT_EQ(body_text("caf\xE9", ""), "caf\xEF\xBF\xBD");
    EXPECT_EQ(body_text("caf\xC3\xA9", "utf-8"), "caf\xC3\xA9");
    EXPECT_EQ(body_text("caf\xE9", "no-such-charset"), "caf\xEF\xBF\xBD");
}

TEST(CloudTexts, TakesTheServiceOriginFromTheEnvironmentFirst) {
    const char* before = std::getenv(kMapServiceUrlVariable);
    // Copied, because the pointer from getenv may go stale once setenv runs. The optional keeps an
    // unset variable apart from an empty one for the restore below.
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;

    ::setenv(kMapServiceUrlVariable, "https://maps.example.test", 1);
    EXPECT_EQ(map_service_url(), "https://maps.example.test");
    ::setenv(kMapServiceUrlVariable, "", 1);
    // An empty variable counts as unset, so the default applies.
    EXPECT_EQ(map_service_url(), default_map_service_url());

    if (saved) {
        ::setenv(kMapServiceUrlVariable, saved->c_str(), 1);
    } else {
        ::unsetenv(kMapServiceUrlVariable);
    }
}

}  // namespace
}  // namespace quorle::map
