// Mesh side files: the binary record's layout, its strict reader, the mesh
// conversions, the path rule and deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <limits>
#include <cmath>

#include "RecordSamples.h"
#include "host/core/Files.h"
#include "host/serial/Nrbf.h"
#include "scene/AudioClipSample.h"
#include "scene/MeshUtil.h"
#include "scene/SerializableMeshInfo.h"

namespace tuvo::test::record {
namespace {

namespace fs = std::filesystem;
using Common::Mesh::MeshFileError;
using Common::Mesh::MeshUtil;
using Common::Mesh::SerializableMeshInfo;

// Checks mesh side files from the raw bytes up to whole meshes on disk. The byte-level tests start
// from SmallInfo(), a square of four vertices and two triangles in two sub-meshes, serialise it
// with ToBytes(), damage one spot and expect FromBytes() to refuse it with a matching reason.
// Tests on the MeshSideFiles fixture work under dataDir() and run loads and saves to their end
// with Finish(), which is where a failure is thrown. The path, save and delete tests share one
// naming rule: a creation path puts the file beside the creation with its name as prefix, and an
// empty path puts it directly in the data directory.
SerializableMeshInfo SmallInfo() {
    SerializableMeshInfo info;
    info.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
    info.triangles = {0, 1, 2, 1, 3, 2};
    info.uv = {0, 0, 1, 0, 0, 1, 1, 1};
    info.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
    info.subMeshCount = 2;
    info.subTrianglesCount = {3, 3};
    return info;
}

// Copies the number in the machine's own byte order, which matches the stream only on a
// little-endian host. The four bytes from the offset must already exist, since memcpy doesn't grow
// the string.
void Put32(std::string& s, std::size_t at, std::int32_t v) { std::memcpy(s.data() + at, &v, 4); }

TEST(MeshSideFile, StreamLayoutIsTheOneBinaryFormatterWrites) {
    const std::string bytes = SmallInfo().ToBytes();
    // Header: record 0, root id 1, header id -1, version 1.0.
    const std::string header("\x00\x01\x00\x00\x00\xff\xff\xff\xff\x01\x00\x00\x00\x00\x00\x00\x00", 17);
    // The header string needs its explicit length of 17: its first byte is zero, so a string built
    // from the bare literal would be empty.
    EXPECT_EQ(bytes.substr(0, 17), header);
    // Library 2, then the class record with id 1 naming class and members.
    EXPECT_EQ(bytes[17], '\x0c');
    // The library record is a kind byte at 17, a four-byte id at 18 to 21, a length at 22 and the
    // name from 23. The length fits one byte only while the name is shorter than 128 characters,
    // because the format keeps seven bits of it in each byte.
    const std::string lib(host::nrbf::DefaultLibraryName);
    EXPECT_EQ(static_cast<std::size_t>(bytes[22]), lib.size());
    EXPECT_EQ(bytes.substr(23, lib.size()), lib);
    // The class record starts right after the library name. Its kind byte, four-byte id and
    // one-byte name length take six bytes, so the 32-character class name begins at offset 6.
    std::size_t at = 23 + lib.size();
    EXPECT_EQ(bytes[at], '\x05');
    EXPECT_EQ(bytes.substr(at + 6, 32), "Common.Mesh.SerializableMeshInfo");
    // Member types: seven primitive arrays... and one primitive, with their element types.
    const auto types = bytes.find(std::string("\x07\x07\x07\x07\x07\x07\x00\x07\x0b\x08\x0b\x0b\x0b\x0b\x08\x08", 16));
    // The pattern is eight type codes followed by eight element types in the same member order.
    // The seventh code differs because the sub-mesh count is a plain number and not an array.
    EXPECT_NE(types, std::string::npos);
    // Ends with MessageEnd, nothing after.
    EXPECT_EQ(bytes.back(), '\x0b');

    auto back = SerializableMeshInfo::FromBytes(bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), SmallInfo());
}

TEST(MeshSideFile, EveryTruncationAndCorruptionFailsCleanly) {
    const std::string good = SmallInfo().ToBytes();
    for (std::size_t n = 0; n < good.size(); ++n) {
        // The loop stops short of the full length, so the longest prefix lacks just the final end
        // marker and still has to be refused.
        auto r = SerializableMeshInfo::FromBytes(std::string_view(good).substr(0, n));
        EXPECT_FALSE(r) << "prefix of " << n << " bytes";
    }
    // Every single-byte change is either refused or read without harm.
    for (std::size_t i = 0; i < good.size(); ++i) {
        // The three masks flip the lowest bit, the highest bit and all eight bits. In the top byte
        // of a length, 0x80 turns a positive number negative.
        for (int flip : {0x01, 0x80, 0xff}) {
            std::string bad = good;
            bad[i] = static_cast<char>(bad[i] ^ flip);
            auto r = SerializableMeshInfo::FromBytes(bad);
            if (r) {
                // An element takes four bytes in the stream, so a damaged length that is still
                // accepted can't yield more elements than the file has bytes.
                EXPECT_LE(r->vertices.size() + r->triangles.size(), good.size());
            }
        }
    }

    const std::string lib(host::nrbf::DefaultLibraryName);
    const std::size_t classAt = 23 + lib.size();
    // The first array record follows the member values: find the vertices array (id 3).
    const std::string firstArray("\x0f\x03\x00\x00\x00", 5);
    // Searching for the kind byte together with the id avoids stopping at a stray 0x0f. From this
    // position the length is at offset 5, the element type at 9 and the first element at 10.
    const std::size_t arrayAt = good.find(firstArray);
    ASSERT_NE(arrayAt, std::string::npos);

    // One damaged stream: what names the damage in failure messages, and why is a fragment that
    // the reader's error must contain.
    struct Case {
        const char* what;
        std::string bytes;
        const char* why;
    };
    std::vector<Case> cases;
    // Each edit gets a fresh copy of the good bytes, so damage never adds up and the offsets
    // computed above stay valid for every case.
    auto with = [&](const char* what, const char* why, auto edit) {
        std::string b = good;
        edit(b);
        cases.push_back({what, b, why});
    };
    // Claims over two billion four-byte elements, about 8 GiB. This has to come back as a
    // truncation error and not as a failed allocation.
    with("huge array length", "truncated in an array's elements", [&](std::string& b) { Put32(b, arrayAt + 5, 0x7fffffff); });
    with("negative array length", "negative length", [&](std::string& b) { Put32(b, arrayAt + 5, -4); });
    with("array of doubles", "unsupported element type", [&](std::string& b) { b[arrayAt + 9] = 6; });
    with("other class", "not a Common.Mesh.SerializableMeshInfo", [&](std::string& b) { b[classAt + 6] = 'X'; });
    // The member count follows the kind byte and id (5 bytes) and the length byte with the
    // 32-character name (33 bytes), so it sits 38 bytes into the class record.
    with("negative member count", "members, expected 8", [&](std::string& b) { Put32(b, classAt + 5 + 33, -1); });
    with("huge member count", "members, expected 8", [&](std::string& b) { Put32(b, classAt + 5 + 33, 1 << 30); });
    // Renumbers the array from 3 to 99, while the vertices member still refers to 3, an id that no
    // record carries any more.
    with("dangling reference", "refers to a missing array", [&](std::string& b) { b[arrayAt + 1] = 0x63; });
    with("unknown record", "unsupported record kind", [&](std::string& b) { b[arrayAt] = 0x10; });
    with("trailing bytes", "bytes after the end", [&](std::string& b) { b += "xyz"; });
    with("no end marker", "no end marker", [&](std::string& b) { b.pop_back(); });
    // The major version sits at offset 9, after the kind byte and the two four-byte ids.
    with("stream version", "unsupported stream version", [&](std::string& b) { Put32(b, 9, 2); });
    with("not a stream", "not a binary serialisation stream", [&](std::string& b) { b[0] = '{'; });
    with("two objects", "more than one object", [&](std::string& b) {
        // The first member value is a reference to array 3, so the span up to it is the class
        // record without its values. Inserting that span before the first array gives the stream a
        // second object.
        const std::size_t classEnd = good.find(std::string("\x09\x03\x00\x00\x00", 5));
        b.insert(arrayAt, good.substr(classAt, classEnd - classAt));
    });
    with("retyped member", "is not a Single[]", [&](std::string& b) {
        // Eight type codes come first, so offset 8 is the element type of the first member. The
        // array record itself still holds floats and no longer agrees with the declaration.
        const auto t = b.find(std::string("\x07\x07\x07\x07\x07\x07\x00\x07\x0b", 9));
        b[t + 8] = 0x08; // vertices as Int32[]
    });
    for (auto& c : cases) {
        auto r = SerializableMeshInfo::FromBytes(c.bytes);
        ASSERT_FALSE(r) << c.what;
        EXPECT_NE(r.error().find(c.why), std::string::npos) << c.what << " -> " << r.error();
    }
}

// Each edit breaks one rule of a valid record, and LayoutProblem() must say which. Whole groups
// aren't enough: 15 normal floats make five normals and 12 colour floats make three colours, but
// there are four vertices. Index counts have to add up exactly, so {3, 0} claims too few of the 6
// indices and {3, 6} too many.
TEST(MeshSideFile, SubMeshLayoutMustAddUpAndEveryArrayBeWhole) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<std::function<void(SerializableMeshInfo&)>, const char*> cases[] = {
        {[](SerializableMeshInfo& i) { i.vertices.push_back(0); }, "13 vertex floats"},
        {[](SerializableMeshInfo& i) { i.uv.pop_back(); }, "7 uv floats for 4 vertices"},
        {[](SerializableMeshInfo& i) { i.uv2 = {0, 0}; }, "2 uv2 floats"},
        {[](SerializableMeshInfo& i) { i.normals.resize(15); }, "15 normal floats"},
        {[](SerializableMeshInfo& i) { i.colors.resize(12); }, "12 colour floats"},
        {[](SerializableMeshInfo& i) { i.vertices[4] = std::nanf(""); }, "not a finite number"},
        {[inf](SerializableMeshInfo& i) { i.vertices[0] = -inf; }, "not a finite number"},
        {[](SerializableMeshInfo& i) { i.subMeshCount = 0; }, "sub-mesh count 0 with 2 index counts"},
        {[](SerializableMeshInfo& i) { i.subTrianglesCount = {3, 0}; }, "claim 3 indices of 6"},
        {[](SerializableMeshInfo& i) { i.subMeshCount = 3; }, "does not match"},
        {[](SerializableMeshInfo& i) { i.subMeshCount = -1; }, "negative sub-mesh count"},
        {[](SerializableMeshInfo& i) { i.subTrianglesCount = {3, -3}; }, "negative index count"},
        {[](SerializableMeshInfo& i) { i.subTrianglesCount = {3, 6}; }, "claim 9 indices of 6"},
    };
    for (auto& [edit, why] : cases) {
        SerializableMeshInfo info = SmallInfo();
        edit(info);
        auto problem = info.LayoutProblem();
        ASSERT_TRUE(problem) << why;
        EXPECT_NE(problem->find(why), std::string::npos) << *problem;
    }
    // The sample has neither a second uv set nor colours, so this also shows that empty optional
    // arrays are accepted.
    EXPECT_FALSE(SmallInfo().LayoutProblem());
    // What the original runtime writes for a mesh without a second uv set or colours.
    SerializableMeshInfo plain = SmallInfo();
    plain.uv2.clear();
    plain.colors.clear();
    // A count of 0 is valid only together with an empty list of index counts; the case above with
    // 0 and two counts is refused.
    plain.subMeshCount = 0;
    plain.subTrianglesCount.clear();
    EXPECT_FALSE(plain.LayoutProblem());
}

class MeshSideFiles : public RecordHost {};

TEST_F(MeshSideFiles, MeshSurvivesWriteAndReadWithSubMeshesBothUvSetsAndColours) {
    const host::Mesh mesh = SampleMesh(30);
    const SerializableMeshInfo info(mesh);
    // Thirty vertices flatten to three floats each for positions, two for each uv set and four for
    // colours, giving 90, 60, 60 and 120.
    EXPECT_EQ(info.vertices.size(), 90u);
    EXPECT_EQ(info.uv.size(), 60u);
    EXPECT_EQ(info.uv2.size(), 60u);
    EXPECT_EQ(info.colors.size(), 120u);
    EXPECT_EQ(info.subMeshCount, 2);
    ASSERT_EQ(info.subTrianglesCount.size(), 2u);
    EXPECT_EQ(info.triangles.size(), static_cast<std::size_t>(info.subTrianglesCount[0] + info.subTrianglesCount[1]));

    ASSERT_TRUE(MeshUtil::WriteMeshFile(info, dataDir() / "m.dat"));
    auto task = MeshUtil::LoadMesh((dataDir() / "m.dat").string());
    auto loaded = Finish(task);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->vertices, mesh.vertices);
    EXPECT_EQ(loaded->normals, mesh.normals);
    EXPECT_EQ(loaded->uv, mesh.uv);
    EXPECT_EQ(loaded->uv2, mesh.uv2);
    EXPECT_EQ(loaded->colors, mesh.colors);
    ASSERT_EQ(loaded->subMeshCount(), 2);
    EXPECT_EQ(loaded->GetTriangles(0), mesh.GetTriangles(0));
    EXPECT_EQ(loaded->GetTriangles(1), mesh.GetTriangles(1));
    // The record has no bounds member, so the loaded mesh has to derive them from its vertices.
    // The last vertex, index 29, gives a maximum of 14.5 in x and 8.25 in z.
    EXPECT_EQ(loaded->bounds().max(), host::Vector3(29 * 0.5f, 0, 29 * 0.25f + 1));
}

TEST_F(MeshSideFiles, SubMeshesOfSixAndThreeIndicesAndAMeshWithoutColours) {
    host::Mesh mesh;
    mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    mesh.SetSubMeshCount(2);
    mesh.SetTriangles({0, 1, 2, 1, 3, 2}, 0);
    mesh.SetTriangles({0, 3, 1}, 1);
    const SerializableMeshInfo info(mesh);
    // Sub-mesh indices are stored back to back, and only the counts mark the borders: with {6, 3}
    // the second sub-mesh starts at index 6.
    EXPECT_EQ(info.triangles, (std::vector<std::int32_t>{0, 1, 2, 1, 3, 2, 0, 3, 1}));
    EXPECT_EQ(info.subTrianglesCount, (std::vector<std::int32_t>{6, 3}));
    EXPECT_TRUE(info.colors.empty());
    EXPECT_TRUE(info.uv2.empty());

    auto task = info.GetMesh();
    auto back = Finish(task);
    EXPECT_TRUE(back->colors.empty());
    EXPECT_TRUE(back->uv2.empty());
    EXPECT_EQ(back->GetTriangles(1), (std::vector<int>{0, 3, 1}));

    // A sub-mesh count of 0 takes the whole index list as one.
    SerializableMeshInfo flat = info;
    flat.subMeshCount = 0;
    flat.subTrianglesCount.clear();
    auto flatTask = flat.GetMesh();
    auto flatMesh = Finish(flatTask);
    ASSERT_EQ(flatMesh->subMeshCount(), 1);
    EXPECT_EQ(flatMesh->GetTriangles(0).size(), 9u);
}

TEST_F(MeshSideFiles, BadFilesFailTheLoadAndAMissingFileGivesNoMesh) {
    // An absent file is an ordinary result, a null mesh without an exception, which lets callers
    // tell it from a damaged one.
    auto missing = MeshUtil::LoadMesh((dataDir() / "none.dat").string());
    EXPECT_EQ(Finish(missing), nullptr);

    SerializableMeshInfo outOfRange = SmallInfo();
    // ToBytes() writes inconsistent data as it stands, so the load has to refuse it. Index 99 is
    // well formed in the stream and wrong only against the four vertices.
    outOfRange.triangles[4] = 99;
    SerializableMeshInfo badCount = SmallInfo();
    badCount.subMeshCount = 5;
    SerializableMeshInfo unevenUv = SmallInfo();
    unevenUv.uv.resize(4);
    const std::string truncated = SmallInfo().ToBytes().substr(0, 100);
    const std::pair<std::string, std::string> files[] = {
        {"range.dat", outOfRange.ToBytes()}, {"count.dat", badCount.ToBytes()},
        {"uv.dat", unevenUv.ToBytes()},      {"cut.dat", truncated},
        {"empty.dat", ""},                   {"text.dat", "{\"vertices\": []}"},
    };
    for (auto& [name, bytes] : files) {
        ASSERT_TRUE(host::WriteFileAtomic(dataDir() / name, bytes));
        // The call stands outside the throw check on purpose: errors must surface when the task is
        // finished, not when it is started.
        auto task = MeshUtil::LoadMesh((dataDir() / name).string());
        EXPECT_THROW(Finish(task), MeshFileError) << name;
    }
}

TEST_F(MeshSideFiles, PathRule) {
    const std::string creation = (dataDir() / "Creations" / "123.es.creation").string();
    // Only the last suffix is cut, so ".es" stays in the name. A path that doesn't end in the
    // creation suffix, as in the third check, is returned unchanged and the mesh name plays no
    // part.
    EXPECT_EQ(MeshUtil::SideFilePath("abc", creation).value(), dataDir() / "Creations" / "123.es-abc.dat");
    EXPECT_EQ(MeshUtil::SideFilePath("abc", "").value(), dataDir() / "abc.dat");
    EXPECT_EQ(MeshUtil::SideFilePath("abc", "/x/other.bin").value(), fs::path("/x/other.bin"));
    // Only the ending is replaced, even when a folder's name holds the suffix.
    EXPECT_EQ(MeshUtil::SideFilePath("abc", "/x.creation/1.es.creation").value(), fs::path("/x.creation/1.es-abc.dat"));
    // A suffix set without its dot gets one.
    MeshUtil::SetCreationSuffix("creation");
    EXPECT_EQ(MeshUtil::CreationSuffix(), ".creation");
    // The suffix is static state shared by the whole process, so it is put back before the checks
    // and tests that rely on it.
    MeshUtil::SetCreationSuffix(".creation");

    // The creation name "temp" adds no prefix and gives the same plain name as an empty creation
    // path.
    EXPECT_EQ(MeshUtil::RebuildPath("/d", "temp", "m").value(), fs::path("/d/m.dat"));
    EXPECT_EQ(MeshUtil::RebuildPath("/d", "1.es", "m").value(), fs::path("/d/1.es-m.dat"));
    for (const char* bad : {"", "..", "../../x", "a/b", "*"}) {
        EXPECT_FALSE(MeshUtil::SideFilePath(bad, creation)) << bad;
        EXPECT_FALSE(MeshUtil::SideFilePath(bad, "")) << bad;
        EXPECT_FALSE(MeshUtil::RebuildPath("/d", "1.es", bad)) << bad;
        EXPECT_FALSE(MeshUtil::Exists(bad, "")) << bad;
    }
    // The creation name is checked like the mesh name, because it becomes part of the path too.
    EXPECT_FALSE(MeshUtil::RebuildPath("/d", "../1.es", "m"));
}

TEST_F(MeshSideFiles, SaveExistsAndHostileNamesWriteNothing) {
    const auto mesh = std::make_shared<host::Mesh>(SampleMesh(5));
    const std::string creation = (dataDir() / "Creations" / "9.es.creation").string();
    EXPECT_FALSE(MeshUtil::Exists("m", creation));
    auto save = MeshUtil::SaveMesh(mesh, "m", creation);
    // The save has to be finished before the file is looked for.
    Finish(save);
    EXPECT_TRUE(MeshUtil::Exists("m", creation));
    EXPECT_TRUE(fs::exists(dataDir() / "Creations" / "9.es-m.dat"));

    // Returns no task to wait for, so the file must be on disk when the call comes back.
    MeshUtil::SaveMeshOnApplicationQuit(*mesh, "q", "");
    EXPECT_TRUE(MeshUtil::Exists("q", ""));
    EXPECT_TRUE(fs::exists(dataDir() / "q.dat"));

    for (const char* bad : {"../escape", "..", "/abs", ""}) {
        auto t = MeshUtil::SaveMesh(mesh, bad, creation);
        EXPECT_THROW(Finish(t), MeshFileError) << bad;
        EXPECT_THROW(MeshUtil::SaveMeshOnApplicationQuit(*mesh, bad, ""), MeshFileError) << bad;
    }
    EXPECT_FALSE(fs::exists(dataDir() / "Creations" / "escape.dat"));
    // From the data directory "../escape" would lead to its parent, so that folder is checked as
    // well.
    EXPECT_FALSE(fs::exists(dataDir().parent_path() / "escape.dat"));
    auto none = MeshUtil::SaveMesh(nullptr, "n", "");
    EXPECT_THROW(Finish(none), MeshFileError);
}

// Delete narrows by mesh name and creation, and an empty mesh name widens it to every matching
// side file. The steps build on each other, so their order matters. The setup includes neighbours
// that must survive: another creation's side file, the creation itself, a text file, a file in a
// subfolder and a directory whose name ends in ".dat".
TEST_F(MeshSideFiles, DeleteRules) {
    const fs::path creations = dataDir() / "Creations";
    fs::create_directories(creations / "sub");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next step.
    auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
    for (const char* f : {"1.es-a.dat", "1.es-b.dat", "2.es-a.dat", "1.es.creation"}) touch(creations / f);
    touch(creations / "sub" / "x.dat");
    touch(dataDir() / "m.dat");
    touch(dataDir() / "n.dat");
    touch(dataDir() / "keep.txt");
    fs::create_directories(dataDir() / "dir.dat");

    const std::string one = (creations / "1.es.creation").string();
    MeshUtil::Delete("a", one);
    EXPECT_FALSE(fs::exists(creations / "1.es-a.dat"));
    EXPECT_TRUE(fs::exists(creations / "1.es-b.dat"));

    MeshUtil::Delete("../2.es-a", one); // refused name: nothing happens
    EXPECT_TRUE(fs::exists(creations / "2.es-a.dat"));

    MeshUtil::Delete("", one); // every side file of creation 1
    EXPECT_FALSE(fs::exists(creations / "1.es-b.dat"));
    EXPECT_TRUE(fs::exists(creations / "2.es-a.dat"));
    EXPECT_TRUE(fs::exists(creations / "1.es.creation"));

    MeshUtil::Delete("m", "");
    EXPECT_FALSE(fs::exists(dataDir() / "m.dat"));
    EXPECT_TRUE(fs::exists(dataDir() / "n.dat"));

    MeshUtil::Delete("", ""); // every "*.dat" directly in the data directory
    EXPECT_FALSE(fs::exists(dataDir() / "n.dat"));
    EXPECT_TRUE(fs::exists(dataDir() / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(dataDir() / "dir.dat"));
    EXPECT_TRUE(fs::exists(creations / "sub" / "x.dat"));
    EXPECT_TRUE(fs::exists(creations / "2.es-a.dat"));

    MeshUtil::Delete("", "no-directory.creation"); // no folder to look in: nothing
}

TEST(VoiceTrack, RoundTripAndRefusals) {
    Decoration::Video::AudioClipSample clip{44100, 4, 1, {0.1f, -0.2f, 0.3f, -0.4f}};
    const std::string bytes = clip.ToBytes();
    auto back = Decoration::Video::AudioClipSample::FromBytes(bytes);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back.value(), clip);
    EXPECT_FALSE(Common::Mesh::SerializableMeshInfo::FromBytes(bytes)); // another class
    EXPECT_FALSE(Decoration::Video::AudioClipSample::FromBytes(SmallInfo().ToBytes()));

    // ToBytes() writes these bad values unchanged, so the refusal must come from the reader. With
    // samples set to 5, for example, the clip claims one more than the four values it stores.
    for (auto edit : std::vector<std::function<void(Decoration::Video::AudioClipSample&)>>{
             [](auto& c) { c.samples = 5; },
             [](auto& c) { c.channels = 0; },
             [](auto& c) { c.frequency = -1; },
             [](auto& c) { c.samples = -4; },
         }) {
        auto bad = clip;
        edit(bad);
        EXPECT_FALSE(Decoration::Video::AudioClipSample::FromBytes(bad.ToBytes()));
    }
    for (std::size_t n = 0; n < bytes.size(); ++n)
        EXPECT_FALSE(Decoration::Video::AudioClipSample::FromBytes(std::string_view(bytes).substr(0, n)));
}

} // namespace
} // namespace tuvo::test::record
