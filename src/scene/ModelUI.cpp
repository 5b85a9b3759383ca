/*
 * Lets a tap on a palette entry add a shape or replace the selected ones. Start looks up the
 * template for the entry's type, and while the entry is enabled a global tap listener passes taps
 * to OnSimpleTap, which filters for this element and calls AddOrReplace. That method works on the
 * children of the input controller's auxiliaryObject, moves replaced objects to its recycleBin,
 * and gathers both old and new objects in one command for the history.
 */
#include "scene/ModelUI.h"

#include <algorithm>

#include "history/SceneHistoryManager.h"
#include "history/SelectionCommands.h"
#include "host/core/Guid.h"
#include "host/core/Log.h"
#include "input/BasicInputController.h"
#include "scene/ModelController.h"
#include "scene/ShapePictures.h"

namespace Gallery::BasicModel {

using Basic::BasicInputController;

void ModelUI::Start() {
    if (auto* mc = ModelController::Instance) _template = mc->modelDict.GetValue(type);
    if (accessibleLabel.empty()) accessibleLabel = std::string(Basic::BasicShapeTypeName(type));
    if (auto* pictures = ShapePictureCache::Instance; pictures && picture && !picture->texture)
        pictures->Request(type, picture);
}

void ModelUI::OnEnable() {
    // A nonzero id means the listener is already registered; OnDisable sets it back to 0 so that
    // the next enable registers again.
    if (tapListener_) return;
    // The callback holds a handle instead of this, so a tap that arrives after the entry is
    // destroyed does nothing.
    host::Handle<ModelUI> self(this);
    tapListener_ = host::Gestures::onSimpleTap.AddListener([self](const host::Gesture& g) {
        if (auto* m = self.Get()) m->OnSimpleTap(g.isOverGui, g.pickedUIElement.Get());
    });
}

void ModelUI::OnDisable() {
    if (tapListener_) host::Gestures::onSimpleTap.RemoveListener(tapListener_);
    tapListener_ = 0;
}

void ModelUI::OnSimpleTap(bool overUI, const host::GameObject* elementUnderTap) {
    if (!overUI || elementUnderTap != &gameObject()) return;
    AddOrReplace();
}

namespace {
float LargestSide(const host::Bounds& b) {
    const host::Vector3 s = b.size();
    return std::max({s.x, s.y, s.z});
}
} // namespace

void ModelUI::AddOrReplace() {
    auto* input = BasicInputController::Instance;
    if (!_template || !input || !input->auxiliaryObject || !input->recycleBin) {
        host::Debug::LogError("the palette has no template or no selection holders");
        return;
    }
    host::Scene& s = scene();
    host::Transform* pivot = input->auxiliaryObject.Get();
    auto command = std::make_unique<Basic::Cmd::AddObjectCommand>();

    // The dictionary puts the template's mesh in place when it was made without one.
    host::GameObject* source = &_template->gameObject();
    if (auto* mc = ModelController::Instance; mc && mc->modelDict.GetValue(type) == _template) {
        source = mc->modelDict.GetTemplate(type);
        if (!source) return;
    }
    auto makeCopy = [&] {
        host::GameObject* copy = s.Instantiate(*source);
        copy->SetName(host::NewGuid());
        command->AddNew(copy->transform());
        return copy;
    };

    if (pivot->childCount() == 0) {
        host::GameObject* copy = makeCopy();
        copy->transform().SetParent(pivot, true);
        copy->transform().SetPosition({0, 0.5f, 0});
        if (auto* shape = copy->GetComponent<Basic::BasicShape>()) shape->OnSelected();
    } else {
        // The count is fixed beforehand because the copies join the same pivot; a loop that ran
        // until the pivot was empty would go on to replace its own copies.
        const int count = pivot->childCount();
        for (int i = 0; i < count && pivot->childCount() > 0; ++i) {
            host::Transform* child = pivot->GetChild(0);
            command->AddOld(*child);
            // Bounds and position are taken before the object is deactivated and moved, as the
            // copy is fitted to them below.
            const host::Bounds oldBounds = BasicInputController::Bounds(BasicInputController::RenderersOf(*child));
            const host::Vector3 oldPosition = child->position();
            child->gameObject().SetActive(false);
            // The old object is kept in the bin, not destroyed, because the command still refers
            // to it.
            child->SetParent(input->recycleBin.Get(), true);

            host::GameObject* copy = makeCopy();
            host::Transform& ct = copy->transform();
            auto* renderer = copy->GetComponent<host::MeshRenderer>();
            const host::Bounds newBounds = renderer ? renderer->bounds() : host::Bounds(ct.position(), host::Vector3(0));
            const float oldSide = LargestSide(oldBounds), newSide = LargestSide(newBounds);
            if (oldSide > 0 && newSide > 0) {
                // Centres are aligned first, so scaling about the old centre leaves the copy
                // there. The largest sides set one factor for all axes: an old size of (4, 1, 2)
                // and a new one of (2, 2, 2) give 4 / 2 = 2, and the copy becomes 4 on each side.
                ct.SetPosition(ct.position() + oldBounds.center - newBounds.center);
                BasicInputController::ScaleAround(ct, oldBounds.center, ct.localScale() * (oldSide / newSide));
            } else {
                // An empty group or a flat object has no size to fit: the new
                // shape keeps its own size and takes the object's place.
                ct.SetPosition(ct.position() + oldPosition - newBounds.center);
            }
            ct.SetParent(pivot, true);
            if (auto* shape = copy->GetComponent<Basic::BasicShape>()) shape->OnSelected();
        }
    }

    // Handed over after the loop, so replacing several objects makes a single history entry.
    if (auto* history = Basic::SceneHistoryManager::Instance) history->AddCommand(std::move(command));
    ToolsReset.Invoke();
    input->ReCalcRotateCenter();
}

} // namespace Gallery::BasicModel
