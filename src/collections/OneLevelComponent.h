#pragma once
// The page of a main classification without sub-classifications: one paged
// list of component tiles. The classification tree builds and removes it.
#include <memory>
#include <string>

#include "collections/ComponentPagedList.h"
#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/scene/Scene.h"
#include "host/ui/ScrollView.h"

namespace Collections {

class OneLevelComponent final : public host::Cloneable<OneLevelComponent> {
public:
    OneLevelComponent() = default;
    OneLevelComponent(const OneLevelComponent& o) : Cloneable(o), creationPanel(o.creationPanel) {}

    host::Handle<host::ui::ScrollRect> creationPanel;

    int Id() const { return id_; }
    const std::string& Name() const { return name_; }
    // Set by the tree builder.
    void Setup(int id, std::string name);
    void SetName(std::string name) { name_ = std::move(name); }

    // Requests the first page when forced or when no tile is shown.
    host::Task<void> Init(bool force);
    host::Task<void> FirstPageComponentCreation() { return list().FirstPage(); }
    host::Task<void> NextPageComponentCreation() { return list().NextPage(); }
    host::Task<void> DeleteNetworkComponentCreation(ComponentCreationItem* creationItem) {
        return list().Delete(creationItem);
    }
    ComponentPagedList& list();
    const ComponentPagedList* listIfMade() const { return list_.get(); }

    void Update() override;
    void OnCloned(const host::CloneMap& map) override { creationPanel = map.Remap(creationPanel); }

private:
    int id_ = 0;
    std::string name_;
    std::unique_ptr<ComponentPagedList> list_;
};

} // namespace Collections
