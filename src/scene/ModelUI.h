#pragma once
// One palette button: a tap adds a shape of its kind, selected, or replaces
// every selected object by one fitted to the object's size and place.
#include "host/core/Event.h"
#include "host/input/Gestures.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "scene/BasicShape.h"
#include "scene/BasicShapeType.h"

namespace Gallery::BasicModel {

class ModelUI final : public host::Cloneable<ModelUI> {
public:
    ModelUI() = default;
    // A copy listens to the recogniser on its own once it is enabled.
    ModelUI(const ModelUI& o)
        : Cloneable(o), type(o.type), picture(o.picture), accessibleLabel(o.accessibleLabel), _template(o._template) {}

    Basic::BasicShapeType type = Basic::BasicShapeType::Cube;
    // The button's face: a picture of the kind's own shape, from the picture cache.
    host::Handle<host::ui::Image> picture;
    // The kind's name, for assistive tools; it is not shown on the face.
    std::string accessibleLabel;

    Basic::BasicShape* Template() const { return _template; }

    // A tap acts only when it is over the UI and on this button's own object.
    void OnSimpleTap(bool overUI, const host::GameObject* elementUnderTap);
    // The edit itself: adds or replaces, records one command, closes the tool panels.
    void AddOrReplace();

    // Told after every palette edit, where the tool bar closes its panels.
    static inline host::Event<> ToolsReset;

    void Start() override;
    void OnCloned(const host::CloneMap& map) override { picture = map.Remap(picture); }
    // Listens to the recogniser's simple taps while enabled.
    void OnEnable() override;
    void OnDisable() override;

private:
    Basic::BasicShape* _template = nullptr;
    host::Event<const host::Gesture&>::Id tapListener_ = 0;
};

} // namespace Gallery::BasicModel
