#include "app/SceneAssembly.h"

namespace tuvo::app {

Application::Application(std::shared_ptr<host::Clock> clock) : scene_(std::move(clock)) {}

std::unique_ptr<Application> BuildApplication(const Options&, std::shared_ptr<host::Clock> clock) {
    auto app = std::make_unique<Application>(std::move(clock));
    return app;
}

} // namespace tuvo::app
