#pragma once
// The model tools' scene controller. Holds the in-memory cache of custom
// meshes by mesh name, so that saving does not write a side file twice and a
// rebuild does not read one twice, and the base material of painted and
// imported shapes. Model-file import, subtraction and STL export belong here too.
#include "host/services/Share.h"
#include <memory>
#include <string>
#include <unordered_map>

#include <vector>

#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Manual {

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

    void RegisterInstance() override { Instance = this; }
    void Update() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

    static std::shared_ptr<host::Material> DefaultColorMaterial();

private:
    bool _enableSubtract = false;
    std::unordered_map<std::string, std::shared_ptr<host::Mesh>> _meshDict;
};

} // namespace Manual
