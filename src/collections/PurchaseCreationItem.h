#pragma once
// The tile of one creation this device bought, on the Mine page's Purchase
// tab. Its creation comes from the collection it was bought from: the
// component library, a demand, or the library.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collections/ShareCreationItem.h"

namespace Collections {

class PurchaseCreationItem final : public host::Cloneable<PurchaseCreationItem>,
                                   public host::ui::PointerHandler,
                                   public Gallery::NetworkCreationTile {
public:
    PurchaseCreationItem() = default;
    PurchaseCreationItem(const PurchaseCreationItem& o)
        : Cloneable(o), usernameText(o.usernameText), timeText(o.timeText), screenShot(o.screenShot),
          otherInfoColor(o.otherInfoColor) {}

    // Scene values.
    host::Handle<host::ui::Text> usernameText; // the first line: the subject
    host::Handle<host::ui::Text> timeText;     // the second line: left as the template has it
    host::Handle<host::ui::Image> screenShot;
    host::Color otherInfoColor{0.2f, 0.2f, 0.2f, 1};

    // Filled from the row.
    std::int64_t Id = 0;
    int ComponentId = 0;
    std::int64_t DemandId = 0;
    std::string SubPath, CreationName, ScreenShot;
    std::vector<std::string> MeshFiles;
    LocalDateTime SubmitTime;
    std::optional<std::string> Info, Subject;
    int Price = 0;

    // The collection the creation was bought from: the component address and
    // the classification when there is one, else the demand address and the
    // demand, else the library address alone (current server type).
    static std::string DownloadPrefix(int componentId, std::int64_t demandId);
    std::string DownloadPrefix() const { return DownloadPrefix(ComponentId, DemandId); }
    host::Task<void> LoadCreationInScene() override;

    unsigned PointerEventMask() const override {
        return host::ui::kPointerDown | host::ui::kPointerUp | host::ui::kPointerClick;
    }
    void OnPointerClick(host::ui::PointerEventData&) override;
    void OnCloned(const host::CloneMap& map) override {
        usernameText = map.Remap(usernameText);
        timeText = map.Remap(timeText);
        screenShot = map.Remap(screenShot);
    }
};

} // namespace Collections
