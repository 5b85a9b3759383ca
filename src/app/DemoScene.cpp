/*
 * Fills a scene with a camera, a light, three coloured shapes, a wire frame around the cube and a
 * title label. AddDemoScene sets up the view and label and gets its shapes from AddDemoShapes,
 * which builds each one through Shape. The event system and gesture recognizer come from
 * AddHostSystems, which AddDemoScene does not call, so a caller wanting input adds them itself.
 */
#include "app/DemoScene.h"

#include "host/input/Gestures.h"
#include "host/render/Components.h"
#include "host/render/Primitives.h"
#include "host/scene/Camera.h"
#include "host/ui/EventSystem.h"
#include "host/ui/Widgets.h"

namespace tuvo::app {

namespace {
// The position is local to the parent. Renderer and collider share one mesh, so hits match what is
// drawn, while each shape gets its own material and can be recoloured alone.
host::GameObject* Shape(host::Scene& scene, host::Transform& parent, const char* name, std::shared_ptr<host::Mesh> mesh,
                        host::Vector3 pos, host::Color color, host::RenderMode mode = host::RenderMode::Opaque) {
    auto* go = scene.CreateGameObject(name, &parent);
    go->transform().SetLocalPosition(pos);
    go->AddComponent<host::MeshFilter>()->sharedMesh = mesh;
    auto mat = std::make_shared<host::Material>();
    mat->name = name;
    mat->color = color;
    mat->renderMode = mode;
    go->AddComponent<host::MeshRenderer>()->sharedMaterials = {mat};
    go->AddComponent<host::MeshCollider>()->sharedMesh = mesh;
    return go;
}
} // namespace

host::GameObject* AddHostSystems(host::Scene& scene) {
    auto* go = scene.CreateGameObject("EventSystem");
    go->AddComponent<host::ui::EventSystem>();
    go->AddComponent<host::GestureRecognizer>();
    return go;
}

host::GameObject* AddDemoShapes(host::Scene& scene, host::Transform* parent) {
    auto* sun = scene.CreateGameObject("Directional Light");
    sun->transform().SetEulerAngles({45, 30, 0});
    sun->AddComponent<host::Light>()->intensity = 0.9f;

    // A given parent becomes the root and its transform carries the shapes. The light and the
    // selection frame stay outside it, so removing the parent leaves them behind.
    auto* root = parent ? &parent->gameObject() : scene.CreateGameObject("Player");
    auto& rt = root->transform();
    auto* cube = Shape(scene, rt, "Cube", host::render::MakeCube(1.4f), {-1.6f, 1.2f, 0}, {0.92f, 0.36f, 0.30f, 1});
    cube->transform().SetLocalEulerAngles({20, 35, 0});
    auto* outline = cube->AddComponent<host::Outline>();
    outline->mode = host::Outline::Mode::Tween;
    outline->tweenRepeatCount = -1;
    outline->SetEnabled(true);
    Shape(scene, rt, "Sphere", host::render::MakeSphere(1.5f, 32, 20), {0.4f, 1.2f, 0.5f}, {0.30f, 0.56f, 0.92f, 1});
    // The alpha of 0.45 needs the transparent mode, since Shape defaults to opaque.
    auto* cyl = Shape(scene, rt, "Cylinder", host::render::MakeCylinder(1.1f, 1.8f, 32), {2.2f, 1.2f, -0.3f},
                      {0.35f, 0.85f, 0.50f, 0.45f}, host::RenderMode::Transparent);
    cyl->transform().SetLocalEulerAngles({0, 0, 15});

    auto* frame = scene.CreateGameObject("Selection Frame");
    // Copies the cube's world pose once, after the cube has been turned; it is not its child and
    // does not follow later moves.
    frame->transform().SetPosition(cube->transform().position());
    frame->transform().SetRotation(cube->transform().rotation());
    auto* w = frame->AddComponent<host::WireFrame>();
    w->style = host::WireFrameStyle::CornerBox;
    // 15 percent larger than the cube: 1.4 * 1.15 = 1.61, which leaves about 0.1 clear on each
    // side.
    w->SetSize(host::Vector3(1.4f * 1.15f));
    w->color = host::Color(1, 1, 1, 0.9f);
    return root;
}

host::GameObject* AddDemoScene(host::Scene& scene) {
    auto* camObj = scene.CreateGameObject("Main Camera");
    camObj->tag = "MainCamera";
    camObj->transform().SetPosition({0, 1.2f, -10});
    auto* cam = camObj->AddComponent<host::Camera>();
    cam->backgroundColor = host::Color(0.16f, 0.18f, 0.22f, 1);
    auto* root = AddDemoShapes(scene);

    auto* canvas = host::ui::CreateCanvas(scene, "Demo Canvas");
    auto* label = host::ui::CreateWidget(scene, "Title", canvas);
    auto* lr = host::ui::RectOf(*label);
    // Stretched along the top edge. The width is the canvas less 80, so a canvas 1080 wide gives a
    // label of 1000 with 40 free on each side; it spans 60 to 180 below the top.
    lr->anchorMin = {0, 1};
    lr->anchorMax = {1, 1};
    lr->pivot = {0.5f, 1};
    lr->anchoredPosition = {0, -60};
    lr->sizeDelta = {-80, 120};
    auto* text = label->AddComponent<host::ui::Text>();
    text->text = "墨垣3D  <color=#FFC640>tuvo</color>";
    text->fontSize = 64;
    text->alignment = host::ui::TextAnchor::MiddleCenter;
    return root;
}

} // namespace tuvo::app
