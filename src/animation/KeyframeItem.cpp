/*
 * Gives a strip slot its label and passes taps on it to the player controller. Every label change
 * looks up the GridSeq child again and does nothing if there is none. The gesture listeners exist
 * only between OnEnable and OnDisable.
 */
#include "animation/KeyframeItem.h"

#include "animation/KeyframeController.h"
#include "scene/PlayerController.h"

namespace Animation {

host::ui::Text* KeyframeItem::Label() const {
    auto* seq = gameObject().GetComponentInChildren<GridSeq>(true);
    return seq ? seq->gameObject().GetComponent<host::ui::Text>() : nullptr;
}

void KeyframeItem::SetLabel(const std::string& text) {
    if (auto* t = Label()) t->text = text;
}

void KeyframeItem::SetLabelColor(host::Color c) {
    if (auto* t = Label()) t->color = c;
}

void KeyframeItem::On_SimpleTap(const host::Gesture& g) {
    auto* timeline = KeyframeController::Instance;
    if (!g.isOverGui || !timeline || !timeline->CanClickItem || timeline->HorizontalDrag) return;
    // All enabled slots hear the same tap; this test leaves only the one under the finger.
    if (!g.IsOverUIElement(&gameObject())) return;
    if (auto* player = Basic::PlayerController::Instance) player->OnScrollClick(*this);
}

void KeyframeItem::OnEnable() {
    host::Handle<KeyframeItem> self(this);
    auto add = [&](host::Event<const host::Gesture&>& e, void (KeyframeItem::*handler)(const host::Gesture&)) {
        subscriptions_.emplace_back(&e, e.AddListener([self, handler](const host::Gesture& g) {
            if (auto* s = self.Get()) (s->*handler)(g);
        }));
    };
    add(host::Gestures::onSimpleTap, &KeyframeItem::On_SimpleTap);
    // A double tap takes the same path as a single one, so quick repeated taps still reach the
    // slot.
    add(host::Gestures::onDoubleTap, &KeyframeItem::On_DoubleTap);
}

void KeyframeItem::OnDisable() {
    for (auto& [event, id] : subscriptions_) event->RemoveListener(id);
    subscriptions_.clear();
}

} // namespace Animation
