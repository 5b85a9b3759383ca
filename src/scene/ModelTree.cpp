// Writing the scene's model tree into records and rebuilding it from them.
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "host/core/Log.h"
#include "host/core/Task.h"
#include "host/mesh/Mesh.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/MainPlayer.h"
#include "scene/MeshUtil.h"
#include "scene/ModelController.h"
#include "scene/ModelRecords.h"
#include "scene/PlayerController.h"
#include "scene/SaveModel.h"
#include "tools/MeshController.h"
#include "tools/split/MeshCutter.h"

namespace Basic {

using Common::Mesh::MeshUtil;

namespace {

// A custom mesh that must have a side file once the record is written.
struct PendingMesh {
    // Shared ownership keeps the mesh alive until it is written, even if its scene object is
    // destroyed while an earlier write is awaited.
    std::shared_ptr<const host::Mesh> mesh;
    std::string name;
    std::string fullFilename; // empty: the autosave's place
};

// Builds the creation path from which MeshUtil derives side file names. With the default suffix,
// id "123" gives 123.es.creation in the default location, and mesh "abc" then belongs in
// 123.es-abc.dat beside it.
std::string ReferencePath(const std::string& saveModelId) {
    return (std::filesystem::path(Creation::Model::SaveModel::DefaultLocation()) /
            (saveModelId + ".es" + MeshUtil::CreationSuffix()))
        .string();
}

// Copies one scene shape into a record and, for a custom mesh without a side file, adds an entry
// to pending. No file is written here: the caller must pass pending on to WritePending or
// WritePendingNow, or the record will name a mesh that a later load cannot find.
BasicShapeModel WriteShape(host::MeshFilter& filter, const std::string& saveModelId, std::vector<PendingMesh>& pending) {
    host::Transform& t = filter.transform();
    BasicShapeModel m;
    auto* shape = filter.gameObject().GetComponent<BasicShape>();
    m.SetType(shape ? shape->type : BasicShapeType::Cube);
    m.name = t.name();
    m.position = t.localPosition();
    m.rotation = t.localRotation();
    m.localScale = t.localScale();
    if (auto* r = filter.gameObject().GetComponent<host::MeshRenderer>()) {
        std::vector<host::Color> colors;
        // A missing material still takes a slot, as the clear colour, because the rebuild matches
        // colours to materials by position.
        for (auto& mat : r->materials()) colors.push_back(mat ? mat->color : host::Color::Clear());
        m.colors = std::move(colors);
    }
    m.customizedMesh = shape ? shape->MeshName() : std::string();
    if (shape && shape->type == BasicShapeType::Customize && filter.sharedMesh && !m.customizedMesh.empty()) {
        // Also hands the mesh to the in-memory store, which the rebuild asks by name before it
        // turns to the disk.
        if (auto* mc = Manual::MeshController::Instance) mc->SaveMesh(m.customizedMesh, filter.sharedMesh);
        const bool autosave = saveModelId == Creation::Model::AutosaveId;
        // The empty path selects the persistent data directory, so an autosaved mesh "abc" goes to
        // abc.dat without a creation prefix.
        const std::string ref = autosave ? std::string() : ReferencePath(saveModelId);
        // A mesh name stands for one content: an existing side file is never
        // rewritten, and shapes sharing a new mesh write it once.
        const bool queued = std::any_of(pending.begin(), pending.end(), [&](const PendingMesh& p) {
            return p.name == m.customizedMesh && p.fullFilename == ref;
        });
        if (!queued && !MeshUtil::Exists(m.customizedMesh, ref)) pending.push_back({filter.sharedMesh, m.customizedMesh, ref});
    }
    return m;
}

// An object already destroyed (the end of the frame will remove it) is no
// part of the model any more and is never written.
bool Gone(const host::GameObject& go) { return go.IsDestroyPending(); }

// Sorts the direct children into shapes and groups, keeping child order within each list. It does
// not go deeper: WriteGroup calls it again for each group, while objects below a shape are not
// visited.
void Split(const host::Transform& parent, std::vector<host::MeshFilter*>& shapes, std::vector<host::Transform*>& groups) {
    for (auto* c : parent.Children()) {
        if (Gone(c->gameObject())) continue;
        if (auto* f = c->gameObject().GetComponent<host::MeshFilter>())
            shapes.push_back(f);
        else
            groups.push_back(c);
    }
}

std::optional<std::vector<BasicShapeModel>> WriteShapes(const std::vector<host::MeshFilter*>& filters,
                                                        const std::string& id, std::vector<PendingMesh>& pending) {
    // No input gives an absent list, but input whose objects are all being destroyed gives a
    // present, empty one. Split has already dropped such objects; the test below serves callers
    // that pass filters directly.
    if (filters.empty()) return std::nullopt;
    std::vector<BasicShapeModel> out;
    for (auto* f : filters)
        if (!Gone(f->gameObject())) out.push_back(WriteShape(*f, id, pending));
    return out;
}

// Declared ahead because WriteGroups and WriteGroup call each other, one level of the tree per
// round.
std::optional<Shape3DGroupTree> WriteGroup(const host::Transform& g, const std::string& id, std::vector<PendingMesh>& pending);

std::optional<std::vector<Shape3DGroupTree>> WriteGroups(const std::vector<host::Transform*>& groups, const std::string& id,
                                                         std::vector<PendingMesh>& pending) {
    if (groups.empty()) return std::nullopt;
    std::vector<Shape3DGroupTree> out;
    for (auto* g : groups)
        if (Gone(g->gameObject())) continue;
        else if (auto tree = WriteGroup(*g, id, pending)) out.push_back(std::move(*tree));
    return out;
}

// Gives nothing for an object that is a shape or is being destroyed, and WriteGroups then leaves
// it out. A group without children still gives a record, with both lists absent, which the rebuild
// skips.
std::optional<Shape3DGroupTree> WriteGroup(const host::Transform& g, const std::string& id, std::vector<PendingMesh>& pending) {
    if (g.gameObject().GetComponent<host::MeshFilter>() || Gone(g.gameObject())) return std::nullopt;
    Shape3DGroupTree tree;
    tree.name = g.name();
    tree.position = g.localPosition();
    tree.rotation = g.localRotation();
    tree.localScale = g.localScale();
    std::vector<host::MeshFilter*> shapes;
    std::vector<host::Transform*> groups;
    Split(g, shapes, groups);
    tree.childShape3Ds = WriteShapes(shapes, id, pending);
    tree.childGroup = WriteGroups(groups, id, pending);
    return tree;
}

// Reads the whole tree in one go, without suspending, so the raw pointers gathered by Split are
// used before other code can run. The children must be listed after RevertPlayer, or shapes held
// by the selection would be missing from the record.
PlayerModel WriteRoot(MainPlayer& root, const std::string& id, std::vector<PendingMesh>& pending) {
    host::Transform& t = root.transform();
    PlayerModel p;
    p.name = t.name();
    p.active = t.gameObject().activeSelf();
    p.position = t.localPosition();
    p.rotation = t.localRotation();
    p.localScale = t.localScale();
    // Selected shapes belong to the model too: put them back before reading it.
    if (auto* input = BasicInputController::Instance) input->RevertPlayer();
    std::vector<host::MeshFilter*> shapes;
    std::vector<host::Transform*> groups;
    Split(t, shapes, groups);
    p.child = WriteShapes(shapes, id, pending);
    p.childGroup = WriteGroups(groups, id, pending);
    return p;
}

// Takes the list by value so that the coroutine owns it across its suspensions. Files are written
// one after another; the first failure ends the task and leaves the earlier files in place.
host::Task<void> WritePending(std::vector<PendingMesh> pending) {
    for (auto& m : pending) co_await MeshUtil::SaveMesh(m.mesh, m.name, m.fullFilename);
}

// The blocking counterpart for application quit, when there is no later moment to resume a task. A
// MeshFileError stops the remaining writes and reaches the caller.
void WritePendingNow(const std::vector<PendingMesh>& pending) {
    for (auto& m : pending) MeshUtil::SaveMeshOnApplicationQuit(*m.mesh, m.name, m.fullFilename);
}

// The threshold is the smallest positive float, so the test amounts to "zero or below" on any
// axis: (1, 0, 1) and (1, -2, 1) are caught, (0.001, 1, 1) is not.
bool HasNonPositive(host::Vector3 s) {
    const float eps = std::numeric_limits<float>::denorm_min();
    return s.x < eps || s.y < eps || s.z < eps;
}

void Pose(host::Transform& t, host::Vector3 p, host::Quaternion r, host::Vector3 s) {
    t.SetLocalPosition(p);
    t.SetLocalRotation(r);
    t.SetLocalScale(s);
}

// Destroys a half-built root when a rebuild fails, so a failed load leaves no trace.
struct RootGuard {
    // A handle rather than a pointer, because the root may be destroyed by other code during a
    // load and must not be destroyed a second time here.
    host::Handle<host::GameObject> root;
    bool keep = false;
    ~RootGuard() {
        if (!keep && root) root->scene()->DestroyImmediate(root.Get());
    }
};

// Builds a root and its subtree, leaving it inactive whatever the record's active flag says;
// Deserialize applies that flag afterwards. The parameters are references held across suspensions,
// so callers must keep the arguments alive until the task ends, as Deserialize and Import do by
// awaiting it with their own parameters.
host::Task<MainPlayer*> BuildRoot(const PlayerModel& model, const std::string& stem, const std::string& path) {
    host::Scene* scene = host::Scene::Current();
    host::GameObject* go = scene->CreateGameObject(model.name);
    go->SetActive(false);
    auto* player = go->AddComponent<MainPlayer>();
    RootGuard guard{go};
    co_await PlayerModel::AsyncDeserializeShape3DModels(model.child, &go->transform(), stem, path);
    co_await PlayerModel::AsyncDeserializeShape3DGroupTrees(model.childGroup, &go->transform(), stem, path);
    // Other code may have run during the awaits, so the handle is tested before the raw pointer is
    // used for the pose.
    if (!guard.root) throw std::runtime_error("the rebuilt root went away");
    Pose(go->transform(), model.position, model.rotation, model.localScale);
    go->SetName(model.name);
    // Must follow Pose, which would otherwise overwrite the corrected height.
    if (auto* pc = PlayerController::Instance) pc->CorrectPlayerPositionY(&go->transform());
    // Set last, so that an exception from any step above still destroys the root.
    guard.keep = true;
    co_return player;
}

} // namespace

// ---------------- writing ----------------

host::Task<PlayerModel> PlayerModel::Serialize(MainPlayer& mainPlayer, std::string saveModelId) {
    // The scene is read in full before the first file write is awaited, and mainPlayer is not
    // touched after that. The record is returned once its side files are written; a failed write
    // fails the task instead.
    std::vector<PendingMesh> pending;
    PlayerModel p = WriteRoot(mainPlayer, saveModelId, pending);
    co_await WritePending(std::move(pending));
    co_return p;
}

host::Task<std::vector<PlayerModel>> PlayerModel::SerializeList(std::vector<MainPlayer*> players, std::string saveModelId) {
    std::vector<PlayerModel> out;
    for (auto* p : players) {
        if (!p) continue;
        // Each root's side files are finished before the next root is read, so a new mesh shared
        // by two roots is found on disk the second time and not written again. Null players are
        // skipped, so the result can be shorter than the input.
        out.push_back(co_await Serialize(*p, saveModelId));
    }
    co_return out;
}

host::Task<std::optional<std::vector<Shape3DGroupTree>>> PlayerModel::AsyncSerializeShape3DGroupTrees(
    std::vector<host::Transform*> groupParents, std::string saveModelId) {
    std::vector<PendingMesh> pending;
    auto out = WriteGroups(groupParents, saveModelId, pending);
    co_await WritePending(std::move(pending));
    co_return out;
}

host::Task<std::optional<Shape3DGroupTree>> PlayerModel::AsyncSerializeShape3DGroupTree(host::Transform& groupParent,
                                                                                       std::string saveModelId) {
    std::vector<PendingMesh> pending;
    auto out = WriteGroup(groupParent, saveModelId, pending);
    co_await WritePending(std::move(pending));
    co_return out;
}

host::Task<std::optional<std::vector<BasicShapeModel>>> PlayerModel::AsyncSerializeShape3DModels(
    std::vector<host::MeshFilter*> meshFilters, std::string saveModelId) {
    std::vector<PendingMesh> pending;
    auto out = WriteShapes(meshFilters, saveModelId, pending);
    co_await WritePending(std::move(pending));
    co_return out;
}

PlayerModel PlayerModel::SerializeOnApplicationQuit(MainPlayer& mainPlayer, const std::string& saveModelId) {
    std::vector<PendingMesh> pending;
    PlayerModel p = WriteRoot(mainPlayer, saveModelId, pending);
    WritePendingNow(pending);
    return p;
}

std::vector<PlayerModel> PlayerModel::SerializeListOnApplicationQuit(const std::vector<MainPlayer*>& players,
                                                                     const std::string& saveModelId) {
    std::vector<PlayerModel> out;
    for (auto* p : players)
        if (p) out.push_back(SerializeOnApplicationQuit(*p, saveModelId));
    return out;
}

// ---------------- rebuilding ----------------

host::Task<MainPlayer*> PlayerModel::Deserialize(PlayerModel playerModel, std::string stem, std::string path) {
    MainPlayer* root = co_await BuildRoot(playerModel, stem, path);
    // Activated after the whole subtree stands, so the model does not become active half built.
    if (playerModel.active) root->gameObject().SetActive(true);
    co_return root;
}

host::Task<std::vector<MainPlayer*>> PlayerModel::DeserializeList(std::vector<PlayerModel> list, std::string stem,
                                                                  std::string path) {
    // Handles, since a root built early can be destroyed by other code while later ones are still
    // loading.
    std::vector<host::Handle<MainPlayer>> built;
    bool ok = false;
    struct Undo {
        std::vector<host::Handle<MainPlayer>>& built;
        bool& ok;
        ~Undo() {
            if (ok) return;
            // Runs when a later root fails. If the third of three throws, this removes the first
            // two, while the third is removed by its own RootGuard.
            for (auto& b : built)
                if (b) b->gameObject().scene()->DestroyImmediate(&b->gameObject());
        }
    } undo{built, ok};
    for (auto& m : list) built.emplace_back(co_await Deserialize(m, stem, path));
    ok = true;
    std::vector<MainPlayer*> out;
    for (auto& b : built) out.push_back(b.Get());
    co_return out;
}

// Ignores the record's active flag, since BuildRoot leaves the root inactive and nothing here
// switches it on.
host::Task<MainPlayer*> PlayerModel::Import(PlayerModel playerModel, std::string stem, std::string path) {
    const std::string name = playerModel.name + "_bak";
    playerModel.name = name;
    co_return co_await BuildRoot(playerModel, stem, path);
}

host::Task<void> PlayerModel::AsyncDeserializeShape3DModels(std::optional<std::vector<BasicShapeModel>> models,
                                                            host::Transform* parent, std::string stem, std::string path) {
    if (!models || !parent) co_return;
    // Loading a mesh can suspend, and the parent may be destroyed meanwhile; the handle lets the
    // loop notice that before it instantiates.
    host::Handle<host::Transform> holder(parent);
    auto* mc = Gallery::BasicModel::ModelController::Instance;
    if (!mc) throw std::runtime_error("no shape templates in the scene");
    for (auto& m : *models) {
        // A flat or mirrored shape is skipped without an error, whereas a missing template or mesh
        // file fails the whole rebuild.
        if (HasNonPositive(m.localScale)) continue;
        host::GameObject* templ = mc->modelDict.GetTemplate(m.Type());
        if (!templ) throw std::runtime_error("no template for shape type " + std::to_string(m.type));
        std::shared_ptr<host::Mesh> mesh;
        if (!m.customizedMesh.empty()) {
            auto* cache = Manual::MeshController::Instance;
            // Looks in the in-memory store first. A mesh read from disk is stored there too, so
            // the next shape with the same name need not read the file again.
            if (!cache || !cache->TryGetMesh(m.customizedMesh, mesh)) {
                // For stem "123.es" and mesh "abc" this is 123.es-abc.dat, the name under which
                // the save wrote it; for the autosave stem it is plain abc.dat.
                auto file = MeshUtil::RebuildPath(path, stem, m.customizedMesh);
                if (!file) throw Common::Mesh::MeshFileError("refused mesh name " + m.customizedMesh);
                mesh = co_await MeshUtil::LoadMesh(file->string());
                if (!mesh) throw Common::Mesh::MeshFileError("missing mesh side file " + file->string());
                if (cache) cache->SaveMesh(m.customizedMesh, mesh);
            }
        }
        if (!holder) throw std::runtime_error("the shape's parent went away during the rebuild");
        host::GameObject* go = holder->gameObject().scene()->Instantiate(*templ, holder.Get());
        go->SetName(m.name);
        Pose(go->transform(), m.position, m.rotation, m.localScale);
        auto* shape = go->GetComponent<BasicShape>();
        if (mesh) {
            mesh->name = m.customizedMesh;
            if (shape) {
                shape->SetMeshName(m.customizedMesh);
                // WriteShape queues side files for the Customize type alone, so this keeps the
                // mesh part of the next save.
                shape->type = BasicShapeType::Customize;
            }
            if (auto* f = go->GetComponent<host::MeshFilter>()) f->sharedMesh = mesh;
            if (auto* c = go->GetComponent<host::MeshCollider>()) c->sharedMesh = mesh;
        }
        // A restored autosave shows meshes its cutter was not set up for.
        if (auto* cutter = go->GetComponent<Manual::MeshCutter>(); cutter && stem == Creation::Model::AutosaveId) {
            // Comes after the mesh assignment above, so the filter and collider already hold the
            // restored mesh when the hull is set up.
            cutter->ResetHull();
            cutter->SetUpHull();
        }
        auto* renderer = go->GetComponent<host::MeshRenderer>();
        // The single colour goes on first and the per-material list after it, so a record that has
        // both ends up with the materials from the list.
        if (renderer && !(m.color == host::Color::Clear())) {
            if (auto mat = renderer->material()) mat->color = m.color;
        }
        // Replaces the template's materials, one per stored colour in stored order: three colours
        // give three materials, and a present but empty list gives none.
        if (renderer && m.colors) {
            std::vector<std::shared_ptr<host::Material>> mats;
            auto* meshController = Manual::MeshController::Instance;
            for (auto& c : *m.colors) {
                auto mat = meshController ? meshController->MakeColorMaterial(c) : std::make_shared<host::Material>();
                // Needed for the plain material made when there is no MeshController, which knows
                // nothing of the colour.
                mat->color = c;
                mats.push_back(std::move(mat));
            }
            renderer->SetMaterials(std::move(mats));
        }
    }
}

host::Task<void> PlayerModel::AsyncDeserializeShape3DGroupTrees(std::optional<std::vector<Shape3DGroupTree>> trees,
                                                                host::Transform* parent, std::string stem, std::string path) {
    if (!trees) co_return;
    for (auto& t : *trees) co_await AsyncDeserializeShape3DGroupTree(t, parent, stem, path);
}

host::Task<void> PlayerModel::AsyncDeserializeShape3DGroupTree(Shape3DGroupTree tree, host::Transform* parent,
                                                               std::string stem, std::string path) {
    // Returning here drops everything below the group as well, not just the group itself.
    if (HasNonPositive(tree.localScale)) co_return;
    if (!tree.childShape3Ds && !tree.childGroup) co_return;
    if (!parent) co_return;
    host::GameObject* go = parent->gameObject().scene()->CreateGameObject(tree.name, parent);
    Pose(go->transform(), tree.position, tree.rotation, tree.localScale);
    // If a load throws, the objects made so far stay under the parent; within BuildRoot they go
    // when its guard destroys the root.
    co_await AsyncDeserializeShape3DModels(tree.childShape3Ds, &go->transform(), stem, path);
    co_await AsyncDeserializeShape3DGroupTrees(tree.childGroup, &go->transform(), stem, path);
}

} // namespace Basic
