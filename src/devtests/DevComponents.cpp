/*
 * Captures a rectangle of the drawn screen to a PNG, and lists a mesh's vertices in world space.
 * Print logs the rectangle at once and starts PrintAfterDrawing, which waits for the end of the
 * frame, measures the rectangle again, crops it out of the screen and puts the file in place
 * through a temporary one. PrintVertex works on request: its Update does nothing until
 * refreshVertices is set.
 */
#include "devtests/DevComponents.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "host/core/Files.h"
#include "host/core/Guid.h"
#include "host/core/Log.h"
#include "host/core/SafeName.h"
#include "host/mesh/Mesh.h"
#include "host/render/Graphics.h"
#include "host/ui/Widgets.h"

namespace Test {
namespace fs = std::filesystem;

std::string PrintRect::OutputPath() const {
    auto path = host::SafeChildPath(host::Paths::PersistentDataPath() / "devtests", fileName);
    return path ? path->string() : std::string();
}

void PrintRect::Print() {
    auto* rect = host::ui::RectOf(gameObject());
    if (!rect) return;
    host::Vector2 c[4];
    rect->GetScreenCorners(c);
    host::Debug::Log("PrintRect: x " + std::to_string(c[0].x) + ", y " + std::to_string(c[0].y) + ", width " +
                     std::to_string(c[2].x - c[0].x) + ", height " + std::to_string(c[2].y - c[0].y));
    StartCoroutine(PrintAfterDrawing());
}

host::Routine PrintRect::PrintAfterDrawing() {
    // The component may be destroyed during the wait, so the handle is tested before any member is
    // touched.
    host::Handle<PrintRect> self(this);
    co_await host::EndOfFrame();
    if (!self) co_return;
    auto* graphics = host::render::Graphics::Current();
    auto* rect = host::ui::RectOf(gameObject());
    const std::string out = OutputPath();
    if (!graphics || !rect || out.empty()) co_return;
    host::Vector2 c[4];
    rect->GetScreenCorners(c);
    host::Image screen = graphics->CaptureScreen();
    // Floor keeps a rectangle that starts just off the screen from passing: x -0.4 becomes -1 and
    // is refused below, where a plain cast would give 0.
    const int x = static_cast<int>(std::floor(c[0].x)), y = static_cast<int>(std::floor(c[0].y));
    const int w = static_cast<int>(c[2].x - c[0].x), h = static_cast<int>(c[2].y - c[0].y);
    if (screen.empty() || w <= 0 || h <= 0 || x < 0 || y < 0 || x + w > screen.width || y + h > screen.height) {
        host::Debug::LogError("PrintRect: the rectangle is not on the drawn screen");
        co_return;
    }
    host::Image picture = screen.Crop(x, y, w, h);
    std::error_code ec;
    fs::create_directories(fs::path(out).parent_path(), ec);
    // Written whole or not at all.
    const std::string staged = out + "." + host::NewGuid() + ".tmp";
    std::string why;
    if (!picture.SavePng(staged, &why)) {
        fs::remove(staged, ec);
        host::Debug::LogError("PrintRect: " + why);
        co_return;
    }
    // The temporary file lies in the target's own folder, so the rename stays on one volume. The
    // call also resets ec, so the test below sees this step's result and not an earlier error.
    fs::rename(staged, out, ec);
    if (ec) {
        fs::remove(staged, ec);
        host::Debug::LogError("PrintRect: cannot write " + out);
        co_return;
    }
    ++written_;
    host::Debug::Log("PrintRect: wrote " + out);
}

void PrintVertex::Update() {
    if (!refreshVertices) return;
    // Cleared before the mesh is looked up: without a mesh the list stays empty, and nothing is
    // retried until the flag is set again.
    refreshVertices = false;
    worldVertices.clear();
    auto* filter = gameObject().GetComponent<host::MeshFilter>();
    if (!filter || !filter->sharedMesh) return;
    const host::Matrix4x4 m = transform().localToWorldMatrix();
    for (const auto& v : filter->sharedMesh->vertices) worldVertices.push_back(host::math::MultiplyPoint(m, v));
    std::stable_sort(worldVertices.begin(), worldVertices.end(),
                     [](const host::Vector3& a, const host::Vector3& b) { return a.z < b.z; });
}

} // namespace Test
