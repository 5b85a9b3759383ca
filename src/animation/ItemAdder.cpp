#include "animation/ItemAdder.h"

#include "animation/KeyframeController.h"
#include "host/ui/Widgets.h"

namespace Animation {

void ItemAdder::AddOneItem() {
    if (auto* timeline = KeyframeController::Instance) timeline->AddOneItem();
}

void ItemAdder::Awake() {
    // Each copy binds its own button (a copy's listeners would point at the template).
    if (auto* button = gameObject().GetComponent<host::ui::Button>()) {
        host::Handle<ItemAdder> self(this);
        button->onClick.AddListener([self] {
            if (auto* s = self.Get()) s->AddOneItem();
        });
    }
}

} // namespace Animation
