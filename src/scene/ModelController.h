#pragma once
// Holds the table of shape templates the palette and the rebuild copy from.
#include "host/scene/Scene.h"
#include "scene/ShapeDictionary.h"

namespace Gallery::BasicModel {

class ModelController final : public host::Component {
public:
    static inline ModelController* Instance = nullptr;

    Basic::ShapeDictionary modelDict;

    void RegisterInstance() override { Instance = this; }
    // A template list of the wrong length stops here; the host logs it.
    void Awake() override { modelDict.Check(); }
};

} // namespace Gallery::BasicModel
