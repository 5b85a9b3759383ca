/*
 * Turns an editor scene into a record and back, and checks that nothing is lost, duplicated or
 * left half-built. Serializing gathers the tree under the root and the selection pivot and writes
 * custom meshes to side files; loading or importing a record builds objects from it again. Results
 * are compared as JSON text, object names and files in the folder. The default save location is
 * shared state, so the fixture points it at the test's own folder first. The mesh store is cleared
 * before loads that are meant to read side files.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <sys/inotify.h>
#include <unistd.h>

#include "host/core/Files.h"
#include "host/serial/Json.h"
#include "scene/BasicShape.h"
#include "scene/CreationFile.h"
#include "scene/MeshUtil.h"
#include "scene/SaveModel.h"
#include "support/EditorScene.h"

using Creation::Model::SaveModel;

namespace {

class ModelTree : public tuvo::test::EditorScene {
protected:
    ModelTree() {
        creations = dataDir() / "Creations";
        std::filesystem::create_directories(creations);
        SaveModel::SetDefaultLocation(creations.string());
    }
    ~ModelTree() override { SaveModel::SetDefaultLocation((dataDir() / "Creations").string()); }

    // A shape with a mesh of its own (as a tool makes it).
    host::Transform& AddCustom(const std::string& name, const std::string& meshName, host::Transform* parent = nullptr) {
        auto& t = AddShape(name, parent);
        // Works on a copy, because the shape's mesh may be shared and stretching it in place would
        // change the other shapes too.
        auto mesh = std::make_shared<host::Mesh>(*t.gameObject().GetComponent<host::MeshFilter>()->sharedMesh);
        for (auto& v : mesh->vertices) v.y *= 3;
        // Editing vertices leaves the stored bounds as they were, and a later test reads the
        // height of 3 from them.
        mesh->RecalculateBounds();
        auto* shape = t.gameObject().GetComponent<Basic::BasicShape>();
        shape->type = Basic::BasicShapeType::Customize;
        shape->SetMeshName(meshName);
        t.gameObject().GetComponent<host::MeshFilter>()->sharedMesh = mesh;
        t.gameObject().GetComponent<host::MeshCollider>()->sharedMesh = mesh;
        return t;
    }
    // Serialize fills the record by reference and also writes the side files, whose names begin
    // with the id. The id therefore has to be set first, and the record has to live until Await
    // returns.
    SaveModel Write(const std::string& id) {
        SaveModel r;
        r.id = id;
        r.SetVersion(3);
        Await(player->Serialize(r));
        return r;
    }
    std::string Json(const SaveModel& r) { return host::serial::DumpJson(Creation::Model::ToJson(r)); }
    void Build() {
        AddShape("a", nullptr, {1, 0, 0}, {1, 2, 1});
        auto& g = AddGroup("g");
        g.SetLocalPosition({0, 1, 0});
        AddShape("b", &g, {0, 0, 2});
        AddCustom("c", "mesh-1", &g);
        // A second mesh object under the same name as the one in the group, so saving and loading
        // must treat the two as one mesh.
        AddCustom("d", "mesh-1");
        AddGroup("sub", &g); // empty: dropped on write
    }
    std::filesystem::path creations;
};

TEST_F(ModelTree, WriteRebuildWriteGivesTheSameRecordSelectedOrNot) {
    Build();
    const SaveModel first = Write("20260101000000-1");
    ASSERT_TRUE(Creation::Model::WriteCreationFile(first, creations));
    EXPECT_TRUE(std::filesystem::exists(creations / "20260101000000-1.es-mesh-1.dat"));
    // Everything selected writes the same record.
    for (auto* c : root().Children()) c->SetParent(&pivot(), true);
    EXPECT_EQ(Json(Write("20260101000000-1")), Json(first));

    SaveModel loaded = *Creation::Model::ReadCreationFile(creations / "20260101000000-1.es.creation");
    meshes->ClearMesh();
    Await(player->Deserialize(&loaded));
    // Shapes are rebuilt before groups, so d comes ahead of g although it was added after it.
    EXPECT_EQ(Names(root()), (std::vector<std::string>{"a", "d", "g"}));
    EXPECT_EQ(pivot().childCount(), 0);
    auto* c = root().Find("g")->Find("c");
    auto* d = root().Find("d");
    ASSERT_TRUE(c && d);
    auto meshOf = [](host::Transform* t) { return t->gameObject().GetComponent<host::MeshFilter>()->sharedMesh; };
    EXPECT_EQ(meshOf(c), meshOf(d)) << "one side file read, one mesh shared";
    EXPECT_EQ(meshOf(c)->name, "mesh-1");
    EXPECT_NEAR(meshOf(c)->bounds().size().y, 3, 1e-5);
    EXPECT_EQ(c->gameObject().GetComponent<host::MeshCollider>()->sharedMesh, meshOf(c));
    EXPECT_EQ(Json(Write("20260101000000-1")), Json(first));
}

TEST_F(ModelTree, ObjectsAlreadyDestroyedAreNotWritten) {
    AddShape("kept");
    // Three cases are covered: an object under the root, a whole group with a child, and a
    // selected object under the pivot.
    scene().Destroy(&AddShape("cleared").gameObject());
    auto& g = AddGroup("g");
    AddShape("inner", &g);
    auto& gone = AddGroup("goneGroup");
    AddShape("innerOfGone", &gone);
    scene().Destroy(&gone.gameObject());
    scene().Destroy(&AddShape("selectedCleared", &pivot()).gameObject());
    const std::string json = Json(Write("20260101000000-5"));
    EXPECT_NE(json.find("\"kept\""), std::string::npos);
    // The quotes belong to the search: without them "inner" would also be found in "innerOfGone".
    EXPECT_NE(json.find("\"inner\""), std::string::npos);
    for (const char* name : {"cleared", "goneGroup", "innerOfGone", "selectedCleared"})
        EXPECT_EQ(json.find('"' + std::string(name) + '"'), std::string::npos) << name;
}

TEST_F(ModelTree, ShapesSharingANewMeshWriteItsSideFileOnce) {
    AddCustom("c", "mesh-s");
    AddCustom("d", "mesh-s");
    auto& g = AddGroup("g");
    AddCustom("e", "mesh-s", &g);
    // Every finished write of a side file ends in a rename onto its name.
    const int fd = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(fd, 0);
    // The watch starts before Serialize; events queue up meanwhile and can be read afterwards. The
    // second flag also catches a file written directly under its final name.
    ASSERT_GE(inotify_add_watch(fd, creations.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    SaveModel r;
    r.id = "20260101000000-6";
    r.SetVersion(3);
    Await(player->Serialize(r));
    int writes = 0;
    // The bytes are read as inotify_event structures, so the buffer needs their alignment.
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            if (e->len && std::string(e->name) == "20260101000000-6.es-mesh-s.dat") ++writes;
            // Events vary in size: a fixed header is followed by len bytes of padded name, and len
            // is 0 when there is no name.
            p += sizeof(inotify_event) + e->len;
        }
    close(fd);
    EXPECT_TRUE(std::filesystem::exists(creations / "20260101000000-6.es-mesh-s.dat"));
    EXPECT_EQ(writes, 1);
}

TEST_F(ModelTree, ZeroScaleAndEmptyGroupsAreNotRebuilt) {
    SaveModel r;
    r.id = "x1";
    Basic::PlayerModel root;
    root.name = "Player";
    root.active = true;
    Basic::BasicShapeModel flat;
    flat.name = "flat";
    flat.type = 1;
    flat.localScale = {1, 0, 1};
    // A copy that differs only in name and scale, so the zero in the flat shape's scale is the
    // only reason for it to be dropped.
    Basic::BasicShapeModel ok = flat;
    ok.name = "ok";
    ok.localScale = {1, 1, 1};
    // One group has its lists absent, the other has them present but empty. Only the group with
    // absent lists is dropped on rebuild.
    Basic::Shape3DGroupTree noLists, emptyLists;
    noLists.name = "noLists";
    emptyLists.name = "emptyLists";
    emptyLists.childGroup.emplace();
    emptyLists.childShape3Ds.emplace();
    root.child = std::vector{flat, ok};
    root.childGroup = std::vector{noLists, emptyLists};
    r.modelPlayer = root;
    Await(player->Deserialize(&r));
    EXPECT_EQ(Names(this->root()), (std::vector<std::string>{"ok", "emptyLists"}));
}

TEST_F(ModelTree, ABrokenSideFileFailsTheLoadAndLeavesTheSceneAsItWas) {
    Build();
    SaveModel saved = Write("20260101000000-2");
    ASSERT_TRUE(Creation::Model::WriteCreationFile(saved, creations));
    const auto side = creations / "20260101000000-2.es-mesh-1.dat";
    const std::string bytes = *host::ReadFile(side);
    // The temporary stream closes at the end of this statement, so the shortened file is on disk
    // before the load starts.
    std::ofstream(side, std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    meshes->ClearMesh();

    // Makes the open scene differ from the saved record, so a partial replacement would show in
    // the names.
    AddShape("open", nullptr);
    auto* openRoot = player->ModelTransform();
    const auto before = Names(*openRoot);
    tuvo::test::LogCapture quiet;
    auto task = player->Deserialize(&saved);
    EXPECT_THROW(Await(task), std::exception);
    EXPECT_EQ(player->ModelTransform(), openRoot);
    EXPECT_EQ(Names(*openRoot), before);
    int roots = 0;
    // The comparison adds 1 for each root that carries a MainPlayer; a leftover from the failed
    // load would make it 2.
    for (auto& r : scene().roots()) roots += r->GetComponent<Basic::MainPlayer>() != nullptr;
    EXPECT_EQ(roots, 1) << "nothing half-built is left behind";
}

TEST_F(ModelTree, ImportingKeepsSavedNamesUnlessTheSceneHasThemAlready) {
    auto& g = AddGroup("group");
    AddShape("inner1", &g, {0, 0, 0});
    // With unit shapes at 0 and 4 the group is about 5 across, so the import has to shrink it to
    // reach the one unit checked below.
    AddShape("inner2", &g, {4, 0, 0});
    SaveModel one = Write("one");
    ASSERT_TRUE(Creation::Model::WriteCreationFile(one, creations));
    one.SetLocation(creations.string());
    // Removed at once, so the saved names are free again and the first import can keep them.
    scene().DestroyImmediate(&g.gameObject());

    Await(player->ImportMainPlayer(one));
    ASSERT_EQ(pivot().childCount(), 1);
    auto* imported = pivot().GetChild(0);
    // 36 characters is the length of a GUID written with hyphens: the imported top object gets a
    // new name while its children keep theirs.
    EXPECT_EQ(imported->name().size(), 36u);
    EXPECT_EQ(Names(*imported), (std::vector<std::string>{"inner1", "inner2"}));
    const host::Bounds b = Basic::BasicInputController::Bounds(Basic::BasicInputController::RenderersOf(*imported));
    EXPECT_NEAR(std::max({b.size().x, b.size().y, b.size().z}), 1, 1e-4) << "one unit across";
    EXPECT_NEAR(glm::length(b.center), 0, 1e-4) << "centred on the origin";
    EXPECT_TRUE(Highlighted(*imported->Find("inner1")));

    input->RevertPlayer();
    Await(player->ImportMainPlayer(one));
    std::set<std::string> names;
    // A std::function, because a lambda held by auto can't call itself by name.
    std::function<void(host::Transform&)> walk = [&](host::Transform& t) {
        for (auto* c : t.Children()) {
            EXPECT_TRUE(names.insert(c->name()).second) << "duplicate name " << c->name();
            walk(*c);
        }
    };
    // Both walks fill the same set, so a selected object that repeats a name under the root is
    // caught too.
    walk(root());
    walk(pivot());
    // One step back has to undo the whole import.
    history->GoBack();
    EXPECT_EQ(pivot().childCount(), 0);
}

TEST_F(ModelTree, ImportsIntoAnEmptySceneAndForDisplayModes) {
    AddShape("x");
    AddShape("y", nullptr, {2, 0, 0});
    SaveModel two = Write("two");
    two.SetLocation(creations.string());
    scene().DestroyImmediate(&player->ModelMainPlayer()->gameObject());
    // The object is gone, so the player's pointer to it has to be cleared as well before the
    // import looks for a model.
    player->SetModelMainPlayer(nullptr);

    Await(player->ImportMainPlayer(two));
    ASSERT_NE(player->ModelMainPlayer(), nullptr);
    EXPECT_EQ(player->ModelMainPlayer()->gameObject().name(), "Player");
    ASSERT_EQ(pivot().childCount(), 1);
    for (auto* c : pivot().GetChild(0)->Children()) EXPECT_EQ(c->name().size(), 36u) << "several children are renamed";

    SaveModel empty;
    empty.id = "empty";
    empty.modelPlayer = Basic::PlayerModel{};
    auto* before = player->ModelMainPlayer();
    // A record without any shapes gives null and leaves the current model in place.
    EXPECT_EQ(Await(player->ImportBlessingCreation(empty)), nullptr);
    EXPECT_EQ(player->ModelMainPlayer(), before);
    auto* shown = Await(player->ImportBlessingCreation(two));
    ASSERT_NE(shown, nullptr);
    // The display import returns a separate, inactive object and does not take over as the edited
    // model.
    EXPECT_EQ(shown->gameObject().name(), "Player_bak");
    EXPECT_FALSE(shown->gameObject().activeSelf());
}

TEST_F(ModelTree, VersionTwoRecordsAreLoweredWhenMarked) {
    AddShape("x");
    SaveModel r = Write("v");
    r.modelPlayer->position = {0, 1, 0};
    r.modelPlayer->active = true;
    player->MarkWhetherShouldCorrectPositionY(2);
    Await(player->Deserialize(&r));
    // The mark of 2 lowers the saved height by 0.6, so 1 becomes 0.4; with a mark of 3 the same
    // record stays at 1.
    EXPECT_NEAR(player->ModelTransform()->localPosition().y, 0.4f, 1e-6);
    player->MarkWhetherShouldCorrectPositionY(3);
    Await(player->Deserialize(&r));
    EXPECT_NEAR(player->ModelTransform()->localPosition().y, 1, 1e-6);
    EXPECT_TRUE(player->ModelMainPlayer()->gameObject().activeSelf());
    Await(player->Deserialize(nullptr));
    EXPECT_NE(player->ModelMainPlayer(), nullptr) << "no record: a fresh model";
    EXPECT_EQ(player->ModelTransform()->childCount(), 0);
}

} // namespace
