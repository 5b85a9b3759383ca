#pragma once
// The map from tip messages to the paths of their phrases, filled once from
// the LocalizedTip entries the scene holds.
#include <map>
#include <optional>
#include <string>

#include "frame/LocalizedType.h"
#include "host/scene/Scene.h"

namespace Common {

// One scene entry: the phrase path of one tip message.
class LocalizedTip final : public host::Cloneable<LocalizedTip> {
public:
    LocalizedType type = LocalizedType::NoRecordVideo;
    std::string phrasePath;
};

class LocalizationController final : public host::Component {
public:
    static inline LocalizationController* Instance = nullptr;

    // The phrase path stored for the type; none when the scene has no entry for it.
    std::optional<std::string> PhrasePath(LocalizedType localizedType) const;
    const std::map<LocalizedType, std::string>& Entries() const { return _localizedDict; }

    void RegisterInstance() override { Instance = this; }
    void Awake() override;
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }

private:
    std::map<LocalizedType, std::string> _localizedDict;
};

} // namespace Common
