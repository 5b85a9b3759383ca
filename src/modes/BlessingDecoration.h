#pragma once
// The name label of a blessing order: a node beside the model's upper right
// corner, a child of the model node (it moves and scales with the model but
// does not spin), showing the blessing name one character per line. The
// host draws widgets on screen canvases only, so the label's text widget sits
// on an overlay canvas and follows the label node's projection every frame.
#include <string>

#include "host/core/Handle.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"

namespace Modes {

class BlessingDecoration final : public host::Component {
public:
    host::Handle<host::ui::Canvas> canvas;
    host::Handle<host::Transform> bgTransform;
    // The text widget that shows the name; none draws nothing (headless tests).
    host::Handle<host::ui::Text> blessingNameShowArea;
    // The camera the label is seen through.
    host::Handle<host::Camera> worldCamera;

    host::ui::Canvas* CanvasInstance() const { return canvas.Get(); }
    host::Transform* BgTransform() const { return bgTransform.Get(); }
    const std::string& ShownText() const { return shown_; }

    // The name's characters (code points) joined by line breaks.
    void ShowBlessingName(const std::string& blessingName);
    static std::string OneCharacterPerLine(const std::string& text);

    void LateUpdate() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    std::string shown_;
};

} // namespace Modes
