#include <gtest/gtest.h>

#include <vector>

#include "host/core/Screen.h"
#include "input/BasicInputController.h"
#include "modes/PavilionManager.h"
#include "support/HeadlessHost.h"

namespace tuvo::test {
namespace {

using Modes::PavilionManager;

// The pavilion's grid over a known visible area; models are bare nodes.
class PavilionLayout : public HeadlessHost {
protected:
    PavilionLayout() {
        input = scene().CreateGameObject("BasicInputController")->AddComponent<Basic::BasicInputController>();
        pavilion = scene().CreateGameObject("PavilionManager")->AddComponent<PavilionManager>();
        scene().Load();
        input->ScreenBound = {-4, 4, -3, 3};
    }
    ~PavilionLayout() override { host::Screen::SetSize(1080, 1920); }

    host::Transform* Show(std::int64_t id) {
        auto* t = &scene().CreateGameObject("Model " + std::to_string(id))->transform();
        pavilion->_pavilionCreations.push_back(id);
        Modes::PavilionViewModel vm;
        vm.ModelTransform = t;
        vm.CreationId = id;
        pavilion->_pavilionViewModels[id] = vm;
        return t;
    }

    Basic::BasicInputController* input = nullptr;
    PavilionManager* pavilion = nullptr;
};

TEST_F(PavilionLayout, GridChoiceFillsTheScreenWithTheLargestSquares) {
    struct Case {
        int n, longer, shorter, columns, rows;
        float cellOfWidth; // the cell as a share of the screen width
    } cases[] = {
        {1, 1920, 1080, 1, 1, 1080.0f / 1920}, {2, 1920, 1080, 2, 1, 960.0f / 1920},
        {3, 1920, 1080, 3, 1, 640.0f / 1920},  {4, 1920, 1080, 2, 2, 540.0f / 1920},
        {5, 1920, 1080, 3, 2, 540.0f / 1920},  {6, 1920, 1080, 3, 2, 540.0f / 1920},
        {7, 1920, 1080, 4, 2, 480.0f / 1920},  {8, 1920, 1080, 4, 2, 480.0f / 1920},
        {9, 1920, 1080, 5, 2, 384.0f / 1920},  {10, 1920, 1080, 5, 2, 384.0f / 1920},
        {11, 1920, 1080, 4, 3, 360.0f / 1920}, {12, 1920, 1080, 4, 3, 360.0f / 1920},
        {3, 2048, 1536, 2, 2, 768.0f / 2048},
    };
    for (auto& c : cases) {
        host::Screen::SetSize(c.longer, c.shorter);
        const auto g = PavilionManager::CalcLayout(c.n, c.longer, c.shorter);
        EXPECT_EQ(g.columns, c.columns) << c.n;
        EXPECT_EQ(g.rows, c.rows) << c.n;
        EXPECT_NEAR(g.cell, 8 * c.cellOfWidth, 1e-5) << c.n;
    }
}

TEST_F(PavilionLayout, ModelsStandHighestIdFirstRowByRowFromTheTopLeft) {
    host::Screen::SetSize(1920, 1080);
    pavilion->UpdateLayout(); // nothing shown: nothing to do
    auto* m7 = Show(7);
    auto* m12 = Show(12);
    auto* m9 = Show(9);
    pavilion->UpdateLayout();
    // Three in a row over the 8-unit-wide area: 12, 9, 7 from the left, on the middle line.
    EXPECT_NEAR(m12->position().x, -4 + 8.0f / 6, 1e-5);
    EXPECT_NEAR(m9->position().x, 0, 1e-5);
    EXPECT_NEAR(m7->position().x, 4 - 8.0f / 6, 1e-5);
    EXPECT_NEAR(m9->position().y, 0, 1e-5);
    const float cell = 8 * 640.0f / 1920;
    EXPECT_NEAR(m9->localScale().x, cell, 1e-5);
    EXPECT_FLOAT_EQ(pavilion->_pavilionViewModels[9].Size, cell);
    EXPECT_EQ(pavilion->_pavilionCreations, (std::vector<std::int64_t>{7, 12, 9})) << "the list keeps its order";
    // Laid out again at the same size, the scale holds.
    pavilion->UpdateLayout();
    EXPECT_NEAR(m9->localScale().x, cell, 1e-5);

    // An id without a view model is skipped and takes no cell.
    pavilion->_pavilionCreations.push_back(20);
    pavilion->UpdateLayout();
    EXPECT_NEAR(m12->position().x, -2, 1e-5) << "four cells now (2 x 2), 12 first";
    EXPECT_NEAR(m12->position().y, 1.5f, 1e-5);
}

TEST_F(PavilionLayout, EightModelsStandInTwoRowsInLandscapeAndFourRowsInPortrait) {
    std::vector<host::Transform*> models;
    for (int id = 1; id <= 8; ++id) models.push_back(Show(id));
    host::Screen::SetSize(1920, 1080);
    pavilion->UpdateLayout();
    // Id 8 top left, id 5 at the end of the first row, id 4 starts the second.
    EXPECT_NEAR(models[7]->position().x, -3, 1e-5);
    EXPECT_NEAR(models[7]->position().y, 1.5f, 1e-5);
    EXPECT_NEAR(models[4]->position().x, 3, 1e-5);
    EXPECT_NEAR(models[3]->position().y, -1.5f, 1e-5);

    host::Screen::SetSize(1080, 1920);
    input->ScreenBound = {-3, 3, -4, 4};
    pavilion->UpdateLayout();
    // Two across, four down; the cell is 480 / 1080 of the visible width.
    EXPECT_NEAR(models[7]->position().x, -1.5f, 1e-5);
    EXPECT_NEAR(models[7]->position().y, 3, 1e-5);
    EXPECT_NEAR(models[6]->position().x, 1.5f, 1e-5);
    EXPECT_NEAR(models[0]->position().y, -3, 1e-5);
    EXPECT_NEAR(models[0]->localScale().x, 6 * 480.0f / 1080, 1e-5);
}

} // namespace
} // namespace tuvo::test
