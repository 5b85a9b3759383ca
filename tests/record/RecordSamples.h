#pragma once
// Sample records and meshes shared by the record tests.
#include <filesystem>
#include <stdexcept>
#include <string>

#include "host/mesh/Mesh.h"
#include "scene/SaveModel.h"
#include "support/HeadlessHost.h"

namespace tuvo::test::record {

inline std::filesystem::path Fixture(const std::string& name) { return std::filesystem::path(TUVO_RECORD_FIXTURES) / name; }

// The record held by the fixture "20240102030405123.es.creation".
Creation::Model::SaveModel SampleRecord();
// The record held under "temp" by the fixture "keyed-default.json".
Creation::Model::SaveModel SampleAutosave();

// A mesh of n vertices with every per-vertex array and two sub-meshes.
host::Mesh SampleMesh(int vertexCount, bool withColors = true, bool withUv2 = true);

// The headless host with a helper to run a task to its end.
class RecordHost : public HeadlessHost {
protected:
    // Runs frames until the task is done (at most `frames`); the task's result, or what it threw.
    template <class T>
    T Finish(host::Task<T>& task, int frames = 500) {
        return Await(task, frames);
    }
};

} // namespace tuvo::test::record
