/*
 * Keeps a vertical name label on screen next to a model that moves in the world. ShowBlessingName
 * stores and shows the split text, and LateUpdate projects the background node through the world
 * camera to position the text widget.
 */
#include "modes/BlessingDecoration.h"

#include "host/core/Screen.h"
#include "host/scene/Camera.h"

namespace Modes {

// The lead byte gives the UTF-8 length: 0xC3 shifted right by 5 is 0x6, so two bytes are taken. An
// invalid lead byte counts as one, and a cut-off sequence ends with the text.
std::string BlessingDecoration::OneCharacterPerLine(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        if (i + n > text.size()) n = text.size() - i;
        if (!out.empty()) out += '\n';
        out.append(text, i, n);
        i += n;
    }
    return out;
}

void BlessingDecoration::ShowBlessingName(const std::string& blessingName) {
    shown_ = OneCharacterPerLine(blessingName);
    if (auto* t = blessingNameShowArea.Get()) t->text = shown_;
}

void BlessingDecoration::LateUpdate() {
    auto* text = blessingNameShowArea.Get();
    auto* bg = bgTransform.Get();
    auto* camera = worldCamera.Get();
    auto* c = canvas.Get();
    if (!text || !bg || !camera || !c) return;
    const bool visible = gameObject().activeInHierarchy();
    text->gameObject().SetActive(visible);
    if (!visible) return;
    const host::Vector3 screen = camera->WorldToScreenPoint(bg->position());
    auto* rect = host::ui::RectOf(text->gameObject());
    // Pixels become canvas units: x = 600 at scale 2 gives 300.
    const float scale = c->scaleFactor() > 0 ? c->scaleFactor() : 1;
    // Anchored at the bottom left; the label hangs down from the corner point.
    rect->anchorMin = rect->anchorMax = {0, 0};
    rect->pivot = {0, 1};
    rect->anchoredPosition = {screen.x / scale, screen.y / scale};
}

void BlessingDecoration::OnDisable() {
    if (auto* t = blessingNameShowArea.Get()) t->gameObject().SetActive(false);
}

void BlessingDecoration::OnDestroy() {
    if (auto* t = blessingNameShowArea.Get()) scene().Destroy(&t->gameObject());
}

} // namespace Modes
