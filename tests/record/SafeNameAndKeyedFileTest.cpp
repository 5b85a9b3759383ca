// The shared name check and the keyed JSON file.
#include <gtest/gtest.h>

#include "host/core/Files.h"
#include "host/core/SafeName.h"
#include "host/serial/KeyedSerializer.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

using host::serial::Json;
using host::serial::KeyedSerializer;

TEST(SafeName, RefusesEverythingThatCouldLeaveItsFolder) {
    // Three dots are an ordinary file name, unlike one or two, and a space, a leading dash or
    // bytes outside ASCII are accepted as well.
    for (const char* ok : {"abc", "6f1c2d3e-0000-4000-8000-000000000001", "20240102030405123", "a.b", "...",
                           "名字", "with space", "-leading"})
        EXPECT_TRUE(host::IsSafeName(ok)) << ok;
    // The explicit length 3 keeps the embedded NUL; without it the string would end after "a". The
    // last entry is one character over the limit, while a name of exactly the limit has to pass
    // below.
    const std::string bad[] = {"", ".", "..", "a/b", "/abs", "a\\b", "C:x", "a\nb", std::string("a\0b", 3),
                               "\x7f", "*", "a?", std::string(host::MaxSafeNameLength + 1, 'x')};
    for (auto& name : bad) EXPECT_FALSE(host::IsSafeName(name)) << name;
    EXPECT_TRUE(host::IsSafeName(std::string(host::MaxSafeNameLength, 'x')));

    LogCapture log;
    // The capture has to exist before this call, since the refusal is also checked through what it
    // logs.
    EXPECT_FALSE(host::SafeChildPath("/d", "../x"));
    EXPECT_TRUE(log.Contains("refused name"));
    EXPECT_EQ(host::SafeChildPath("/d", "x").value(), std::filesystem::path("/d/x"));
}

// The headless host supplies the data folder in which the default file lies.
class KeyedFile : public HeadlessHost {};

TEST_F(KeyedFile, SaveLoadExistsDeleteUnderKeys) {
    const Json a = {{"n", 1}}, b = {{"s", "two"}};
    // The steps build on one another: each relies on the keys and files that the ones before it
    // left behind.
    EXPECT_FALSE(KeyedSerializer::FileExists());
    EXPECT_FALSE(KeyedSerializer::KeyExists("a"));
    ASSERT_TRUE(KeyedSerializer::Save("a", "T", a));
    ASSERT_TRUE(KeyedSerializer::Save("b", "U", b));
    EXPECT_TRUE(KeyedSerializer::FileExists());
    EXPECT_EQ(KeyedSerializer::DefaultFile(), dataDir() / "keyed-default.json");
    EXPECT_EQ(KeyedSerializer::Load("a", "T").value(), a);
    EXPECT_EQ(KeyedSerializer::Load("b", "").value(), b);

    // Replacing a key keeps its place and the other keys.
    ASSERT_TRUE(KeyedSerializer::Save("a", "T", Json{{"n", 2}}));
    auto doc = KeyedSerializer::ReadDocument(KeyedSerializer::DefaultFile());
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->begin().key(), "a");
    // In the raw document an entry is an object with its payload under "value" and its type beside
    // it under "__type".
    EXPECT_EQ((*doc)["a"]["value"]["n"], 2);
    EXPECT_EQ((*doc)["b"]["__type"], "U");

    // The entry was saved as T, so asking for U fails and the error names the stored type.
    auto wrongType = KeyedSerializer::Load("a", "U");
    EXPECT_FALSE(wrongType);
    EXPECT_NE(wrongType.error().find("holds a T"), std::string::npos);
    EXPECT_FALSE(KeyedSerializer::Load("missing", ""));

    ASSERT_TRUE(KeyedSerializer::DeleteKey("a"));
    EXPECT_FALSE(KeyedSerializer::KeyExists("a"));
    EXPECT_TRUE(KeyedSerializer::KeyExists("b"));
    ASSERT_TRUE(KeyedSerializer::DeleteFile());
    EXPECT_FALSE(KeyedSerializer::FileExists());
    EXPECT_TRUE(KeyedSerializer::DeleteFile()); // nothing to delete is no error

    // SaveOnly leaves just its key.
    const auto other = dataDir() / "x.json";
    // The old key has to be in the file first, or its absence after SaveOnly would prove nothing.
    ASSERT_TRUE(KeyedSerializer::Save("old", "T", a, other));
    ASSERT_TRUE(KeyedSerializer::SaveOnly("new", "T", b, other));
    EXPECT_FALSE(KeyedSerializer::KeyExists("old", other));
    EXPECT_TRUE(KeyedSerializer::KeyExists("new", other));
}

TEST_F(KeyedFile, ACorruptFileIsNeitherReadNorOverwritten) {
    const auto path = dataDir() / "keyed-default.json";
    // The first four are text cut off in the middle, a top level that is no object, an entry that
    // is no object and an entry without "__type".
    for (const std::string text : {"{\"a\": ", "[1]", "{\"a\": 1}", "{\"a\": {\"value\": 1}}", ""}) {
        ASSERT_TRUE(host::WriteFileAtomic(path, text));
        EXPECT_FALSE(KeyedSerializer::Load("a", ""));
        EXPECT_FALSE(KeyedSerializer::KeyExists("a"));
        // Even saving an unrelated key must fail: writing a new document would wipe out whatever
        // the damaged one still holds.
        EXPECT_FALSE(KeyedSerializer::Save("b", "T", Json(1)));
        EXPECT_FALSE(KeyedSerializer::DeleteKey("a"));
        EXPECT_EQ(host::ReadFile(path).value(), text) << "the bad file must stay as it was";
    }
}

} // namespace
} // namespace tuvo::test
