#pragma once
// Draws the scene with OpenGL ES 3: every active mesh renderer with its
// materials (opaque first, then transparent back to front), simple lighting
// from the scene's lights, selection outlines and wire frames. The GPU copy of
// a mesh is refreshed when its version changes. Needs a current GL context.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "host/render/Gl.h"
#include "host/render/Image.h"
#include "host/mesh/Mesh.h"
#include "host/scene/Camera.h"

namespace host::render {

class Renderer {
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool ok() const { return ok_; }
    const std::string& error() const { return error_; }

    // Every active camera in depth order: cameras with a target texture draw
    // into it (and the pixels are read back into the texture's image), the
    // others into the framebuffer bound now, of the given size.
    void RenderScene(Scene& scene, int width, int height);
    // One camera into the bound framebuffer; clear overrides the camera's clearing.
    void RenderCamera(Scene& scene, const Camera& camera, int width, int height,
                      std::optional<Color> clear = std::nullopt);
    // One camera into a new picture of the given size, on a clear colour
    // (transparent black for a cut-out). Leaves the bound framebuffer as it was.
    Image CaptureCamera(Scene& scene, const Camera& camera, int width, int height, Color clear);
    // Pixels of the bound framebuffer.
    static Image ReadPixels(int x, int y, int width, int height);

    // GPU meshes held now (for tests of the refresh).
    std::size_t gpuMeshCount() const { return meshes_.size(); }
    std::uint64_t meshUploads() const { return uploads_; }

private:
    struct GpuMesh;
    struct Target;
    GpuMesh* Upload(const std::shared_ptr<Mesh>& mesh);
    Target* TargetFor(int width, int height, const void* key);
    GLuint TextureFor(const std::string& path);
    void DrawCamera(Scene& scene, const Camera& camera, int width, int height, std::optional<Color> clear);

    bool ok_ = false;
    std::string error_;
    GLuint litProgram_ = 0;
    GLuint lineProgram_ = 0;
    GLuint lineVbo_ = 0, lineVao_ = 0;
    std::unordered_map<const Mesh*, std::unique_ptr<GpuMesh>> meshes_;
    std::unordered_map<const void*, std::unique_ptr<Target>> targets_;
    std::unordered_map<std::string, GLuint> textures_; // by file; 0 for one that could not be read
    // When each outline's pulse began: it restarts when the outline is switched
    // on again or its repeat count changes.
    struct Pulse {
        Handle<Component> outline;
        double start = 0;
        long lastFrame = -1;
        int repeatCount = 0;
    };
    std::unordered_map<const void*, Pulse> pulses_;
    std::uint64_t uploads_ = 0;
};

} // namespace host::render
