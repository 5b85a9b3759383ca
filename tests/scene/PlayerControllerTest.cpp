/*
 * Runs scene scripts without a window, stepping a headless scene by hand, and checks how the
 * player model and the shape components behave in it. Two fixtures build their prefabs in code:
 * one gives a PlayerController a small template with two children, the other fills a
 * ModelController's dictionary from cube meshes. In both, templates are assigned before the scene
 * loads, and deferred work such as destruction or measuring shows up after Step() has run a frame.
 * Tests therefore compare state before and after a step, or call the component directly when no
 * frame is needed.
 */
#include <gtest/gtest.h>

#include <set>

#include "host/core/Guid.h"
#include "host/mesh/Mesh.h"
#include "scene/BasicShape.h"
#include "scene/MainPlayer.h"
#include "scene/ModelController.h"
#include "scene/PlayerController.h"
#include "scene/ShapeMeshes.h"
#include "scene/ShapeTemplates.h"
#include "support/EditorScene.h"
#include "support/HeadlessHost.h"

using namespace Basic;

namespace {

class Player : public tuvo::test::HeadlessHost {
protected:
    // The template is assigned before Load(), so the controller already holds it when the scene
    // comes up. The controller gets a plain pointer; rootTemplate in the fixture keeps the prefab
    // alive for the whole test.
    PlayerController* Make() {
        rootTemplate = host::Scene::CreatePrefab("Player");
        rootTemplate->AddComponent<MainPlayer>();
        host::Scene::CreatePrefabChild(*rootTemplate, "a");
        host::Scene::CreatePrefabChild(*rootTemplate, "b");
        auto* p = scene().CreateGameObject("PlayerController")->AddComponent<PlayerController>();
        p->mainPlayerTemplate = rootTemplate.get();
        scene().Load();
        return p;
    }
    host::Prefab rootTemplate;
};

TEST_F(Player, AFreshModelRootKeepsTheTemplateNameAndRenamesItsChildren) {
    auto* p = Make();
    p->InstantiateModelPlayer();
    ASSERT_NE(p->ModelMainPlayer(), nullptr);
    EXPECT_EQ(p->ModelTransform(), &p->ModelMainPlayer()->transform());
    EXPECT_EQ(p->ModelMainPlayer()->gameObject().name(), "Player");
    EXPECT_EQ(p->ModelMainPlayer()->PlayerObject(), &p->ModelMainPlayer()->gameObject());
    // A set drops duplicates, so two entries at the end prove that the children got different
    // names. 36 characters is the length of a GUID as text: 32 hex digits and 4 hyphens.
    std::set<std::string> names;
    for (auto* c : p->ModelTransform()->Children()) {
        EXPECT_EQ(c->name().size(), 36u);
        EXPECT_NE(c->name(), "a");
        EXPECT_NE(c->name(), "b");
        names.insert(c->name());
    }
    EXPECT_EQ(names.size(), 2u);
}

TEST_F(Player, HideAndRestoreWithoutARootDoNothingAndWithOneToggleIt) {
    auto* p = Make();
    // No model exists yet, so these two calls pass simply by returning.
    p->HideMainPlayer();
    p->RestoreMainPlayer();
    p->InstantiateModelPlayer();
    p->HideMainPlayer();
    EXPECT_FALSE(p->ModelMainPlayer()->gameObject().activeSelf());
    p->RestoreMainPlayer();
    EXPECT_TRUE(p->ModelMainPlayer()->gameObject().activeSelf());
}

TEST_F(Player, TheHeightFixLowersOnlyVersionTwoRecords) {
    auto* p = Make();
    p->InstantiateModelPlayer();
    auto* root = p->ModelTransform();
    for (int version : {1, 3, 2}) {
        // The fix subtracts from the current height, so each round starts again from y = 2:
        // versions 1 and 3 leave 2, version 2 gives 1.4.
        root->SetLocalPosition({1, 2, 3});
        p->MarkWhetherShouldCorrectPositionY(version);
        p->CorrectPlayerPositionY(root);
        EXPECT_FLOAT_EQ(root->localPosition().y, version == 2 ? 2 - 0.6f : 2) << "version " << version;
        EXPECT_FLOAT_EQ(root->localPosition().x, 1);
    }
}

TEST_F(Player, DestroyObjectRoutineRemovesTheObjectAtTheEndOfItsFirstFrame) {
    auto* p = Make();
    auto* obj = scene().CreateGameObject("gone");
    // The handle turns false once its object is destroyed, which the raw pointer could not tell.
    host::Handle<host::GameObject> h(obj);
    auto id = p->StartCoroutine(p->DestroyObjectRoutine(h));
    EXPECT_TRUE(h) << "deferred";
    Step();
    EXPECT_FALSE(h);
    EXPECT_FALSE(scene().scheduler().IsRunning(id));
}

class Shapes : public tuvo::test::HeadlessHost {
protected:
    void SetUp() override {
        auto material = std::make_shared<host::Material>();
        auto* mc = scene().CreateGameObject("ModelController")->AddComponent<Gallery::BasicModel::ModelController>();
        mc->modelDict.SetTemplates(MakeShapeTemplates(tuvo::test::CubeForEveryKind(), material));
        scene().Load();
        dict = &mc->modelDict;
    }
    // Scale and rotation are set before any frame runs, so the measurement at the end of the first
    // frame sees the final transform.
    BasicShape* Spawn(host::Vector3 scale, host::Quaternion rotation) {
        auto* go = scene().Instantiate(*dict->GetTemplate(BasicShapeType::Cube));
        go->SetName(host::NewGuid());
        go->transform().SetLocalScale(scale);
        go->transform().SetRotation(rotation);
        return go->GetComponent<BasicShape>();
    }
    ShapeDictionary* dict = nullptr;
};

TEST_F(Shapes, TheDictionaryHoldsOneTemplatePerKindAndChecksItsLength) {
    EXPECT_EQ(dict->TemplateCount(), 342u);
    EXPECT_NO_THROW(dict->Check());
    for (auto t : {BasicShapeType::Cube, BasicShapeType::Customize, BasicShapeType::Ring_06_Half_Detail})
        EXPECT_EQ(dict->GetValue(t)->type, t);
    // 343 and 0 lie just outside the kinds, which run from 1 to 342, and must give null instead of
    // a neighbour's template.
    EXPECT_EQ(dict->GetValue(static_cast<BasicShapeType>(343)), nullptr);
    EXPECT_EQ(dict->GetValue(static_cast<BasicShapeType>(0)), nullptr);

    ShapeDictionary shortList;
    std::vector<host::Prefab> one;
    one.push_back(host::Scene::CreatePrefab("only"));
    shortList.SetTemplates(std::move(one));
    try {
        shortList.Check();
        FAIL() << "a short list must not pass";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "数量不匹配，初始化失败");
    }
}

TEST_F(Shapes, AShapeMeasuredWhileRotatedReportsItsUnrotatedSize) {
    // Both cubes are scaled to 2 x 1 x 0.5, yet a size of 1 per axis is expected: the scale is
    // divided out, and the turn must not enlarge the box.
    auto* straight = Spawn({2, 1, 0.5f}, host::math::Identity());
    const host::Quaternion turn = host::math::Euler(30, 45, 10);
    auto* turned = Spawn({2, 1, 0.5f}, turn);
    turned->transform().SetPosition({3, 0, 0});
    Step(); // start steps run, measurement waits for the end of the frame
    for (auto* s : {straight, turned}) {
        EXPECT_NEAR(s->SizeScale().x, 1, 1e-5);
        EXPECT_NEAR(s->SizeScale().y, 1, 1e-5);
        EXPECT_NEAR(s->SizeScale().z, 1, 1e-5);
        EXPECT_NEAR(glm::length(s->DiffCenter()), 0, 1e-5);
    }
    EXPECT_NEAR(host::math::Angle(turned->transform().rotation(), turn), 0, 1e-3) << "rotation restored";
}

TEST_F(Shapes, SelectionOutlineAndDestructionNotice) {
    auto* s = Spawn({1, 1, 1}, host::math::Identity());
    // No frame has run since Spawn, so the outline must be there right after instantiation.
    auto* outline = s->OutlineScript();
    ASSERT_NE(outline, nullptr);
    EXPECT_FALSE(outline->enabled());
    s->OnSelected();
    EXPECT_TRUE(outline->enabled());
    EXPECT_EQ(outline->constantColor.a, 1);
    outline->mode = host::Outline::Mode::Tween;
    s->OnSelected();
    EXPECT_EQ(outline->tweenRepeatCount, -1);
    s->OnCancelSelected();
    EXPECT_FALSE(outline->enabled());
    EXPECT_EQ(outline->tweenRepeatCount, 0);
    EXPECT_EQ(outline->constantColor.a, 0);

    EXPECT_NE(s->ShapeMaterials().front(), dict->GetTemplate(BasicShapeType::Cube)->GetComponent<host::MeshRenderer>()->sharedMaterials.front())
        << "each shape paints its own material instances";

    BasicShape* gone = nullptr;
    // The event is static and the lambda refers to a local, so the listener has to be removed
    // before the test returns. Afterwards s is compared as an address and not dereferenced.
    auto id = BasicShape::Destroyed.AddListener([&](BasicShape* b) { gone = b; });
    scene().Destroy(&s->gameObject());
    Step();
    BasicShape::Destroyed.RemoveListener(id);
    EXPECT_EQ(gone, s);
}

} // namespace
