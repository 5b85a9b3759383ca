#pragma once
// Rectangle selection: once switched on, the next drag on its full-screen
// panel draws a rectangle, and every top-level object the rectangle covers
// changes its selection state. Lifting the finger switches the mode off and
// records one selection command when the selection changed.
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/input/Gestures.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "tools/ExtensionHelper.h"

namespace Basic {

class MultiSelectionController final : public host::Component {
public:
    static inline MultiSelectionController* Instance = nullptr;

    host::Handle<host::ui::RectTransform> multiSelectionPanel; // receives the drag; shown while the mode is on
    host::Handle<host::ui::RectTransform> targetArea;          // the drawn rectangle
    float deep = 100;                 // half depth of the selection box along z
    bool selectedInRealtime = true;   // apply the rectangle at every touch down
    bool enableReverseElection = true; // covered objects that were selected become deselected

    host::Vector2 _firstPoint{0}, _secondPoint{0};
    bool _enableMultiSelection = false;
    std::vector<host::Handle<host::Transform>> _unselectedShape3Ds, _selectedShape3Ds;
    std::map<std::string, bool> _hitsDict;
    std::unique_ptr<Common::SelectData> _oldSelectData;

    // Bound to the multi-selection button of the more-tools panel.
    void EnableMultiSelection();
    // Applies the rectangle to the snapshot taken at touch start.
    void MultiSelectHandle();

    void On_TouchStart(const host::Gesture& g);
    void On_TouchDown(const host::Gesture& g);
    void On_TouchUp(const host::Gesture& g);

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    bool Gate(const host::Gesture& g) const;
    // Sizes and places the drawn rectangle from the two points.
    void LayoutTargetArea();

    host::Handle<host::Camera> _mainCamera;
    std::vector<std::pair<host::Event<const host::Gesture&>*, host::Event<const host::Gesture&>::Id>> subscriptions_;
};

// Places a widget so that its pivot lies on a screen point.
void PlaceAtScreenPoint(host::ui::RectTransform& rt, host::Vector2 screen);

} // namespace Basic
