#pragma once
// Painting: a swatch of the paint tool's panel colours the tapped part of a
// shape (solid) or makes the whole shape transparent (hollow); with
// paint-on-select a swatch instead colours the whole selection at once.
// Every paint is one undoable step.
#include <cstdint>
#include <memory>

#include "host/core/Handle.h"
#include "host/mesh/Mesh.h"
#include "host/physics/Physics.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "scene/BasicShape.h"

namespace Manual {

// One swatch; its toggle's value-changed event calls SwitchColor.
class ImgColor final : public host::Component {
public:
    Basic::MaterialFillType fillType = Basic::MaterialFillType::Solid;
    host::Handle<host::ui::Image> colorImg;
    host::Handle<host::ui::Toggle> toggle;

    host::Color PaintColor() const { return _paintColor; }
    void SwitchColor(bool on);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    host::Color _paintColor = host::Color::White();
    host::Handle<host::ui::Toggle> bound_;
    std::uint64_t listener_ = 0;
};

class PaintController final : public host::Component {
public:
    static inline PaintController* Instance = nullptr;

    std::shared_ptr<host::Material> transparentMaterial;
    host::Handle<ImgColor> portraitSelectedColor, landscapeSelectedColor;

    bool SelectedColor() const;
    // The chosen swatch of the current orientation, or null.
    ImgColor* CurrentSwatch() const;
    void SetColor(const host::RaycastHit& hit);
    void Paint(const ImgColor& color);

    // The sub-mesh whose triangle indices hold the triangle, or -1.
    static int SubMeshOfTriangle(const host::Mesh& mesh, int triangleIndex);

    void RegisterInstance() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }
};

} // namespace Manual
