// The creation record: its JSON forms (keyed, legacy, autosave) against golden
// fixtures, the reading rules, and refusal of malformed or hostile records.
#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "RecordSamples.h"
#include "host/core/Files.h"
#include "host/serial/KeyedSerializer.h"
#include "scene/CreationFile.h"

namespace tuvo::test::record {
namespace {

using namespace Creation::Model;
using Basic::BasicShapeType;
using host::serial::Json;

// A missing file gives a marker and not an empty text, so it cannot pass for an empty file and
// shows up plainly when a comparison fails.
std::string Text(const std::filesystem::path& p) { return host::ReadFile(p).value_or("<missing>"); }

class CreationRecord : public HeadlessHost {};

// The same sample is compared with what is read from the fixture and with the file written from
// it. A mistake made alike in reader and writer would pass a mere round trip but not this.
TEST_F(CreationRecord, KeyedFileMatchesGoldenFixtureBothWays) {
    const auto fixture = Fixture("20240102030405123.es.creation");
    auto read = ReadCreationFile(fixture);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->ESCreation);
    EXPECT_TRUE(read->SameSavedMembers(SampleRecord()));

    auto written = WriteCreationFile(SampleRecord(), dataDir());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->filename(), "20240102030405123.es.creation");
    // The texts are compared in full, so a changed member order, number form or indent fails here
    // even if the file would still be read.
    EXPECT_EQ(Text(*written), Text(fixture));

    // Exactly one key, the id, as the keyed file's layout says.
    auto doc = host::serial::KeyedSerializer::ReadDocument(*written);
    ASSERT_TRUE(doc);
    // The size is checked with an ASSERT because begin().key() needs at least one entry.
    ASSERT_EQ(doc->size(), 1u);
    EXPECT_EQ(doc->begin().key(), "20240102030405123");
    EXPECT_EQ((*doc)["20240102030405123"]["__type"], "Creation.Model.SaveModel");
}

// The autosave goes through the serializer's default file instead of one named after its id, and
// its side files use the stem "temp".
TEST_F(CreationRecord, AutosaveMatchesGoldenFixtureAndLivesInTheDefaultFile) {
    const auto fixture = Fixture("keyed-default.json");
    auto read = ReadAutosave(fixture);
    ASSERT_TRUE(read) << read.error();
    EXPECT_TRUE(read->SameSavedMembers(SampleAutosave()));
    EXPECT_EQ(read->SideFileStem(), "temp");

    EXPECT_FALSE(HasAutosave());
    ASSERT_TRUE(WriteAutosave(SampleAutosave()));
    EXPECT_TRUE(HasAutosave());
    const auto defaultFile = host::serial::KeyedSerializer::DefaultFile();
    EXPECT_EQ(defaultFile.parent_path(), dataDir());
    EXPECT_EQ(Text(defaultFile), Text(fixture));
    ASSERT_TRUE(DeleteAutosave());
    // Deleting takes the file itself away rather than leaving an empty document behind.
    EXPECT_FALSE(std::filesystem::exists(defaultFile));
    EXPECT_FALSE(HasAutosave());
}

// A legacy record has no keyed wrapper and is read with ESCreation false, which is why its side
// file stem has no ".es". The fixture also leaves out lists, and the reader has to accept that.
TEST_F(CreationRecord, LegacyFileReadsWithTheOldWritersQuirks) {
    auto read = ReadCreationFile(Fixture("20230101000000007.creation"));
    ASSERT_TRUE(read) << read.error();
    const SaveModel& m = read.value();
    EXPECT_FALSE(m.ESCreation);
    EXPECT_EQ(m.CreationStem(), "20230101000000007");
    EXPECT_EQ(m.SideFileStem(), "20230101000000007");
    EXPECT_EQ(m.Version(), 2);
    // Both levels are optional, so they are checked before the dereference below.
    ASSERT_TRUE(m.modelPlayer && m.modelPlayer->child);
    const auto& shapes = *m.modelPlayer->child;
    ASSERT_EQ(shapes.size(), 2u);
    // No colours list but one colour: the colour is kept for the rebuild.
    EXPECT_FALSE(shapes[0].colors.has_value());
    EXPECT_EQ(shapes[0].Color(), host::Color(0.25f, 0.5f, 0.75f, 1));
    EXPECT_EQ(shapes[0].Type(), BasicShapeType::Cube);
    EXPECT_EQ(shapes[1].Type(), BasicShapeType::Customize);
    // A group with two empty lists differs from one with none (only the first is rebuilt).
    ASSERT_TRUE(m.modelPlayer->childGroup);
    const auto& groups = *m.modelPlayer->childGroup;
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups[0].childGroup && groups[0].childShape3Ds);
    // The negated "or" demands that both lists are absent, where the group above must have both,
    // even though they are empty.
    EXPECT_FALSE(groups[1].childGroup || groups[1].childShape3Ds);
    // The null link entry is left out; absent timeline lists read as empty.
    ASSERT_EQ(m.animationLinkInfos.size(), 1u);
    EXPECT_EQ(m.animationLinkInfos[0], (AnimationLinkInfo{"legacy-shape-1", 1, 3}));
    EXPECT_TRUE(m.itemModels.empty());
    EXPECT_TRUE(m.durationModels.empty());
}

TEST_F(CreationRecord, JsonRoundTripIsIdentical) {
    // The default SaveModel stands for a record with nothing set, where the optional parts are
    // absent and the texts are at their defaults.
    for (const SaveModel& m : {SampleRecord(), SampleAutosave(), SaveModel{}}) {
        const Json first = ToJson(m);
        auto back = SaveModelFromJson(first);
        ASSERT_TRUE(back) << back.error();
        EXPECT_TRUE(back->SameSavedMembers(m));
        EXPECT_EQ(host::serial::DumpJson(ToJson(back.value())), host::serial::DumpJson(first));
    }
    // Through text as well, including a float that has no short decimal form.
    SaveModel m = SampleRecord();
    // One third has no exact decimal or binary form, so a writer that prints too few digits would
    // read back as another float. The position adds a very small value and one close to the
    // float's limit of about 3.4028e38, which must still be accepted.
    m.width = 1.0f / 3.0f;
    m.modelPlayer->position = {1e-30f, -3.4e38f, 123456.789f};
    auto back = SaveModelFromJson(*host::serial::ParseJson(host::serial::DumpJson(ToJson(m))));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->width, m.width);
    EXPECT_EQ(back->modelPlayer->position, m.modelPlayer->position);
}

// Groups are pruned from the bottom up by whether a shape lies anywhere below them. "holds-empty"
// has a child group but no shape, so it goes. "holds-shape" stays because of its one shape, yet it
// loses its empty child, and its list of groups then becomes null.
TEST_F(CreationRecord, EmptyListsAreNullAndShapelessGroupsAreLeftOut) {
    SaveModel m;
    m.modelPlayer.emplace();
    Basic::Shape3DGroupTree empty, holdsEmpty, holdsShape;
    empty.name = "empty";
    holdsEmpty.name = "holds-empty";
    holdsEmpty.childGroup = std::vector{empty};
    holdsEmpty.childShape3Ds = std::vector<Basic::BasicShapeModel>{};
    holdsShape.name = "holds-shape";
    holdsShape.childGroup = std::vector{empty};
    holdsShape.childShape3Ds = std::vector{Basic::BasicShapeModel{}};
    m.modelPlayer->child = std::vector<Basic::BasicShapeModel>{};
    m.modelPlayer->childGroup = std::vector{empty, holdsEmpty, holdsShape};

    const Json j = ToJson(m);
    EXPECT_TRUE(j["modelPlayer"]["child"].is_null());
    ASSERT_EQ(j["modelPlayer"]["childGroup"].size(), 1u);
    EXPECT_EQ(j["modelPlayer"]["childGroup"][0]["name"], "holds-shape");
    EXPECT_TRUE(j["modelPlayer"]["childGroup"][0]["childGroup"].is_null());

    // Without any shape both lists of the root are null.
    m.modelPlayer->childGroup = std::vector{empty, holdsEmpty};
    const Json none = ToJson(m);
    EXPECT_TRUE(none["modelPlayer"]["child"].is_null());
    EXPECT_TRUE(none["modelPlayer"]["childGroup"].is_null());
    // What was left out does not come back: empty lists written as null read as absent. A record
    // with such lists therefore differs from its own copy after one write and read.
    auto back = SaveModelFromJson(none);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->modelPlayer->child || back->modelPlayer->childGroup);
}

// An empty text means version 1. A whole number, with a sign or blanks around it allowed, counts
// as itself, and anything else gives 2. So "1e3" is neither 1000 nor the 1 it begins with, and
// 99999999999 falls back to 2 because it does not fit an int.
TEST(CreationRecordRules, VersionText) {
    const std::pair<const char*, int> cases[] = {
        {"2", 2}, {"", 1}, {"2.0", 2}, {"abc", 2}, {"-1", -1}, {"3", 3}, {" 7 ", 7}, {"+4", 4},
        {"99999999999", 2}, {"-", 2}, {"1e3", 2},
    };
    for (auto [text, expected] : cases) {
        SaveModel m;
        m.version = text;
        EXPECT_EQ(m.Version(), expected) << '"' << text << '"';
    }
    SaveModel m;
    m.SetVersion(10);
    EXPECT_EQ(m.version, "10");
}

// A stored zero can mean two things, and the mesh name decides: without one it is a cube, with one
// it is a customized shape. A type set to something else wins over the mesh name.
TEST(CreationRecordRules, ShapeTypeOfAStoredZero) {
    Basic::BasicShapeModel s;
    EXPECT_EQ(s.Type(), BasicShapeType::Cube);
    s.customizedMesh = "m";
    EXPECT_EQ(s.Type(), BasicShapeType::Customize);
    s.SetType(BasicShapeType::Star);
    EXPECT_EQ(s.Type(), BasicShapeType::Star);
}

TEST(CreationRecordRules, IdsAndStems) {
    std::tm t{};
    t.tm_year = 2024 - 1900;
    // tm_mon counts from 0, so this is January and prints as 01.
    t.tm_mon = 0;
    t.tm_mday = 2;
    t.tm_hour = 3;
    t.tm_min = 4;
    t.tm_sec = 5;
    // The id is 14 digits of date and time followed by the milliseconds without leading zeros, so
    // its length runs from 15 to 17. Ids from the same second therefore do not sort by time as
    // text: 100 ms ends in 05100, which comes before the 057 of 7 ms.
    EXPECT_EQ(FormatCreationId(t, 0), "202401020304050");
    EXPECT_EQ(FormatCreationId(t, 7), "202401020304057");
    EXPECT_EQ(FormatCreationId(t, 999), "20240102030405999");
    const std::regex idForm("[0-9]{15,17}");
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(std::regex_match(NewCreationId(), idForm));

    SaveModel m;
    m.id = "123";
    // ESCreation is true by default, which puts ".es" on the stem and keeps these side files apart
    // from those of a legacy creation with the same id.
    EXPECT_EQ(m.SideFileStem(), "123.es");
    m.ESCreation = false;
    EXPECT_EQ(m.SideFileStem(), "123");
    m.id = "temp";
    EXPECT_EQ(m.SideFileStem(), "temp");
    EXPECT_EQ(m.CreationStem(), "temp");

    EXPECT_EQ(KeyOfCreationFile("123.es.creation"), "123");
    // The key ends at the first ".es", not the last, and a name without ".es" before the extension
    // has no key at all.
    EXPECT_EQ(KeyOfCreationFile("a.es.b.es.creation"), "a");
    EXPECT_FALSE(KeyOfCreationFile("123.creation"));
    EXPECT_FALSE(CreationFileName("../123"));
    EXPECT_FALSE(CreationFileName(""));
}

// A location set on the model comes first, then the default for all models, and last the Creations
// folder in the data directory.
TEST_F(CreationRecord, LocationFallsBackToTheCreationsDirectory) {
    SaveModel m;
    EXPECT_EQ(m.Location(), (dataDir() / "Creations").string());
    m.SetLocation("/somewhere");
    EXPECT_EQ(m.Location(), "/somewhere");
    SaveModel::SetDefaultLocation("/gallery");
    EXPECT_EQ(SaveModel{}.Location(), "/gallery");
    // The default is shared by all models and outlives this test, so it is emptied again to keep
    // it from reaching the tests that follow.
    SaveModel::SetDefaultLocation("");
}

// Records that must be refused, each with the part of the message that says why.
TEST(CreationRecordRules, MalformedAndHostileRecordsAreRefused) {
    // Wraps the given members into the one shape of a small record, which is why the expected
    // messages speak of modelPlayer.child[0].
    const auto shape = [](const std::string& members) {
        return R"({"id":"1","modelPlayer":{"child":[{)" + members + R"(}]}})";
    };
    // The second text is a part of the message, in many rows with the path to the bad value, so a
    // changed path fails here too. Mesh names become file names, hence the refusal of separators,
    // "..", a zero byte, "*" and 201 letters. 1e39 is beyond a float's limit of about 3.4e38, and
    // 3000000000 is beyond an int's 2147483647; both must be refused, not wrapped or clipped.
    const std::pair<std::string, std::string> cases[] = {
        {shape(R"("type":343)"), "type 343 is not a shape type"},
        {shape(R"("type":-1)"), "is not a shape type"},
        {shape(R"("type":1.5)"), "type is not an integer"},
        {shape(R"("type":"1")"), "type is not an integer"},
        {shape(R"("customizedMesh":"../../etc/passwd")"), "customizedMesh is refused"},
        {shape(R"("customizedMesh":"a/b")"), "refused"},
        {shape(R"("customizedMesh":"a\\b")"), "refused"},
        {shape(R"("customizedMesh":"..")"), "refused"},
        {shape(R"("customizedMesh":"x\u0000y")"), "refused"},
        {shape(R"("customizedMesh":"*")"), "refused"},
        {shape(R"("customizedMesh":")" + std::string(201, 'a') + "\""), "refused"},
        {shape(R"("position":{"x":1,"y":"2","z":3})"), "modelPlayer.child[0].position.y is not a number"},
        {shape(R"("position":{"x":1,"z":3})"), "position.y is missing"},
        {shape(R"("localScale":{"x":1e39,"y":1,"z":1})"), "out of the float range"},
        {shape(R"("colors":{"r":1})"), "colors is not a list"},
        {shape(R"("colors":[5])"), "colors[0] is not an object"},
        {R"({"id":"../x"})", "id is refused"},
        {R"({"id":"a/b"})", "id is refused"},
        {R"({"id":5})", "id is not a text"},
        {R"({"lastSelectedItemId":3000000000})", "out of the int range"},
        {R"({"lastSelectedItemId":-3000000000})", "out of the int range"},
        {R"({"players":5})", "players is not a list"},
        {R"({"modelPlayer":[]})", "modelPlayer is not an object"},
        {R"({"modelPlayer":{"active":"yes"}})", "active is not true or false"},
        {R"({"modelPlayer":{"childGroup":[{"childGroup":[{"childShape3Ds":[{"type":0.5}]}]}]}})",
         "modelPlayer.childGroup[0].childGroup[0].childShape3Ds[0].type"},
        {R"({"animationLinkInfos":[{"min":"0"}]})", "animationLinkInfos[0].min is not an integer"},
        {R"({"version":2})", "version is not a text"},
        {R"([1,2])", "record is not an object"},
    };
    for (auto& [text, why] : cases) {
        auto json = host::serial::ParseJson(text);
        // The text has to be valid JSON, so that the refusal below comes from the record's own
        // rules and not from the parser.
        ASSERT_TRUE(json) << text << ": " << json.error();
        auto r = SaveModelFromJson(json.value());
        ASSERT_FALSE(r) << text;
        EXPECT_NE(r.error().find(why), std::string::npos) << text << " -> " << r.error();
    }
}

// Here the failures come from the file as a whole: cut short, empty, keyed wrongly, of another
// type or not valid UTF-8, in which the byte 0xff cannot occur. The 100000 nested brackets must
// end in an error as well and not use up the stack.
TEST_F(CreationRecord, BrokenCreationFilesFailCleanly) {
    const std::string good = Text(Fixture("20240102030405123.es.creation"));
    const std::pair<std::string, std::string> files[] = {
        {"1.es.creation", good.substr(0, good.size() / 2)},                  // truncated
        {"1.es.creation", "[]"},                                             // not an object
        {"20240102030405123.es.creation", R"({"20240102030405123": 5})"},    // entry without type
        {"1.es.creation", good},                                             // key is not the name's
        {"1.es.creation", R"({"1":{"__type":"Other.Type","value":{}}})"},   // another type
        {"1.es.creation", std::string(100000, '[') + std::string(100000, ']')}, // nesting
        {"1.es.creation", "{\"1\":{\"__type\":\"Creation.Model.SaveModel\",\"value\":{\"id\":\"\xff\"}}}"},
        {"2.creation", "{\"id\": \"2\", \"modelPlayer\": {\"child\": [{\"type\": 400}]}}"},
        {"3.creation", ""},
        {"4.es.creation", ""},
    };
    for (auto& [name, text] : files) {
        const auto path = dataDir() / name;
        // Several rows share a name, and each write replaces the file of the row before, so the
        // rows do not affect one another.
        ASSERT_TRUE(host::WriteFileAtomic(path, text));
        auto r = ReadCreationFile(path);
        EXPECT_FALSE(r) << name << ": " << text.substr(0, 60);
        // Callers show or log this text, so a refusal without a reason counts as a failure too.
        EXPECT_FALSE(r.error().empty());
    }
    EXPECT_FALSE(ReadCreationFile(dataDir() / "missing.es.creation"));
    EXPECT_FALSE(ReadCreationFile(dataDir() / "missing.creation"));
}

TEST_F(CreationRecord, AKeyedRecordMustCarryItsOwnKeyAsItsId) {
    // A well-formed file under the key "k", its record's id given.
    auto write = [&](const std::string& file, const std::string& key, const std::string& id) {
        // Saves through the serializer directly, with the key and the id given apart, because
        // WriteCreationFile takes no separate key and could not produce a file where the two
        // differ.
        SaveModel m = SampleRecord();
        m.id = id;
        const auto path = dataDir() / file;
        // This is an EXPECT because an ASSERT returns without a value, which does not compile in a
        // lambda that returns a path.
        EXPECT_TRUE(host::serial::KeyedSerializer::SaveOnly(key, SaveModelTypeName, ToJson(m), path));
        return path;
    };
    // The first row has a valid id that belongs to another key. The others have ids no creation
    // may carry, and the last is refused even though its id and key agree, since "temp" is the
    // autosave's.
    const struct {
        const char* file;
        const char* key;
        const char* id;
        const char* why;
    } refused[] = {
        {"20240102030405123.es.creation", "20240102030405123", "20990101000000000", "is not the file's key"},
        {"20240102030405124.es.creation", "20240102030405124", "temp", "cannot be a creation's"},
        {"20240102030405125.es.creation", "20240102030405125", "", "cannot be a creation's"},
        {"temp.es.creation", "temp", "temp", "cannot be a creation's"},
    };
    for (auto& c : refused) {
        auto r = ReadCreationFile(write(c.file, c.key, c.id));
        ASSERT_FALSE(r) << c.file;
        EXPECT_NE(r.error().find(c.why), std::string::npos) << r.error();
    }
    // The same helper with a matching id is read without complaint, which shows that the rows
    // above fail because of their ids and not because of how the file was made.
    auto ok = ReadCreationFile(write("20240102030405126.es.creation", "20240102030405126", "20240102030405126"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->id, "20240102030405126");
}

TEST_F(CreationRecord, WritingRefusesAnIdThatCannotNameAFile) {
    SaveModel m = SampleRecord();
    // Each of these would give a name without a stem or a path that leads out of the folder or
    // into another one.
    for (const char* id : {"", "..", "../escape", "a/b"}) {
        m.id = id;
        EXPECT_FALSE(WriteCreationFile(m, dataDir())) << id;
    }
    // Joined to the data directory, "../escape" would land in its parent, which the walk below
    // does not reach, so that place is checked by itself.
    EXPECT_FALSE(std::filesystem::exists(dataDir().parent_path() / "escape.es.creation"));
    // The walk goes into subfolders because "a/b" would put its file in one. A refused write must
    // leave nothing behind, not even a file named just ".es.creation" from the empty id.
    for (auto& e : std::filesystem::recursive_directory_iterator(dataDir()))
        EXPECT_EQ(e.path().string().find(".es.creation"), std::string::npos) << e.path();
}

} // namespace
} // namespace tuvo::test::record
