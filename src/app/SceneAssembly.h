#pragma once
// Builds the one scene of the program: its controllers, templates and panels,
// with the scene values chosen for this program.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/Options.h"
#include "host/scene/Scene.h"

namespace tuvo::app {

class Application {
public:
    explicit Application(std::shared_ptr<host::Clock> clock);
    host::Scene& scene() { return scene_; }
    // Templates live outside the scene for as long as it runs.
    std::vector<host::Prefab>& prefabs() { return prefabs_; }

private:
    host::Scene scene_;
    std::vector<host::Prefab> prefabs_;
};

// Builds the scene; it is loaded (creation and start steps) by the first frame.
// Returns null, after logging why, when the scene cannot be built.
std::unique_ptr<Application> BuildApplication(const Options& options,
                                              std::shared_ptr<host::Clock> clock = std::make_shared<host::SteadyClock>());

// Applies "Controller.field" overrides to the scene's controllers. Returns
// false with a message for an unknown key or a value of the wrong kind.
bool ApplySceneSettings(host::Scene& scene, const nlohmann::json& settings, std::string& error);

// Runs the creation steps and the start-up work the program does before its first frame.
void StartApplication(Application& app);

} // namespace tuvo::app
