// Side files against a real .NET BinaryFormatter (Mono): it must read what we
// write, write the same bytes for the same object, and we must read what it writes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <sys/wait.h>

#include "RecordSamples.h"
#include "host/core/Files.h"
#include "scene/AudioClipSample.h"
#include "scene/SerializableMeshInfo.h"

namespace tuvo::test::record {
namespace {

namespace fs = std::filesystem;
using host::nrbf::ReadValue;

#if defined(TUVO_MCS) && defined(TUVO_MONO)
// Compiles a small C# peer with the Mono compiler, runs it through the shell and compares its view
// of side files with the one held here. Peer() runs one command of that program, and Dump()
// renders values here in the peer's text form, so plain string comparison decides. The single test
// first hands files from this side to the peer and has them copied, then reads files the peer
// wrote. The library and program must be built before the first Peer() call.
constexpr const char* kMcs = TUVO_MCS;
constexpr const char* kMono = TUVO_MONO;
#else
constexpr const char* kMcs = "";
constexpr const char* kMono = "";
#endif

// The status stays -1 when the command couldn't be started or didn't exit normally; out holds
// normal and error output together.
struct CommandResult {
    int status = -1;
    std::string out;
};

// The redirection is appended to the text, so cmd has to be a single command: in a chain it would
// cover only the last one.
CommandResult Command(const std::string& cmd) {
    CommandResult r;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    const int st = ::pclose(p);
    // The exit code is meaningful only after a normal exit; a process ended by a signal counts as
    // -1.
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// Single quotes keep spaces and shell characters in a path literal. This holds for paths that
// contain no single quote themselves.
std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// Prints the bit pattern in hex, so comparison is exact and free of decimal rounding: 1.0 gives
// 3f800000, and -0.0 gives 80000000 where 0.0 gives 00000000. The buffer holds eight digits and
// the terminator.
std::string Bits(float f) {
    std::uint32_t u;
    std::memcpy(&u, &f, 4);
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08x", u);
    return buf;
}

// The same text the .NET peer prints for an object.
std::string Dump(const host::nrbf::ClassSpec& spec, const std::vector<ReadValue>& values) {
    std::ostringstream s;
    s << spec.className << "\n";
    // Names and values are paired by position, so the values must come in the member order of the
    // spec and can't outnumber its members.
    for (std::size_t i = 0; i < values.size(); ++i) {
        s << spec.members[i].name << "=";
        // The branches use if constexpr because the lambda is compiled for each alternative, and
        // v.size() wouldn't compile for a plain number. An array of 3 and 3 prints as [3,3], a
        // missing one as null.
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::int32_t>) s << v;
                else if constexpr (std::is_same_v<T, float>) s << Bits(v);
                else if constexpr (std::is_same_v<T, host::nrbf::NullArray>) s << "null";
                else {
                    s << "[";
                    for (std::size_t k = 0; k < v.size(); ++k) {
                        if (k) s << ",";
                        if constexpr (std::is_same_v<typename T::value_type, float>) s << Bits(v[k]);
                        else s << v[k];
                    }
                    s << "]";
                }
            },
            values[i]);
        s << "\n";
    }
    return s.str();
}

// The order here must follow the members of Spec(), since Dump() matches them by index alone.
std::vector<ReadValue> Values(const Common::Mesh::SerializableMeshInfo& m) {
    return {m.vertices, m.triangles, m.uv, m.uv2, m.normals, m.colors, m.subMeshCount, m.subTrianglesCount};
}
std::vector<ReadValue> Values(const Decoration::Video::AudioClipSample& a) {
    return {a.frequency, a.samples, a.channels, a.sample};
}

class MonoInterop : public RecordHost {
protected:
    fs::path build_ = TUVO_RECORD_INTEROP_BUILD;

    // Arguments must arrive already quoted. EXPECT is used because a fatal assertion can't stand
    // in a function that returns a value, so after a failed run the caller still gets the output.
    std::string Peer(const std::string& args) {
        CommandResult r = Command(std::string(kMono) + " " + Quote(build_ / "Interop.exe") + " " + args);
        EXPECT_EQ(r.status, 0) << args << "\n" << r.out;
        return r.out;
    }
};

TEST_F(MonoInterop, SideFilesBothWays) {
    // A build configured without the tool paths stops here with a hint, before any shell command
    // is run.
    ASSERT_TRUE(*kMcs && *kMono) << "mcs and mono are needed (scripts/install-deps installs mono-mcs and mono-runtime)";
    fs::create_directories(build_);
    const fs::path src = TUVO_RECORD_INTEROP_SOURCES;
    // The record classes become a library of their own, built first because the program references
    // it. Both outputs share one folder, where the runtime finds the library beside the program.
    const CommandResult lib = Command(std::string(kMcs) + " -nologo -target:library -out:" + Quote(build_ / "Assembly-CSharp.dll") +
                            " " + Quote(src / "Records.cs"));
    ASSERT_EQ(lib.status, 0) << lib.out;
    const CommandResult exe = Command(std::string(kMcs) + " -nologo -r:" + Quote(build_ / "Assembly-CSharp.dll") +
                            " -out:" + Quote(build_ / "Interop.exe") + " " + Quote(src / "Interop.cs"));
    ASSERT_EQ(exe.status, 0) << exe.out;

    using Common::Mesh::SerializableMeshInfo;
    using Decoration::Video::AudioClipSample;

    // Ours, read by .NET: the same values, and .NET writes the same bytes back.
    host::Mesh mesh = SampleMesh(12);
    // Negative zero, a tiny fraction and a value near the largest float would expose any loss in
    // the conversion.
    mesh.vertices[3] = {-0.0f, 1e-7f, 3.4e38f};
    const SerializableMeshInfo ours(mesh);
    const AudioClipSample voice{44100, 5, 1, {0.0f, 0.5f, -0.5f, 1e-30f, -1.0f}};
    const fs::path oursMesh = dataDir() / "1.es-m.dat", oursVoice = dataDir() / "1.es-audio.dat";
    ASSERT_TRUE(host::WriteFileAtomic(oursMesh, ours.ToBytes()));
    ASSERT_TRUE(host::WriteFileAtomic(oursVoice, voice.ToBytes()));
    EXPECT_EQ(Peer("dump " + Quote(oursMesh)), Dump(SerializableMeshInfo::Spec(), Values(ours)));
    EXPECT_EQ(Peer("dump " + Quote(oursVoice)), Dump(AudioClipSample::Spec(), Values(voice)));
    Peer("copy " + Quote(oursMesh) + " " + Quote(dataDir() / "copy.dat"));
    Peer("copy " + Quote(oursVoice) + " " + Quote(dataDir() / "copy-audio.dat"));
    // Equal bytes prove more than equal values: record order, ids and type information have to
    // match too.
    EXPECT_EQ(host::ReadFile(dataDir() / "copy.dat"), ours.ToBytes());
    EXPECT_EQ(host::ReadFile(dataDir() / "copy-audio.dat"), voice.ToBytes());

    // Theirs, read by us: the values .NET wrote (a null array among them) and a usable mesh.
    const fs::path theirsMesh = dataDir() / "theirs.dat", theirsVoice = dataDir() / "theirs-audio.dat";
    Peer("write-mesh " + Quote(theirsMesh));
    Peer("write-audio " + Quote(theirsVoice));
    const std::string meshBytes = host::ReadFile(theirsMesh).value_or("");
    // Reads the raw values instead of using FromBytes(), because a mesh info holds a plain array
    // and can't show whether the file stored null or an empty one.
    auto raw = host::nrbf::ReadObject(meshBytes, SerializableMeshInfo::Spec());
    ASSERT_TRUE(raw) << raw.error();
    EXPECT_EQ(Dump(SerializableMeshInfo::Spec(), raw.value()), Peer("dump " + Quote(theirsMesh)));
    // Index 3 is the second uv set. Its null becomes an empty array in the mesh built below.
    EXPECT_TRUE(std::holds_alternative<host::nrbf::NullArray>(raw.value()[3]));

    auto info = SerializableMeshInfo::FromBytes(meshBytes);
    ASSERT_TRUE(info) << info.error();
    auto task = info->GetMesh();
    auto built = Finish(task);
    ASSERT_TRUE(built);
    EXPECT_EQ(built->vertices.size(), 5u);
    EXPECT_TRUE(built->uv2.empty());
    EXPECT_EQ(built->colors.size(), 5u);
    ASSERT_EQ(built->subMeshCount(), 2);
    EXPECT_EQ(built->GetTriangles(1), (std::vector<int>{2, 3, 4}));

    const std::string voiceBytes = host::ReadFile(theirsVoice).value_or("");
    auto clip = AudioClipSample::FromBytes(voiceBytes);
    ASSERT_TRUE(clip) << clip.error();
    // Both sides describe the same file, so this compares the clip read here with the peer's own
    // reading, bit for bit.
    EXPECT_EQ(Dump(AudioClipSample::Spec(), Values(clip.value())), Peer("dump " + Quote(theirsVoice)));
    EXPECT_EQ(clip->channels, 2);
    EXPECT_EQ(clip->sample.size(), 6u);
}

} // namespace
} // namespace tuvo::test::record
