#pragma once
// Pictures of the shape templates for the palette buttons: drawn offscreen
// from the template, lit by the scene's own lights, and kept as PNG files in
// the data directory's cache folder so that later starts only read them. A
// picture is drawn again when its file is missing or unreadable, or when the
// way pictures are drawn changes (the version in the folder name).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/core/Handle.h"
#include "host/core/Task.h"
#include "host/render/Image.h"
#include "host/scene/Scene.h"
#include "host/ui/Widgets.h"
#include "scene/BasicShapeType.h"

namespace Gallery::BasicModel {

class ShapePictureCache final : public host::Cloneable<ShapePictureCache> {
public:
    // Raised whenever pictures are drawn differently, so old files are redrawn.
    static constexpr int kVersion = 1;
    static inline ShapePictureCache* Instance = nullptr;

    // Width and height of a picture in pixels.
    int pictureSize = 160;

    // The folder of this version and size: <data>/cache/shape-pictures/v1-160.
    std::filesystem::path Folder() const;
    std::filesystem::path FileOf(Basic::BasicShapeType type) const;

    // Shows the kind's picture on the image once it is read or drawn.
    void Request(Basic::BasicShapeType type, host::Handle<host::ui::Image> image);
    // True once every request so far has its picture (or cannot get one: no drawing service).
    bool Idle() const { return pending_.empty() && !serving_; }

    // How the pictures of this run were found, for the tests and the log.
    int loadedCount = 0;
    int drawnCount = 0;

    // Draws one picture of the kind now (needs the drawing service); empty when it cannot.
    host::Image Draw(Basic::BasicShapeType type);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    struct Pending {
        Basic::BasicShapeType type;
        host::Handle<host::ui::Image> image;
    };
    host::Routine Serve();
    void Show(const Pending& p, std::shared_ptr<host::Image> picture);
    void RemoveOtherVersions() const;
    host::GameObject* Stage();

    std::vector<Pending> pending_;
    bool serving_ = false;
    host::Handle<host::GameObject> stage_;
};

} // namespace Gallery::BasicModel
