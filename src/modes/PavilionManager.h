#pragma once
// The pavilion display mode's grid of shown creations. This part holds the
// shown creations and lays them out over the visible world area; the mode's
// polling, download and import fill them.
#include <cstdint>
#include <map>
#include <vector>

#include "host/core/Handle.h"
#include "host/math/Math.h"
#include "host/scene/Scene.h"

namespace Modes {

// One shown creation.
class PavilionViewModel {
public:
    // The model node (a direct child of the model root) and the spun node under it.
    host::Handle<host::Transform> ModelTransform;
    host::Handle<host::Transform> RotateTransform;
    std::int64_t CreationId = 0;
    // The largest dimension the model has been scaled to.
    float Size = 1;
    // The model node's world position when the bounds were set.
    host::Vector3 Position{0};

    const host::Bounds& Bounds() const { return bounds_; }
    void SetBounds(const host::Bounds& b) {
        bounds_ = b;
        if (auto* t = ModelTransform.Get()) Position = t->position();
    }

private:
    host::Bounds bounds_;
};

// A grid: columns along the screen's longer side, rows along the shorter, and the cell size in world units.
struct GridLayout {
    int columns = 0;
    int rows = 0;
    float cell = 0;
};

class PavilionManager final : public host::Component {
public:
    static inline PavilionManager* Instance = nullptr;

    // The shown creations in import order, and their view models.
    std::vector<std::int64_t> _pavilionCreations;
    std::map<std::int64_t, PavilionViewModel> _pavilionViewModels;

    // Places the shown models, highest id first, row by row from the top
    // left, each scaled to the cell size; nothing while none is shown.
    void UpdateLayout();

    // The grid for num models on a screen of longer x shorter pixels.
    static GridLayout CalcLayout(int num, int longer, int shorter);
    // Tries the grids of m cells; one with a strictly larger square side replaces the choice.
    static void CheckLayout(int m, int longer, int shorter, GridLayout& layout, int& squareWidth);

    void RegisterInstance() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }
};

} // namespace Modes
