#pragma once
// The selection frame: while exactly one shape is selected, a wire frame
// around it, its two visible sizes beside the frame, and a handle at the
// frame's front corner. Dragging the handle stretches the shape along the
// frame's two front edges while the opposite corner stays in place; the
// stretch is recorded as one pose command when the finger lifts.
#include <memory>
#include <utility>
#include <vector>

#include "host/core/Event.h"
#include "host/core/Handle.h"
#include "host/input/Gestures.h"
#include "host/render/Components.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "tools/ExtensionHelper.h"

namespace Basic {
class BasicShape;
}

namespace Basic::info {

class CustomBoxSelection final : public host::Component {
public:
    host::Handle<host::ui::Image> scaleButton;          // the stretch handle
    host::Handle<host::ui::Text> scaleText1, scaleText2; // sizes along the two front edges
    host::Handle<host::Transform> scaleOneDirectionParent; // carries the shape during a handle drag
    float scaleOffset = 0.2f;                            // margin added to each side of the frame

    // The frames of the wire-frame selection: a plain box, a corner box, a
    // dashed box and a circle, each on its own object; and which one is drawn.
    host::Handle<host::WireFrame> boxFrame, cornerBoxFrame, dashedBoxFrame, circleFrame;
    host::WireFrameStyle frameStyle = host::WireFrameStyle::CornerBox;

    host::Vector3 _previousPosition{0};
    host::Handle<BasicShape> _basicShape;
    host::Vector3 _right{1, 0, 0}, _up{0, 1, 0}, _forward{0, 0, 1};
    host::Vector3 _fixedScaleVertex{0};
    host::Vector3 _scaleDirection1{0}, _scaleDirection2{0};
    bool _updateScale = false;

    // The frame currently drawn, or null when the frames are hidden.
    host::WireFrame* ShownFrame() const;

    void On_TouchStart(const host::Gesture& g);
    void On_TouchDown(const host::Gesture& g);
    void On_TouchUp(const host::Gesture& g);

    void Awake() override;
    void OnDestroy() override;
    void LateUpdate() override;

private:
    void HideAll();
    void DrawFrame(host::WireFrame& frame);
    void ShowVertex(host::WireFrame& frame);
    host::WireFrame* FrameOfStyle() const;
    // True when the shape's pose or size differs from the last drawing.
    bool Changed(const BasicShape& shape) const;
    void Remember(const BasicShape& shape);

    host::Handle<host::Camera> mainCamera_;
    std::vector<std::pair<host::Event<const host::Gesture&>*, host::Event<const host::Gesture&>::Id>> subscriptions_;
    host::Matrix4x4 drawnMatrix_{0};
    host::Vector3 drawnSize_{0};
    std::unique_ptr<Common::CorrectData> oldPivot_, oldRoot_;
};

} // namespace Basic::info
