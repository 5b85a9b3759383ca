#pragma once
// The developer test scenes: small scenes of their own, opened with
// `tuvo --dev-scene NAME` in place of the editor, each trying out one
// technique with on-screen controls. A scene is one row of the table: add a
// row and its builder to offer another.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Options.h"
#include "app/SceneAssembly.h"

namespace tuvo::app {

struct DevScene {
    const char* name;
    const char* about;
    // Builds the scene's own objects on a scene that has a camera, a light,
    // the canvas "Canvas" (1080 x 1920) and the input systems.
    void (*build)(Application& app);
};

const std::vector<DevScene>& DevSceneTable();
const DevScene* FindDevScene(std::string_view name);

// Builds the named scene; null, after logging the names there are, for an
// unknown name.
std::unique_ptr<Application> BuildDevScene(const std::string& name,
                                           std::shared_ptr<host::Clock> clock = std::make_shared<host::SteadyClock>());

// Object names of the scenes' controls, for tests and scripts.
inline constexpr const char* kDevTitle = "DevSceneTitle";
inline constexpr const char* kDevDateReadout = "DateReadout";
inline constexpr const char* kDevDragBar = "DragBar";
inline constexpr const char* kDevDragReadout = "DragReadout";
inline constexpr const char* kDevSwipeArea = "SwipeArea";
inline constexpr const char* kDevSwipeReadout = "SwipeReadout";
inline constexpr const char* kDevCopiedText = "CopiedText";
inline constexpr const char* kDevClipboardReadout = "ClipboardReadout";
inline constexpr const char* kDevFolderInput = "FolderInput";
inline constexpr const char* kDevLoadButton = "LoadButton";
inline constexpr const char* kDevBatchRenameButton = "BatchRenameButton";
inline constexpr const char* kDevPrintButton = "PrintButton";
inline constexpr const char* kDevPrintReadout = "PrintReadout";
inline constexpr const char* kDevQrcodeButton = "QrcodeButton";
inline constexpr const char* kDevQrcodeImage = "QrcodeImage";

} // namespace tuvo::app
