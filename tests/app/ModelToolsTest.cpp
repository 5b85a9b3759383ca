#include <gtest/gtest.h>

#include <functional>

#include "app/SceneAssembly.h"
#include "history/SceneHistoryManager.h"
#include "host/core/Files.h"
#include "host/services/Share.h"
#include "host/ui/Widgets.h"
#include "input/BasicInputController.h"
#include "scene/BasicShape.h"
#include "scene/PlayerController.h"
#include "support/HeadlessHost.h"

namespace {

class ProgramTools : public tuvo::test::HeadlessHost {
protected:
    void SetUp() override {
        app = tuvo::app::BuildApplication({}, clock_);
        tuvo::app::StartApplication(*app);
        Frame();
    }
    void Frame() {
        clock_->Advance(1.0 / 60);
        app->scene().RunFrame();
    }
    host::ui::Button* Button(const std::string& name) {
        host::ui::Button* found = nullptr;
        for (auto& r : app->scene().roots())
            for (auto* b : r->GetComponentsInChildren<host::ui::Button>(true))
                if (!found && b->gameObject().name() == name) found = b;
        return found;
    }
    std::shared_ptr<host::ManualClock> clock_ = std::make_shared<host::ManualClock>();
    std::unique_ptr<tuvo::app::Application> app;
};

TEST_F(ProgramTools, TheSubtractButtonCutsTheModelAndUndoBringsItBack) {
    auto* root = Basic::PlayerController::Instance->ModelTransform();
    auto* pivot = Basic::BasicInputController::Instance->auxiliaryObject.Get();
    ASSERT_GE(root->childCount(), 1) << "the starter model";
    // Select one starter shape as the tool and put it into another.
    host::Transform* target = root->GetChild(0);
    host::Transform* tool = root->GetChild(1);
    tool->SetPosition(target->position() + host::Vector3(0.3f, 0.3f, 0.3f));
    tool->SetParent(pivot, true);
    Frame();
    auto* subtract = Button("SubtractButton");
    auto* undo = Button("BackButton");
    ASSERT_TRUE(subtract && undo);
    const std::string name = target->name();
    subtract->Press();
    Frame();
    auto* shape = root->Find(name)->gameObject().GetComponent<Basic::BasicShape>();
    EXPECT_EQ(shape->type, Basic::BasicShapeType::Customize);
    EXPECT_TRUE(undo->interactable);
    undo->Press();
    Frame();
    EXPECT_NE(root->Find(name)->gameObject().GetComponent<Basic::BasicShape>()->type, Basic::BasicShapeType::Customize);
    EXPECT_EQ(tool->parent(), pivot) << "the tool stays selected";
}

TEST_F(ProgramTools, TheExportButtonWritesThePrintFile) {
    struct Fake : host::ShareSheet {
        int calls = 0;
        void ShareFiles(const std::vector<std::filesystem::path>&) override { ++calls; }
    };
    auto fake = std::make_shared<Fake>();
    host::ShareSheet::Set(fake);
    auto* exportStl = Button("ExportStlButton");
    ASSERT_TRUE(exportStl);
    exportStl->Press();
    Frame();
    host::ShareSheet::Set(nullptr);
    EXPECT_EQ(fake->calls, 1);
    EXPECT_TRUE(std::filesystem::exists(host::Paths::PersistentDataPath() / "model.stl"));
}

} // namespace
