#pragma once
// Builds the one scene of the program: its controllers, templates and panels,
// with the scene values chosen for this program.
#include <memory>

#include "app/Options.h"
#include "host/scene/Scene.h"

namespace tuvo::app {

class Application {
public:
    explicit Application(std::shared_ptr<host::Clock> clock);
    host::Scene& scene() { return scene_; }

private:
    host::Scene scene_;
};

// Returns null (after logging why) when the scene cannot be built.
std::unique_ptr<Application> BuildApplication(const Options& options,
                                              std::shared_ptr<host::Clock> clock = std::make_shared<host::SteadyClock>());

} // namespace tuvo::app
