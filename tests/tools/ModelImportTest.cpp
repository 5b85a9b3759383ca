/*
 * Runs model files through the importer and checks the imported shape, the untouched source file
 * and the undo history. A test writes a file, names it in the current search item and waits for
 * the import to finish; success shows as one more history step. The importer's temporary directory
 * must be empty after the checked imports, whether they succeed or are refused. Other tests cover
 * the steps around it: the right to import, the list of found files and the flattening of a
 * model's nodes.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "history/SceneHolders.h"
#include "host/core/Files.h"
#include "net/AuthManager.h"
#include "pay/PayController.h"
#include "scene/BasicShape.h"
#include "support/EditorScene.h"
#include "support/FakeDeviceServices.h"
#include "host/services/Services.h"
#include "tools/MeshController.h"
#include "tools/SearchItem.h"
#include "tools/split/MeshCutter.h"

namespace {

namespace fs = std::filesystem;
using host::Vector3;

// A cube from -1 to 1, so its side is 2 and an import that skipped the scaling to one unit would
// be noticed. OBJ indices start at 1.
const char* kObj = "mtllib cube.mtl\nusemtl red\n"
                   "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1\n"
                   "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";
const char* kMtl = "newmtl red\nKd 1 0 0\n";

class ModelImport : public tuvo::test::EditorScene {
protected:
    ModelImport() {
        // The name mixes non-ASCII characters with a space, so each import also tests that paths
        // get through whole.
        folder = dataDir() / "模型 files";
        fs::create_directories(folder);
        meshes->importTempDirectory = dataDir() / "tmp";
        auth = scene().CreateGameObject("AuthManager")->AddComponent<Network::AuthManager>();
        auto* itemObject = scene().CreateGameObject("Item");
        item = itemObject->AddComponent<Manual::SearchItem>();
        Step();
        // The right is given after the step, once the new components have had their frame; tests
        // that need it missing take it away again.
        Grant(true);
    }
    // Hands the manager a reply directly, as if a server had answered: a list with one right, or
    // an empty list, which withdraws it.
    void Grant(bool on) {
        auth->OnCompleted(Network::EventBusType::FindOwnAuth,
                          Network::Json{{"data", on ? Network::Json::array({0x10008}) : Network::Json::array()}});
    }
    fs::path Write(const std::string& name, const std::string& bytes) {
        // The unnamed stream closes at the end of the statement, so the bytes and the modification
        // time are final when the path is returned.
        std::ofstream(folder / name, std::ios::binary) << bytes;
        return folder / name;
    }
    // Imports the file and waits for the worker; true when a group was added.
    bool Import(const fs::path& file) {
        // The importer takes its file from the current search item, so both must be set before the
        // call.
        item->ModelFile = file.string();
        meshes->CurrentSearchItem = item;
        const int before = history->InsertIndex();
        const std::string outcome = Outcome(meshes->ImportModel());
        // A refused file also ends with an empty outcome, because refusal is a normal result and
        // not a failed task. The history index is what tells the two apart.
        EXPECT_EQ(outcome, "");
        return history->InsertIndex() == before + 1;
    }
    host::Bounds SelectionBounds() {
        auto rs = Basic::BasicInputController::RenderersOf(pivot());
        // Starts from a real renderer, since an empty box would draw the origin in. With nothing
        // selected, at(0) throws and the test fails.
        host::Bounds b = rs.at(0)->bounds();
        for (auto* r : rs) b.Encapsulate(r->bounds());
        return b;
    }
    // Contents and time must both be as before: equal bytes alone would not show that the file had
    // been rewritten in place.
    void ExpectUntouched(const fs::path& file, const std::string& bytes, fs::file_time_type time) {
        EXPECT_EQ(host::ReadFile(file).value_or(""), bytes);
        EXPECT_EQ(fs::last_write_time(file), time);
        EXPECT_TRUE(fs::is_empty(meshes->importTempDirectory)) << "the importer's copy is gone";
    }
    fs::path folder;
    Network::AuthManager* auth = nullptr;
    Manual::SearchItem* item = nullptr;
};

TEST_F(ModelImport, AnObjWithItsMaterialsBecomesOneSelectedShapeOneUnitLong) {
    Write("cube.mtl", kMtl);
    // The upper-case extension must be recognised as well.
    const auto file = Write("立方体.OBJ", kObj);
    const auto time = fs::last_write_time(file);
    // Placed under the pivot, so it is the selection when the import begins; the new shape has to
    // take over that place.
    AddShape("old", &pivot());
    ASSERT_TRUE(Import(file));
    ExpectUntouched(file, kObj, time);
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"old"})) << "the old selection was let go";
    ASSERT_EQ(pivot().childCount(), 1);
    auto& shape = *pivot().GetChild(0);
    auto* s = shape.gameObject().GetComponent<Basic::BasicShape>();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->type, Basic::BasicShapeType::Customize);
    EXPECT_EQ(s->MeshName().size(), 36u) << "a GUID mesh name of its own";
    EXPECT_NE(shape.gameObject().GetComponent<host::MeshCollider>(), nullptr);
    EXPECT_NE(shape.gameObject().GetComponent<Manual::MeshCutter>(), nullptr);
    const auto b = SelectionBounds();
    // The longest side is scaled to 1 and the middle moved to the origin, whatever the file's own
    // units.
    EXPECT_NEAR(std::max({b.size().x, b.size().y, b.size().z}), 1, 1e-4f);
    EXPECT_NEAR(glm::length(b.center), 0, 1e-4f);
    // Undo moves the import to the bin, where it stays ready for a redo.
    history->GoBack();
    EXPECT_EQ(pivot().childCount(), 0);
    EXPECT_EQ(Names(bin()).size(), 1u);
}

TEST_F(ModelImport, FormatsAndSizes) {
    struct Case {
        const char* what;
        std::string name, bytes;
    } cases[] = {
        {"ascii STL", "tri.stl",
         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
         "facet normal 0 0 -1\nouter loop\nvertex 0 0 0\nvertex 0 1 0\nvertex 1 0 0\nendloop\nendfacet\nendsolid t\n"},
        {"a model 200 units long", "big.obj", "v 0 0 0\nv 200 0 0\nv 0 50 0\nv 0 0 10\nf 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n"},
        {"a flat plane", "plane.obj", "v 0 0 0\nv 4 0 0\nv 4 0 2\nv 0 0 2\nf 1 2 3 4\n"},
    };
    // The scene is not cleared between cases. An import lets the former selection go, so the
    // bounds measure the newest model alone.
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = Write(c.name, c.bytes);
        ASSERT_TRUE(Import(file));
        const auto b = SelectionBounds();
        const float m = std::max({b.size().x, b.size().y, b.size().z});
        // The plane has no height, so a division by that side would give infinity or NaN; size and
        // scale must both stay finite.
        EXPECT_TRUE(std::isfinite(m));
        EXPECT_NEAR(m, 1, 1e-4f);
        EXPECT_TRUE(std::isfinite(pivot().localScale().x));
    }
}

TEST_F(ModelImport, GltfFindsItsBufferBesideTheOriginal) {
    // One triangle: three float positions and three short indices in "tri.bin".
    std::string bin(36 + 6 + 2, '\0');
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const std::uint16_t idx[3] = {0, 1, 2};
    // Nine floats take 36 bytes and three indices 6; with two bytes of padding that makes the 44
    // given as the buffer's length.
    std::memcpy(bin.data(), pos, 36);
    std::memcpy(bin.data() + 36, idx, 6);
    Write("tri.bin", bin);
    // The buffer is named by a relative path. The importer reads a copy of the model in its
    // temporary directory, where no "tri.bin" lies, so the name has to be resolved against the
    // original's folder.
    const std::string gltf = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],
      "meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],
      "buffers":[{"uri":"tri.bin","byteLength":44}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":36},{"buffer":0,"byteOffset":36,"byteLength":6}],
      "accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","min":[0,0,0],"max":[1,1,0]},
                   {"bufferView":1,"componentType":5123,"count":3,"type":"SCALAR"}]})";
    const auto file = Write("tri.gltf", gltf);
    const auto time = fs::last_write_time(file);
    EXPECT_TRUE(Import(file));
    ExpectUntouched(file, gltf, time);
}

TEST_F(ModelImport, BadFilesAreRefusedAndChangeNothing) {
    std::vector<std::string> reasons;
    Manual::MeshController::ImportRefused.RemoveAllListeners();
    Manual::MeshController::ImportRefused.AddListener([&](const std::string& w) { reasons.push_back(w); });
    // Each file fails in its own way: a coordinate that is not a number, a face that asks for
    // vertex 9 of 3, no bytes at all, text under a model's extension, and vertices without a face.
    struct Case {
        const char* what;
        std::string name, bytes;
    } cases[] = {
        {"corrupt", "bad.obj", "v 0 0 0\nv nan 0 0\nv 0 1 0\nf 1 2 3\n"},
        {"an index out of range", "range.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n"},
        {"empty", "empty.stl", ""},
        {"not a model", "text.glb", "hello, this is no model"},
        {"only points", "points.obj", "v 0 0 0\nv 1 1 1\np 1 2\n"},
    };
    AddShape("kept", &root());
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = Write(c.name, c.bytes);
        const auto time = fs::last_write_time(file);
        // Cleared for each case, so a size of 1 means exactly one report for this file.
        reasons.clear();
        EXPECT_FALSE(Import(file));
        EXPECT_EQ(reasons.size(), 1u);
        if (!reasons.empty()) EXPECT_FALSE(reasons[0].empty());
        ExpectUntouched(file, c.bytes, time);
        // The shape made before the loop must still be the sole one: a refusal may not leave half
        // a model behind.
        EXPECT_EQ(Names(root()), (std::vector<std::string>{"kept"}));
        EXPECT_EQ(pivot().childCount(), 0);
    }
}

TEST_F(ModelImport, WithoutTheRightNothingIsSearchedOrImported) {
    auto fake = std::make_shared<tuvo::test::FakeHostActivity>();
    host::Services::SetHostActivity(fake);
    scene().CreateGameObject("PayController")->AddComponent<Network::PayController>();
    Step();
    const auto file = Write("cube.obj", kObj);
    Grant(false);
    // Without the right the request stops before the host is asked, so the counter stays at 0; the
    // same call with the right raises it to 1.
    meshes->SelectFileAndImport();
    EXPECT_EQ(fake->searches(), 0u);
    EXPECT_FALSE(Import(file));
    EXPECT_EQ(pivot().childCount(), 0);
    Grant(true);
    meshes->SelectFileAndImport();
    EXPECT_EQ(fake->searches(), 1u);
    // The services are global, so the fake is taken out again before another test runs.
    host::Services::SetHostActivity(nullptr);
}

TEST_F(ModelImport, TheSearchResultFillsTheListFromTheHostThread) {
    auto* content = scene().CreateGameObject("Content");
    meshes->searchItemParent = &content->transform();
    auto* templ = scene().CreateGameObject("Template");
    auto* t = templ->AddComponent<Manual::SearchItem>();
    t->filename = templ->AddComponent<host::ui::Text>();
    t->filename->text = "unnamed";
    templ->AddComponent<host::ui::Button>();
    // The template stays inactive and serves just as the pattern that the list entries are made
    // from.
    templ->SetActive(false);
    meshes->searchItemTemplate = t;
    auto* panel = scene().CreateGameObject("Panel");
    panel->SetActive(false);
    meshes->searchModelPanel = panel;
    Manual::SearchModelFilesResult result;
    // The host answers on a thread of its own, imitated here. The entries are looked for after the
    // next step, since scene objects belong to the main thread.
    std::thread([&] { result.onSuccess({"/a/one.obj", "C:\\models\\model.OBJ", "plain"}); }).join();
    Step();
    ASSERT_EQ(content->transform().childCount(), 3);
    auto entry = [&](int i) { return content->transform().GetChild(i)->gameObject().GetComponent<Manual::SearchItem>(); };
    // The label is what follows the last slash or backslash. "plain" has neither, so its entry
    // keeps the template's text.
    EXPECT_EQ(entry(0)->filename->text, "one.obj");
    EXPECT_EQ(entry(1)->filename->text, "model.OBJ");
    EXPECT_EQ(entry(2)->filename->text, "unnamed");
    // The first entry is chosen without a press, so an import has a file to work on at once.
    EXPECT_EQ(meshes->CurrentSearchItem.Get(), entry(0));
    EXPECT_TRUE(panel->activeSelf());
    entry(2)->gameObject().GetComponent<host::ui::Button>()->Press();
    EXPECT_EQ(meshes->CurrentSearchItem.Get(), entry(2));
    // Choosing another entry must also give the former one its normal colour back, or two would
    // look selected.
    EXPECT_EQ(entry(0)->filename->color, entry(0)->normalColor);
    EXPECT_EQ(entry(2)->filename->color, entry(2)->selectedColor);
}

// The tree is model with single (s), leaf (empty) and many (m1 with child, m2). A node with one
// child gives way to it, an empty one is removed, and one with two stays.
TEST_F(ModelImport, CheckModelFlattensPlainNodes) {
    auto& model = AddGroup("model");
    auto& single = AddGroup("single", &model);
    AddShape("s", &single);
    AddGroup("leaf", &model);
    auto& many = AddGroup("many", &model);
    auto& m1 = AddShape("m1", &many);
    AddShape("m2", &many);
    AddShape("child", &m1);
    Manual::MeshController::CheckModel(model);
    // Removed nodes disappear at the frame's end, so the names are read after a step.
    Step();
    auto names = Names(model);
    EXPECT_EQ(names.size(), 3u) << "s took its node's place, the leaf went, the node of two stayed";
    EXPECT_EQ(names[0], "s");
    EXPECT_NE(names[1], "many") << "renamed";
    EXPECT_EQ(names[2], "child") << "children of a mesh object move up to the model";
}

} // namespace
