// Saving and loading custom meshes as side files (MS-NRBF records, arrays
// converted on worker threads) against writing and reading the same bytes as
// raw arrays, in the same run; and a creation record of 1,000 shapes as JSON
// against the same bytes written and read raw. Reported: side_ms, raw_ms and
// ratio = side / raw (json_ms, raw_ms and ratio for the record).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>

#include "host/core/Files.h"
#include "host/scene/Scene.h"
#include "scene/CreationFile.h"
#include "scene/MeshUtil.h"
#include "scene/SaveModel.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kMeshes = 50;
constexpr int kVertices = 20000;
constexpr int kShapes = 1000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Owns a scratch directory and points the persistent data path at it. The random suffix keeps two
// runs apart. Both benchmarks declare it first, so the directory is removed only after their other
// locals are gone.
struct TempData {
    fs::path dir;
    TempData() {
        dir = fs::temp_directory_path() / ("tuvo-bench-record-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir / "Creations");
        host::Paths::SetPersistentDataPath(dir);
    }
    ~TempData() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The same n and seed give the same mesh. All five arrays get n entries, because RawRoundTrip
// reads each back by the vertex count.
host::Mesh MakeMesh(int n, int seed) {
    std::mt19937 rng(static_cast<unsigned>(seed));
    std::uniform_real_distribution<float> u(-1, 1);
    host::Mesh m;
    m.vertices.resize(n);
    m.normals.resize(n);
    m.uv.resize(n);
    m.uv2.resize(n);
    m.colors.resize(n);
    for (int i = 0; i < n; ++i) {
        m.vertices[i] = {u(rng), u(rng), u(rng)};
        // Each random part lies within -1 to 1, so adding 3 keeps y at 2 or more and normalize
        // never gets a zero-length vector.
        m.normals[i] = glm::normalize(host::Vector3(u(rng), u(rng), u(rng)) + host::Vector3(0, 3, 0));
        m.uv[i] = {u(rng), u(rng)};
        m.uv2[i] = {u(rng), u(rng)};
        m.colors[i] = {u(rng), u(rng), u(rng), 1};
    }
    std::vector<int> a, b;
    // Every third triangle goes to submesh 1, the others to submesh 0. For 20,000 vertices t runs
    // from 0 to 19,997: 19,998 triangles, 6,666 in b and 13,332 in a. Fewer than three vertices
    // give none.
    for (int t = 0; t + 2 < n; ++t) (t % 3 ? a : b).insert((t % 3 ? a : b).end(), {t, t + 1, t + 2});
    m.SetSubMeshCount(2);
    m.SetTriangles(a, 0);
    m.SetTriangles(b, 1);
    return m;
}

// A fast wrong answer must not pass: the mesh read back is the one written, array for array.
bool SameMesh(const host::Mesh& a, const host::Mesh& b) {
    if (a.vertices != b.vertices || a.normals != b.normals || a.uv != b.uv || a.uv2 != b.uv2 || a.colors != b.colors)
        return false;
    if (a.subMeshCount() != b.subMeshCount()) return false;
    for (int i = 0; i < a.subMeshCount(); ++i)
        if (a.GetTriangles(i) != b.GetTriangles(i)) return false;
    return true;
}

// Adds the raw bytes of v to out with no count or marker, so the reader must know the sizes and
// the order. T must be trivially copyable.
template <class T>
void Append(std::string& out, const std::vector<T>& v) {
    const std::size_t at = out.size();
    out.resize(at + v.size() * sizeof(T));
    // An empty vector may give a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!v.empty()) std::memcpy(out.data() + at, v.data(), v.size() * sizeof(T));
}

template <class T>
void ReadInto(std::FILE* f, std::vector<T>& v, std::size_t count) {
    v.resize(count);
    if (count && std::fread(v.data(), sizeof(T), count, f) != count) throw std::runtime_error("short read");
}

// The baseline: the mesh's arrays as they lie in memory, written the same
// atomic way, then read straight back into a new mesh's arrays.
host::Mesh RawRoundTrip(const host::Mesh& m, const fs::path& file) {
    std::string bytes;
    // 14 floats a vertex: 3 position, 3 normal, 2 + 2 uv, 4 colour. With 4-byte floats and ints,
    // 20,000 vertices and 19,998 triangles come to 1,120,000 + 239,976 = 1,359,976 bytes, reserved
    // at once so that Append does not regrow the string.
    bytes.reserve(m.vertices.size() * 14 * sizeof(float) + m.TriangleCount() * 3 * sizeof(int));
    Append(bytes, m.vertices);
    Append(bytes, m.normals);
    Append(bytes, m.uv);
    Append(bytes, m.uv2);
    Append(bytes, m.colors);
    const std::vector<int>&s0 = m.GetTriangles(0), &s1 = m.GetTriangles(1);
    Append(bytes, s0);
    Append(bytes, s1);
    host::WriteFileAtomic(file, bytes);

    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) throw std::runtime_error("cannot open " + file.string());
    host::Mesh back;
    // The sizes come from the mesh in memory, as the file holds none; the reads below must keep
    // the order of the Append calls.
    const std::size_t n = m.vertices.size();
    ReadInto(f, back.vertices, n);
    ReadInto(f, back.normals, n);
    ReadInto(f, back.uv, n);
    ReadInto(f, back.uv2, n);
    ReadInto(f, back.colors, n);
    std::vector<int> t0, t1;
    ReadInto(f, t0, s0.size());
    ReadInto(f, t1, s1.size());
    std::fclose(f);
    back.SetSubMeshCount(2);
    back.SetTriangles(std::move(t0), 0);
    back.SetTriangles(std::move(t1), 1);
    benchmark::DoNotOptimize(back);
    return back;
}

// Takes each mesh through MeshUtil's side file and through RawRoundTrip, and compares what was
// read back with the clock stopped. A mismatch ends the benchmark with an error, so the counters
// are set only after correct rounds.
void BM_MeshSideFiles(benchmark::State& state) {
    TempData data;
    host::Scene scene;
    std::vector<host::Mesh> meshes;
    for (int i = 0; i < kMeshes; ++i) meshes.push_back(MakeMesh(kVertices, i));
    // No creation file is written here; the path only tells the saver where the side files belong.
    // For mesh0 beside 1.es.creation the loader then reads 1.es-mesh0.dat.
    const std::string creation = (data.dir / "Creations" / "1.es.creation").string();

    double side = 0, raw = 0;
    std::size_t bytes = 0;
    int round = 0;
    std::string wrong;
    // Each mesh is saved and loaded both ways, in alternating order, so that
    // neither way pays more of the other's disk write-back.
    for (auto _ : state) {
        Clock::duration sideTime{}, rawTime{};
        for (int i = 0; i < kMeshes; ++i) {
            const std::string name = "mesh" + std::to_string(i);
            auto sideWay = [&] {
                const auto t0 = Clock::now();
                Common::Mesh::MeshUtil::SaveMeshOnApplicationQuit(meshes[i], name, creation);
                auto task = Common::Mesh::MeshUtil::LoadMesh((data.dir / "Creations" / ("1.es-" + name + ".dat")).string());
                while (!task.Done()) scene.RunFrame();
                std::shared_ptr<host::Mesh> loaded = task.Result();
                benchmark::DoNotOptimize(loaded);
                sideTime += Clock::now() - t0;
                if (!loaded || !SameMesh(*loaded, meshes[i])) wrong = "side file of " + name;
            };
            auto rawWay = [&] {
                const auto t0 = Clock::now();
                host::Mesh back = RawRoundTrip(meshes[i], data.dir / "Creations" / ("raw" + std::to_string(i) + ".bin"));
                rawTime += Clock::now() - t0;
                if (!SameMesh(back, meshes[i])) wrong = "raw copy of mesh" + std::to_string(i);
            };
            // In round 0 mesh 0 goes raw first and mesh 1 side first; round 1 swaps them. Over the
            // four iterations each mesh starts twice with each way.
            if ((round + i) % 2) {
                sideWay();
                rawWay();
            } else {
                rawWay();
                sideWay();
            }
        }
        ++round;
        if (!wrong.empty()) {
            state.SkipWithError(("the " + wrong + " did not read back as written").c_str());
            return;
        }
        side += Ms(sideTime);
        raw += Ms(rawTime);
        // UseManualTime needs this in each iteration, in seconds. Only the side-file part is
        // given, so the library's reported time leaves out the raw copies and the checks.
        state.SetIterationTime(std::chrono::duration<double>(sideTime).count());
    }
    for (int i = 0; i < kMeshes; ++i) bytes += fs::file_size(data.dir / "Creations" / ("1.es-mesh" + std::to_string(i) + ".dat"));
    const double n = static_cast<double>(state.iterations());
    state.counters["side_ms"] = side / n;
    state.counters["raw_ms"] = raw / n;
    state.counters["ratio"] = side / raw;
    state.counters["side_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_MeshSideFiles)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);

// Odd-numbered shapes, 500 of them, go straight under the root. Even ones go to group i % 10,
// which is then even too, so groups 0, 2, 4, 6 and 8 get 100 each and the other five keep an unset
// childShape3Ds; the round trip covers both cases.
Creation::Model::SaveModel MakeRecord() {
    Creation::Model::SaveModel m;
    m.id = "20240102030405123";
    m.version = "3";
    Basic::PlayerModel root;
    root.name = "Player";
    root.active = true;
    std::vector<Basic::BasicShapeModel> shapes;
    std::vector<Basic::Shape3DGroupTree> groups(10);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-5, 5);
    for (int i = 0; i < kShapes; ++i) {
        Basic::BasicShapeModel s;
        // Adding i to a twelve-digit number keeps the names distinct and equally long:
        // 100000000000 to 100000000999.
        s.name = "6f1c2d3e-0000-4000-8000-" + std::to_string(100000000000 + i);
        s.position = {u(rng), u(rng), u(rng)};
        s.rotation = glm::normalize(host::Quaternion(u(rng), u(rng), u(rng), u(rng)));
        s.localScale = {1 + u(rng) / 10, 1, 1};
        s.colors = std::vector<host::Color>{{u(rng) / 5 + 0.5f, 0.5f, 0.25f, 1}};
        // Kinds are numbered from 1, so the remainder is shifted by one: with 342 kinds, i = 341
        // gives 342 and i = 342 starts again at 1.
        s.SetType(static_cast<Basic::BasicShapeType>(1 + i % Basic::BasicShapeTypeCount));
        if (i % 2) shapes.push_back(std::move(s));
        else {
            auto& g = groups[static_cast<std::size_t>(i) % groups.size()];
            if (!g.childShape3Ds) g.childShape3Ds.emplace();
            g.childShape3Ds->push_back(std::move(s));
        }
    }
    for (std::size_t i = 0; i < groups.size(); ++i) groups[i].name = "group-" + std::to_string(i);
    root.child = std::move(shapes);
    root.childGroup = std::move(groups);
    m.modelPlayer = std::move(root);
    return m;
}

// Writes and reads the record as a creation file, then takes that file's text and writes and reads
// it raw, so both ways move the same bytes.
void BM_RecordJson(benchmark::State& state) {
    TempData data;
    const Creation::Model::SaveModel record = MakeRecord();
    double json = 0, raw = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        auto path = Creation::Model::WriteCreationFile(record, data.dir / "Creations");
        auto back = Creation::Model::ReadCreationFile(path.value());
        benchmark::DoNotOptimize(back);
        const auto t1 = Clock::now();
        // Fetched between t1 and t2, so this read counts for neither way.
        const std::string text = host::ReadFile(path.value()).value();
        bytes = text.size();
        const auto t2 = Clock::now();
        host::WriteFileAtomic(data.dir / "raw.bin", text);
        benchmark::DoNotOptimize(host::ReadFile(data.dir / "raw.bin"));
        const auto t3 = Clock::now();
        // The record read back is the one written (the file-kind flag is the reader's own).
        if (!back) {
            state.SkipWithError(("the record did not read back: " + back.error()).c_str());
            return;
        }
        Creation::Model::SaveModel read = back.value();
        read.ESCreation = record.ESCreation;
        // Compared through ToJson, so a field it leaves out would go unnoticed.
        if (Creation::Model::ToJson(read) != Creation::Model::ToJson(record)) {
            state.SkipWithError("the record did not read back as written");
            return;
        }
        json += Ms(t1 - t0);
        raw += Ms(t3 - t2);
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["json_ms"] = json / n;
    state.counters["raw_ms"] = raw / n;
    state.counters["ratio"] = json / raw;
    state.counters["json_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_RecordJson)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
