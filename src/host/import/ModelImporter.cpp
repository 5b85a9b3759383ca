/*
 * Turns a 3D model file into plain data, then into scene objects, in two separate steps. Read runs
 * Assimp with its own file access and progress handlers, walks the resulting tree with Checker and
 * copies the meshes, stopping with a reason at the first check that fails. Its result holds no
 * pointer into Assimp's scene, so it outlives the importer. Build relies on those checks: it
 * indexes the mesh list straight from the nodes' numbers, so it needs a model from Read or one
 * that keeps the same rules.
 */
#include "host/import/ModelImporter.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace host {

namespace fs = std::filesystem;

namespace {

class ProgressRelay final : public Assimp::ProgressHandler {
public:
    // Keeps a reference, so the callback must outlive the relay; in Read it is a parameter and
    // does.
    explicit ProgressRelay(const ModelImporter::Progress& p) : progress_(p) {}
    bool Update(float percentage) override {
        // Assimp reports a negative value when progress is unknown, and that is dropped. An empty
        // callback is allowed; a value such as 1.02 arrives as 1.
        if (progress_ && percentage >= 0) progress_(std::clamp(percentage, 0.0f, 1.0f));
        // False would ask Assimp to abort the read.
        return true;
    }

private:
    const ModelImporter::Progress& progress_;
};

// Reads the file itself and its companions from their own folder, and nothing
// outside that folder.
class CompanionIO final : public Assimp::DefaultIOSystem {
public:
    // Both paths are made absolute and normal once, because Map compares them as text, element by
    // element.
    CompanionIO(fs::path file, fs::path companions)
        : file_(fs::absolute(std::move(file)).lexically_normal()),
          companions_(fs::absolute(std::move(companions)).lexically_normal()) {}

    bool Exists(const char* path) const override {
        const auto p = Map(path);
        return !p.empty() && Assimp::DefaultIOSystem::Exists(p.string().c_str());
    }
    Assimp::IOStream* Open(const char* path, const char* mode) override {
        if (std::string(mode).find_first_of("wa+") != std::string::npos) return nullptr; // reading only
        const auto p = Map(path);
        return p.empty() ? nullptr : Assimp::DefaultIOSystem::Open(p.string().c_str(), mode);
    }

private:
    // Gives the path to open for a path Assimp asks for, or an empty one to refuse it. With the
    // file at /tmp/x/m.obj and companions in /data/car, /tmp/x/tex/a.png becomes
    // /data/car/tex/a.png, /data/car/a.png stays as it is, and /tmp/b.png is refused.
    fs::path Map(const char* raw) const {
        if (!raw) return {};
        fs::path p = fs::absolute(fs::path(raw)).lexically_normal();
        if (p == file_) return p;
        // A companion named relative to the file is looked up beside the original.
        fs::path rel = p.lexically_relative(file_.parent_path());
        // Empty means that no relative path exists, as between two drives; a leading ".." means
        // that the path leaves the folder.
        if (rel.empty() || *rel.begin() == "..") {
            rel = p.lexically_relative(companions_);
            if (rel.empty() || *rel.begin() == "..") return {};
        }
        fs::path mapped = (companions_ / rel).lexically_normal();
        if (mapped.lexically_relative(companions_).empty() || *mapped.lexically_relative(companions_).begin() == "..")
            return {};
        return mapped;
    }
    fs::path file_, companions_;
};

bool Finite(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

struct Checker {
    const aiScene& scene;
    const ModelImportLimits& limits;
    std::size_t nodes = 0;
    std::string why;

    // Copies and checks one node, then its children, depth first. The root is at depth 0, so a
    // maxDepth of 64 lets 65 levels through; the limit also bounds this recursion. After a false
    // result, out is only partly filled.
    bool Node(const aiNode* n, int depth, ImportedNode& out) {
        if (!n) return Fail("a node is missing");
        if (depth > limits.maxDepth) return Fail("the node tree is too deep");
        if (++nodes > limits.maxNodes) return Fail("too many nodes");
        out.name = n->mName.C_Str();
        aiVector3D s, p;
        aiQuaternion q;
        n->mTransformation.Decompose(s, q, p);
        if (!Finite(s) || !Finite(p) || !std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) ||
            !std::isfinite(q.z))
            return Fail("a node has an invalid transform");
        out.position = {p.x, p.y, p.z};
        // Decomposing a matrix leaves rounding errors, so the rotation is brought back to unit
        // length.
        out.rotation = glm::normalize(Quaternion(q.w, q.x, q.y, q.z));
        out.scale = {s.x, s.y, s.z};
        for (unsigned i = 0; i < n->mNumMeshes; ++i) {
            // Read later adds one mesh per scene mesh in the same order, so a number accepted here
            // is also a valid index into model.meshes. With 3 meshes, 2 passes and 3 is refused.
            if (!n->mMeshes || n->mMeshes[i] >= scene.mNumMeshes) return Fail("a node names a mesh that is not there");
            out.meshes.push_back(static_cast<int>(n->mMeshes[i]));
        }
        if (n->mNumChildren && !n->mChildren) return Fail("a node's children are missing");
        // Sized once before the recursion, so the references handed down to the children stay
        // valid.
        out.children.resize(n->mNumChildren);
        for (unsigned i = 0; i < n->mNumChildren; ++i)
            if (!Node(n->mChildren[i], depth + 1, out.children[i])) return false;
        return true;
    }
    bool Fail(std::string w) {
        why = std::move(w);
        return false;
    }
};

} // namespace

// Judges by the name alone, without opening the file: "CAR.OBJ" passes, a name with no ending does
// not.
bool ModelImporter::CanRead(const fs::path& file) {
    std::string ext = file.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    static const std::set<std::string> kFormats = {".obj", ".fbx", ".stl", ".ply", ".3ds", ".dae", ".gltf", ".glb"};
    return kFormats.count(ext) > 0;
}

std::shared_ptr<ImportedModel> ModelImporter::Read(const fs::path& file, const fs::path& companionDirectory,
                                                  const Progress& progress, std::string& why,
                                                  const ModelImportLimits& limits) {
    why.clear();
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        why = "the file is not there";
        return nullptr;
    }
    if (fs::file_size(file, ec) == 0) {
        why = "the file is empty";
        return nullptr;
    }
    Assimp::Importer importer;
    // The importer owns its handlers until they are taken back before it ends.
    auto io = std::make_unique<CompanionIO>(file, companionDirectory);
    auto relay = std::make_unique<ProgressRelay>(progress);
    importer.SetIOHandler(io.get());
    importer.SetProgressHandler(relay.get());
    // Declared last, so it runs first on every return. Passing null makes the importer let go of
    // the handlers without deleting them; otherwise it and the unique_ptrs would both delete them.
    struct TakeBack {
        Assimp::Importer& i;
        ~TakeBack() {
            i.SetIOHandler(nullptr);
            i.SetProgressHandler(nullptr);
        }
    } takeBack{importer};
    // Works with SortByPType below: that step splits mixed meshes by kind of primitive, and this
    // setting makes it drop the point and line meshes.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // Mirroring into left-handed space turns the faces inside out, so the winding order must be
    // flipped with it. Normals are generated just for meshes that lack them.
    const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                           aiProcess_ValidateDataStructure | aiProcess_GenSmoothNormals | aiProcess_MakeLeftHanded |
                           aiProcess_FlipWindingOrder;
    const aiScene* s = importer.ReadFile(file.string(), flags);
    if (!s) {
        why = importer.GetErrorString();
        if (why.empty()) why = "the file could not be read";
        return nullptr;
    }
    if (s->mFlags & AI_SCENE_FLAGS_INCOMPLETE) {
        why = "the file is incomplete";
        return nullptr;
    }
    auto model = std::make_shared<ImportedModel>();
    Checker check{*s, limits, 0, {}};
    if (!check.Node(s->mRootNode, 0, model->root)) {
        why = check.why;
        return nullptr;
    }
    std::size_t vertices = 0, triangles = 0;
    if (s->mNumMeshes && !s->mMeshes) {
        why = "the meshes are missing";
        return nullptr;
    }
    for (unsigned mi = 0; mi < s->mNumMeshes; ++mi) {
        const aiMesh* m = s->mMeshes[mi];
        if (!m || (m->mNumVertices && !m->mVertices) || (m->mNumFaces && !m->mFaces)) {
            why = "a mesh is incomplete";
            return nullptr;
        }
        // The total runs over all meshes and is tested before anything is reserved. With a limit
        // of 5,000,000, meshes of 3,000,000 and 2,000,000 vertices pass and one more vertex fails.
        vertices += m->mNumVertices;
        if (vertices > limits.maxVertices) {
            why = "the model has too many vertices";
            return nullptr;
        }
        ImportedMesh out;
        out.name = m->mName.C_Str();
        // A number past the end falls back to the last material: 7 with 3 materials becomes 2.
        // With no materials it is 0 while materialColors stays empty.
        out.materialIndex = static_cast<int>(std::min(m->mMaterialIndex, s->mNumMaterials ? s->mNumMaterials - 1 : 0u));
        out.vertices.reserve(m->mNumVertices);
        for (unsigned i = 0; i < m->mNumVertices; ++i) {
            if (!Finite(m->mVertices[i])) {
                why = "a vertex is not a finite number";
                return nullptr;
            }
            out.vertices.emplace_back(m->mVertices[i].x, m->mVertices[i].y, m->mVertices[i].z);
        }
        if (m->mNormals) {
            out.normals.reserve(m->mNumVertices);
            for (unsigned i = 0; i < m->mNumVertices; ++i) {
                // A bad normal or texture coordinate becomes zero, where a bad position refuses
                // the file. The entry is kept so that the list still matches the vertices one to
                // one.
                const aiVector3D n = Finite(m->mNormals[i]) ? m->mNormals[i] : aiVector3D(0, 0, 0);
                out.normals.emplace_back(n.x, n.y, n.z);
            }
        }
        if (m->mTextureCoords[0]) {
            out.uv.reserve(m->mNumVertices);
            for (unsigned i = 0; i < m->mNumVertices; ++i) {
                const aiVector3D t = Finite(m->mTextureCoords[0][i]) ? m->mTextureCoords[0][i] : aiVector3D(0, 0, 0);
                out.uv.emplace_back(t.x, t.y);
            }
        }
        for (unsigned f = 0; f < m->mNumFaces; ++f) {
            const aiFace& face = m->mFaces[f];
            if (face.mNumIndices != 3) continue; // points and lines have no surface
            if (!face.mIndices) {
                why = "a face is incomplete";
                return nullptr;
            }
            for (unsigned k = 0; k < 3; ++k) {
                if (face.mIndices[k] >= m->mNumVertices) {
                    why = "a face names a vertex that is not there";
                    return nullptr;
                }
                out.triangles.push_back(static_cast<int>(face.mIndices[k]));
            }
            if (++triangles > limits.maxTriangles) {
                why = "the model has too many faces";
                return nullptr;
            }
        }
        // Added even when it has no triangles, because leaving it out would shift the mesh numbers
        // the nodes hold. Build passes over such meshes.
        model->meshes.push_back(std::move(out));
    }
    for (unsigned i = 0; i < s->mNumMaterials; ++i) {
        // Get leaves c alone when the material has no diffuse colour, so the entry stays white.
        aiColor4D c(1, 1, 1, 1);
        if (s->mMaterials && s->mMaterials[i]) s->mMaterials[i]->Get(AI_MATKEY_COLOR_DIFFUSE, c);
        model->materialColors.emplace_back(c.r, c.g, c.b, c.a);
    }
    return model;
}

namespace {

// Copies the mesh data and makes a new material on each call, so a mesh named by two nodes is
// built twice.
void AttachMesh(GameObject& go, const ImportedMesh& m) {
    auto mesh = std::make_shared<Mesh>();
    mesh->name = m.name;
    mesh->vertices = m.vertices;
    mesh->normals = m.normals;
    mesh->uv = m.uv;
    mesh->SetTriangles(m.triangles);
    // Normals and uv need one entry per vertex. Missing normals are worked out from the vertices
    // and triangles, so those are set first.
    if (mesh->normals.size() != mesh->vertices.size()) mesh->RecalculateNormals();
    if (mesh->uv.size() != mesh->vertices.size()) mesh->uv.assign(mesh->vertices.size(), Vector2(0));
    mesh->RecalculateBounds();
    go.AddComponent<MeshFilter>()->sharedMesh = mesh;
    go.AddComponent<MeshRenderer>()->SetMaterials({std::make_shared<Material>()});
}

void BuildNode(Scene& scene, const ImportedModel& model, const ImportedNode& node, Transform* parent) {
    GameObject* go = scene.CreateGameObject(node.name.empty() ? "node" : node.name, parent);
    go->transform().SetLocalPosition(node.position);
    go->transform().SetLocalRotation(node.rotation);
    go->transform().SetLocalScale(node.scale);
    std::vector<int> meshes;
    for (int i : node.meshes)
        if (!model.meshes[static_cast<std::size_t>(i)].triangles.empty()) meshes.push_back(i);
    // One mesh sits on the node's own object; several get a child each, since AttachMesh adds a
    // filter and a renderer per call. Empty meshes are already dropped, so one real and one empty
    // mesh count as one.
    if (meshes.size() == 1) {
        AttachMesh(*go, model.meshes[static_cast<std::size_t>(meshes[0])]);
    } else {
        for (int i : meshes) {
            const auto& m = model.meshes[static_cast<std::size_t>(i)];
            AttachMesh(*scene.CreateGameObject(m.name.empty() ? "mesh" : m.name, &go->transform()), m);
        }
    }
    for (const auto& c : node.children) BuildNode(scene, model, c, &go->transform());
}

} // namespace

GameObject* ModelImporter::Build(Scene& scene, const ImportedModel& model, const std::string& rootName) {
    GameObject* root = scene.CreateGameObject(rootName);
    // Switched off before any child is added, so a half-built model does not show.
    root->SetActive(false);
    // The file's root node is the model's root object.
    const ImportedNode& r = model.root;
    root->transform().SetLocalPosition(r.position);
    root->transform().SetLocalRotation(r.rotation);
    root->transform().SetLocalScale(r.scale);
    std::vector<int> meshes;
    for (int i : r.meshes)
        if (!model.meshes[static_cast<std::size_t>(i)].triangles.empty()) meshes.push_back(i);
    // Unlike in BuildNode, even a single mesh gets its own child, so the root object carries no
    // mesh itself.
    for (int i : meshes) {
        const auto& m = model.meshes[static_cast<std::size_t>(i)];
        AttachMesh(*scene.CreateGameObject(m.name.empty() ? "mesh" : m.name, &root->transform()), m);
    }
    for (const auto& c : r.children) BuildNode(scene, model, c, &root->transform());
    return root;
}

} // namespace host
