#pragma once
// The model tools' scene controller. Holds the in-memory cache of custom
// meshes by mesh name, so that saving does not write a side file twice and a
// rebuild does not read one twice, and the base material of painted and
// imported shapes. Model-file import, subtraction and STL export belong here too.
#include <atomic>
#include <filesystem>
#include "host/services/Share.h"
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "host/bridge/HostActivity.h"
#include "host/core/Task.h"
#include "host/import/ModelImporter.h"

#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Manual {

class SearchItem;

// The host's search result, handed from the host's thread to the main thread:
// the paths first, then the flag.
struct SearchHandOff {
    std::mutex mutex;
    std::vector<std::string> SearchResultFiles;
    std::atomic<bool> AllowExecuteParseSearchResult{false};
};

// The host's search callback ("com.tuvo.tuvo.alipay.SearchFilesCallback"):
// stores the paths and sets the flag, nothing else.
class SearchModelFilesResult final : public host::SearchFilesCallback {
public:
    // Hands its result to the scene's MeshController (made on the main thread).
    SearchModelFilesResult();
    explicit SearchModelFilesResult(std::shared_ptr<SearchHandOff> target) : target_(std::move(target)) {}
    void onSuccess(const std::vector<std::string>& searchResult) override;

private:
    std::shared_ptr<SearchHandOff> target_;
};

class MeshController : public host::Component {
public:
    static inline MeshController* Instance = nullptr;

    // Base material of every per-colour material of a rebuilt shape and of every
    // imported mesh's material; the scene sets its own.
    std::shared_ptr<host::Material> colorMaterial = DefaultColorMaterial();

    // False, with mesh left empty, for an empty name or one not in the cache.
    bool TryGetMesh(const std::string& meshName, std::shared_ptr<host::Mesh>& mesh) const;
    // Adds the mesh under its name, unless the name is empty, already cached
    // (the first mesh stays) or the mesh is missing.
    void SaveMesh(const std::string& meshName, std::shared_ptr<host::Mesh> mesh);
    void ClearMesh();
    std::size_t CachedMeshCount() const { return _meshDict.size(); }

    // A new material: a copy of colorMaterial in the given colour.
    std::shared_ptr<host::Material> MakeColorMaterial(host::Color color) const;

    // ---- subtraction ----
    host::Handle<host::ui::Button> portraitSubtractBtn, landscapeSubtractBtn;
    host::Color normalColor = host::Color::White();
    host::Color disableColor{1, 1, 1, 0.4f};
    bool EnableSubtract() const { return _enableSubtract; }

    // The subtract buttons' action: cuts the selected shapes out of every
    // overlapping shape of the model, as one undoable step.
    void Combine();
    void Combine(const std::vector<host::MeshRenderer*>& targets, const std::vector<host::MeshRenderer*>& subtracts,
                 bool destroy);
    // One subtraction of right from left; false when left could not be cut.
    static bool Subtract(host::GameObject& left, host::GameObject& right);
    // Told when subtraction is not possible, where the tip line says how to use it.
    static inline host::Event<> SubtractInstructionRequested;

    // ---- STL export ----
    // Writes the whole model as binary STL ("model.stl" in the persistent data
    // directory), one scene unit to 100 units of the file, and offers it to
    // the share sheet. The model's scale is restored in every case.
    bool Export3DPrintFile();
    // The same, telling how the file reached the user. A model without any
    // shape writes no file and shares nothing: the result is a failure.
    host::ShareResult Export3DPrintFileWithResult();

    // ---- model-file import ----
    host::Handle<host::GameObject> searchModelPanel;
    host::Handle<SearchItem> searchItemTemplate;
    host::Handle<host::Transform> searchItemParent; // the list's content
    host::Color highlighterColor{1.0f, 0.6f, 0.1f, 1};
    host::ModelImportLimits loadOptions;
    // Where the file being imported is copied under a plain name; the user's file is never moved.
    std::filesystem::path importTempDirectory = std::filesystem::temp_directory_path() / "tuvo-import";
    host::Handle<SearchItem> CurrentSearchItem;
    std::shared_ptr<SearchHandOff> SearchHandOffTarget() const { return searchHandOff_; }
    static inline std::atomic<float> _importProgress{0};
    static inline std::atomic<bool> _updateProgress{false};
    // Told when an import is refused, with a short reason for the alert.
    static inline host::Event<const std::string&> ImportRefused;

    // The import button: the right is checked, then the host searches.
    void SelectFileAndImport();
    void ParseSearchResult(const std::vector<std::string>& paths);
    // The panel's import control; the task ends when the model is in the scene (or refused).
    host::Task<void> ImportModel();
    static void OnAssetLoadingProgress(float progress);
    // The importer's root object, built on the main thread; false when refused.
    bool OnAssetLoaded(host::GameObject* loaded);
    void AssemblyComponents(host::GameObject& target);
    static void CheckModel(host::Transform& model);
    bool Importing() const { return _importing; }

    void RegisterInstance() override { Instance = this; }
    void Update() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

    static std::shared_ptr<host::Material> DefaultColorMaterial();

private:
    void PollImport();
    bool ImportAllowed() const;
    bool _enableSubtract = false;
    bool _importing = false;
    std::shared_ptr<SearchHandOff> searchHandOff_ = std::make_shared<SearchHandOff>();
    std::unordered_map<std::string, std::shared_ptr<host::Mesh>> _meshDict;
};

} // namespace Manual
