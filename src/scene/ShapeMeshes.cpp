#include "scene/ShapeMeshes.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>

#include "scene/shapes/ShapeMeshes.h"

namespace Basic {

ShapeMeshProvider ShapeMeshes() {
    return [](BasicShapeType t) { return Shapes::BuildShapeMesh(t); };
}

std::shared_ptr<host::Mesh> LazyShapeMeshes::Get(BasicShapeType type) {
    const int v = static_cast<int>(type);
    if (!IsValidBasicShapeType(v)) throw std::invalid_argument("shape type " + std::to_string(v) + " has no mesh");
    const auto i = static_cast<std::size_t>(v - 1);
    std::call_once(once_[i], [&] {
        auto mesh = build_(type);
        std::lock_guard lock(mutex_);
        meshes_[i] = std::move(mesh);
    });
    std::lock_guard lock(mutex_);
    return meshes_[i];
}

bool LazyShapeMeshes::IsBuilt(BasicShapeType type) const {
    const int v = static_cast<int>(type);
    if (!IsValidBasicShapeType(v)) return false;
    std::lock_guard lock(mutex_);
    return meshes_[static_cast<std::size_t>(v - 1)] != nullptr;
}

void LazyShapeMeshes::Warm(host::WorkerPool& workers, const std::vector<BasicShapeType>& first) {
    std::vector<BasicShapeType> order;
    std::array<bool, BasicShapeTypeCount + 1> queued{};
    for (BasicShapeType t : first) {
        const int v = static_cast<int>(t);
        if (IsValidBasicShapeType(v) && !queued[static_cast<std::size_t>(v)]) {
            queued[static_cast<std::size_t>(v)] = true;
            order.push_back(t);
        }
    }
    for (int v = 1; v <= BasicShapeTypeCount; ++v)
        if (!queued[static_cast<std::size_t>(v)]) order.push_back(static_cast<BasicShapeType>(v));
    // A few chains of jobs, each taking the next kind when it finishes one, so
    // that start-up keeps most cores for itself. Each job holds the meshes
    // alive; jobs still queued when the pool stops are dropped.
    struct Queue {
        std::vector<BasicShapeType> order;
        std::atomic<std::size_t> next{0};
    };
    auto queue = std::make_shared<Queue>();
    queue->order = std::move(order);
    const unsigned chains = std::max(1u, workers.Size() / 4);
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakStep = step;
    *step = [self = shared_from_this(), queue, &workers, weakStep] {
        const std::size_t i = queue->next.fetch_add(1);
        if (i >= queue->order.size()) return;
        try {
            self->Get(queue->order[i]);
        } catch (...) {
            // Left for the main thread, which reports the failure when it needs the mesh.
        }
        if (auto again = weakStep.lock()) workers.Submit([again] { (*again)(); });
    };
    for (unsigned c = 0; c < chains; ++c) workers.Submit([step] { (*step)(); });
}

ShapeMeshProvider LazyShapeMeshes::Provider() {
    return [self = shared_from_this()](BasicShapeType t) { return self->Get(t); };
}

} // namespace Basic
