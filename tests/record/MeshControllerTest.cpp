// The in-memory cache of custom meshes.
#include <gtest/gtest.h>

#include "support/HeadlessHost.h"
#include "tools/MeshController.h"

namespace tuvo::test {
namespace {

using Manual::MeshController;

// Exercises a cache that maps names to shared meshes and also hands out tinted copies of one base
// material. Both tests begin with Controller(), which adds the component to the headless scene,
// loads the scene and only then reads the static Instance, so the checks run on the object that
// loading put there.
class MeshCache : public HeadlessHost {
protected:
    MeshController& Controller() {
        auto* go = scene().CreateGameObject("MeshController");
        go->AddComponent<MeshController>();
        scene().Load();
        return *MeshController::Instance;
    }
};

TEST_F(MeshCache, FirstMeshUnderANameStaysAndClearEmptiesTheCache) {
    MeshController& c = Controller();
    auto first = std::make_shared<host::Mesh>(), second = std::make_shared<host::Mesh>();
    // Starts out non-null, so the miss below proves that a failed lookup resets the output.
    std::shared_ptr<host::Mesh> got = second;
    EXPECT_FALSE(c.TryGetMesh("m", got));
    EXPECT_EQ(got, nullptr);

    c.SaveMesh("m", first);
    c.SaveMesh("m", second);
    ASSERT_TRUE(c.TryGetMesh("m", got));
    EXPECT_EQ(got, first);

    c.SaveMesh("", first);
    c.SaveMesh("none", nullptr);
    EXPECT_FALSE(c.TryGetMesh("", got));
    EXPECT_FALSE(c.TryGetMesh("none", got));
    EXPECT_EQ(c.CachedMeshCount(), 1u);

    c.ClearMesh();
    EXPECT_FALSE(c.TryGetMesh("m", got));
    EXPECT_EQ(c.CachedMeshCount(), 0u);
}

TEST_F(MeshCache, InstanceIsSetWhenTheSceneLoadsAndColourMaterialsAreCopies) {
    MeshController& c = Controller();
    EXPECT_EQ(MeshController::Instance, &c);
    // Changed before the copy is made, which shows that the copy takes the base's current
    // smoothness and replaces only the colour.
    c.colorMaterial->smoothness = 0.9f;
    auto red = c.MakeColorMaterial({1, 0, 0, 1});
    EXPECT_EQ(red->color, host::Color(1, 0, 0, 1));
    EXPECT_FLOAT_EQ(red->smoothness, 0.9f);
    EXPECT_NE(red, c.colorMaterial);
    EXPECT_EQ(c.colorMaterial->color, host::Color::White());
}

} // namespace
} // namespace tuvo::test
