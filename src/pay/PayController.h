#pragma once
// The hand-off to the host application's services. For now it starts the
// host's search for model files; the payments join it later.
#include "host/scene/Scene.h"

namespace Network {

class PayController final : public host::Component {
public:
    static inline PayController* Instance = nullptr;

    // Asks the host's activity for the model files on the device; the result
    // comes back on the host's thread to the model-file import.
    void SearchModelFiles();

    void RegisterInstance() override { Instance = this; }
    void OnDestroy() override {
        if (Instance == this) Instance = nullptr;
    }
};

} // namespace Network
