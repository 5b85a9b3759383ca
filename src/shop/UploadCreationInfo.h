#pragma once
// The upload form: the target dropdowns, the subject and info inputs and the
// price dropdown. It publishes the open creation, or edits the subject, info
// and price of the network creation open in the scene. The uploads read the
// inputs from here, also after the form has been hidden.
#include <cstdint>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "scene/GalleryType.h"
#include "shop/ShopController.h"

namespace Shop {

class UploadCreationInfo final : public host::Component {
public:
    // ---- scene-set ----
    host::Handle<host::ui::InputField> creationSubjectInput, creationInfoInput;
    host::Handle<host::ui::Dropdown> priceSelectArea;
    host::Handle<host::ui::Dropdown> mainClassificationDropdown, childClassificationDropdown;

    // Opens the form for a new publication, for editing a component creation
    // or for editing a library creation. Each returns once the tree request is written.
    host::Task<void> Show();
    host::Task<void> Show(ManagedCreation tile, Gallery::GalleryType type);
    // The confirm button.
    host::Task<void> Ok();
    // Hides the form and remembers its target positions for the next publication.
    void Hide();
    bool Shown() const { return gameObject().activeSelf(); }

    bool Modify() const { return _modify; }
    Gallery::GalleryType ModifyType() const { return _modifyType; }
    std::int64_t CreationId() const { return _creationId; }
    // The edited creation's place when the edit was confirmed: its classification and demand.
    int EditedComponentId() const { return _editedComponentId; }
    std::int64_t EditedDemandId() const { return _editedDemandId; }

private:
    host::Task<bool> RequestTree();
    void SetText(host::Handle<host::ui::InputField>& field, const std::string& text);

    bool _modify = false;
    Gallery::GalleryType _modifyType = Gallery::GalleryType::Component;
    std::int64_t _creationId = 0;
    int _editedComponentId = 0;
    std::int64_t _editedDemandId = 0;
};

} // namespace Shop
