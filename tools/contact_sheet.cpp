// Renders every palette template offscreen into one contact-sheet PNG, for a
// person to look the shapes over: tuvo-contact-sheet [out.png] [cell pixels]
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/mesh/Mesh.h"
#include "host/render/Components.h"
#include "host/scene/Camera.h"
#include "host/scene/Scene.h"
#include "host/window/Surface.h"
#include "scene/BasicShapeType.h"
#include "scene/shapes/ShapeMeshes.h"

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "contact-sheet.png";
    // Text that is not a number becomes 0 in atoi and is then raised to 32, as is any smaller
    // size.
    const int cell = argc > 2 ? std::max(32, std::atoi(argv[2])) : 128;
    constexpr int kColumns = 19; // 19 x 18 = 342
    // Rounds up so that a partly filled last row still gets space: 342 shapes give (342 + 18) / 19
    // = 18 rows, and 343 would give 19.
    const int rows = (Basic::BasicShapeTypeCount + kColumns - 1) / kColumns;

    std::string why;
    auto surface = host::window::CreateHeadless(cell, cell, &why);
    if (!surface) {
        std::fprintf(stderr, "tuvo-contact-sheet: no offscreen surface: %s\n", why.c_str());
        return 1;
    }
    host::Scene scene(std::make_shared<host::ManualClock>());
    auto* camGo = scene.CreateGameObject("Camera");
    camGo->tag = "MainCamera";
    auto* camera = camGo->AddComponent<host::Camera>();
    camera->fieldOfView = 30;
    camGo->transform().SetPosition({1.6f, 1.4f, -2.4f});
    // The negated position is the direction from the camera to the origin, where the shape is
    // left.
    camGo->transform().SetRotation(host::math::LookRotation(-camGo->transform().position()));
    auto* light = scene.CreateGameObject("Light");
    light->AddComponent<host::Light>();
    light->transform().SetRotation(host::math::Euler(40, -30, 0));
    auto* shape = scene.CreateGameObject("Shape");
    auto* filter = shape->AddComponent<host::MeshFilter>();
    auto material = std::make_shared<host::Material>();
    material->color = {0.30f, 0.62f, 0.95f, 1};
    shape->AddComponent<host::MeshRenderer>()->sharedMaterials = {material};
    scene.Load();

    host::Image sheet(kColumns * cell, rows * cell);
    // Kinds are numbered from 1, while grid cells count from 0, hence the v - 1 below.
    for (int v = 1; v <= Basic::BasicShapeTypeCount; ++v) {
        // One object is reused and only its mesh changes, so camera, light and material are the
        // same in every cell.
        filter->sharedMesh = Basic::Shapes::BuildShapeMesh(static_cast<Basic::BasicShapeType>(v));
        const host::Image img = surface->CaptureCamera(scene, *camera, cell, cell, {0.95f, 0.95f, 0.97f, 1});
        // One failed capture ends the run before SavePng, so no partial sheet is written.
        if (img.empty()) {
            std::fprintf(stderr, "tuvo-contact-sheet: capture failed at %d\n", v);
            return 1;
        }
        // Kind 19 lands in column 18 of row 0, and kind 20 in column 0 of row 1.
        const int col = (v - 1) % kColumns, row = (v - 1) / kColumns;
        // Rows of the sheet run top to bottom in kind order.
        const int baseY = (rows - 1 - row) * cell;
        for (int y = 0; y < cell; ++y)
            for (int x = 0; x < cell; ++x) {
                const auto* p = img.Pixel(x, y);
                auto* q = sheet.Pixel(col * cell + x, baseY + y);
                for (int c = 0; c < 4; ++c) q[c] = p[c];
            }
    }
    if (!sheet.SavePng(out, &why)) {
        std::fprintf(stderr, "tuvo-contact-sheet: %s\n", why.c_str());
        return 1;
    }
    std::printf("wrote %s (%d shapes, %dx%d)\n", out.c_str(), Basic::BasicShapeTypeCount, sheet.width, sheet.height);
    return 0;
}
