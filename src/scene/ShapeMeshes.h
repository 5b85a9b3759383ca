#pragma once
// Where the template meshes come from.
#include <array>
#include <memory>
#include <mutex>
#include <vector>

#include "host/core/Scheduler.h"
#include "scene/ShapeTemplates.h"

namespace Basic {

// The mesh of every palette kind, built once and shared by its template.
ShapeMeshProvider ShapeMeshes();

// Meshes made from a provider once each: on first use, or ahead of it on the
// worker threads, so that start-up does not wait for all of them.
class LazyShapeMeshes final : public std::enable_shared_from_this<LazyShapeMeshes> {
public:
    explicit LazyShapeMeshes(ShapeMeshProvider build) : build_(std::move(build)) {}

    // The kind's mesh; builds it now unless a worker already has (thread-safe).
    // A failed build throws and leaves the kind to be tried again.
    std::shared_ptr<host::Mesh> Get(BasicShapeType type);
    bool IsBuilt(BasicShapeType type) const;

    // Queues every kind on the workers: the given ones first, then the rest in kind order.
    void Warm(host::WorkerPool& workers, const std::vector<BasicShapeType>& first);

    // A provider that reads through this object.
    ShapeMeshProvider Provider();

private:
    ShapeMeshProvider build_;
    std::array<std::once_flag, BasicShapeTypeCount> once_;
    std::array<std::shared_ptr<host::Mesh>, BasicShapeTypeCount> meshes_;
    mutable std::mutex mutex_;
};

} // namespace Basic
