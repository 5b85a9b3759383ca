/*
 * Draws a scene's cameras with OpenGL ES, into textures, the bound framebuffer or a captured
 * picture. These paths all end in DrawCamera, which clears the viewport, gathers lights and
 * meshes, then draws opaque parts, transparent parts, outlines and wire frames in that order.
 * Meshes, textures and offscreen targets are created on first use and cached in the Renderer. Its
 * GL context must be current during construction, drawing and destruction. Passes rely on GL state
 * left by the one before, so reordering them means revisiting the depth, blend and stencil
 * settings.
 */
#include "host/render/Renderer.h"

#include <algorithm>
#include <vector>

#include "host/core/Log.h"
#include "host/mesh/Mesh.h"
#include "host/render/Components.h"
#include "host/render/RenderTexture.h"

namespace host::render {

namespace {

// Transforms to world space, then to clip space. The shift is multiplied by w to survive the
// perspective divide: 4 pixels on a viewport 800 wide become 4 * 2 / 800 = 0.01 in normalised
// coordinates, whatever the depth. The attribute locations must agree with Upload.
const char* kLitVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uModel;
uniform mat4 uViewProj;
uniform mat3 uNormalMat;
uniform vec2 uShift;
uniform vec2 uViewport;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUv;
void main() {
    vUv = aUv;
    vec4 w = uModel * vec4(aPos, 1.0);
    vWorld = w.xyz;
    vNormal = uNormalMat * aNormal;
    gl_Position = uViewProj * w;
    // Shifted copies of the silhouette, in pixels, draw the outline ring.
    gl_Position.xy += uShift * 2.0 / uViewport * gl_Position.w;
}
)";

// With uLit at 0 the colour is written flat, as outlines need. Otherwise ambient, diffuse and
// highlight terms are summed. A light with w = 0 is directional and its vector is negated to point
// at the light; others fade with the square of the remaining range, so at 5 units from a light of
// range 10 the factor is 0.25. Without normals the face normal comes from screen derivatives. The
// arrays of 4 must match the light limit in DrawCamera.
const char* kLitFs = R"(#version 300 es
precision highp float;
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUv;
uniform vec4 uColor;
uniform int uTextured;
uniform sampler2D uTex;
uniform int uLit;
uniform int uHasNormals;
uniform vec3 uAmbient;
uniform vec3 uCameraPos;
uniform int uCameraOrtho;
uniform vec3 uCameraForward;
uniform int uLightCount;
uniform vec4 uLightPos[4];
uniform vec3 uLightColor[4];
uniform float uLightRange[4];
uniform float uSmoothness;
out vec4 oColor;
void main() {
    if (uLit == 0) { oColor = uColor; return; }
    vec4 base = uTextured != 0 ? uColor * texture(uTex, vUv) : uColor;
    vec3 N = uHasNormals != 0 ? normalize(vNormal) : normalize(cross(dFdx(vWorld), dFdy(vWorld)));
    vec3 V = uCameraOrtho != 0 ? -uCameraForward : normalize(uCameraPos - vWorld);
    if (dot(N, V) < 0.0) N = -N; // both sides lit: meshes may wind either way
    vec3 c = uAmbient * base.rgb;
    for (int i = 0; i < 4; ++i) {
        if (i >= uLightCount) break;
        vec3 L;
        float att = 1.0;
        if (uLightPos[i].w == 0.0) {
            L = -normalize(uLightPos[i].xyz);
        } else {
            vec3 d = uLightPos[i].xyz - vWorld;
            float dist = length(d);
            L = d / max(dist, 1e-5);
            att = clamp(1.0 - dist / max(uLightRange[i], 1e-5), 0.0, 1.0);
            att *= att;
        }
        float diff = max(dot(N, L), 0.0);
        vec3 H = normalize(L + V);
        float spec = pow(max(dot(N, H), 0.0), 8.0 + 56.0 * uSmoothness) * uSmoothness * 0.4;
        c += uLightColor[i] * att * (diff * base.rgb + spec * step(0.0, diff));
    }
    oColor = vec4(c, base.a);
}
)";

// There is no model matrix: DrawCamera puts line points into world space beforehand.
const char* kLineVs = R"(#version 300 es
layout(location = 0) in vec3 aPos;
uniform mat4 uViewProj;
void main() { gl_Position = uViewProj * vec4(aPos, 1.0); }
)";

const char* kLineFs = R"(#version 300 es
precision mediump float;
uniform vec4 uColor;
out vec4 oColor;
void main() { oColor = uColor; }
)";

// One mesh to draw for one camera. The renderer pointer is borrowed from the scene, so the scene
// must not change while items are in use; the mesh is shared and stays alive.
struct DrawItem {
    MeshRenderer* renderer;
    std::shared_ptr<Mesh> mesh;
    Matrix4x4 model;
    // Depth along the camera's forward axis, used to sort transparent items; outline items leave
    // it at 0.
    float distance;
};

// Tests the object's layer against the camera's mask: layer 3 is seen when bit 3, value 8, is set.
// The & 31 keeps the shift within the width of an int.
bool Visible(const Camera& cam, const GameObject& go) {
    if (cam.cullingMask == -1) return true;
    return (cam.cullingMask & (1 << (go.layer & 31))) != 0;
}

// Visits parents before children. An inactive object hides its whole subtree, because the walk
// stops there.
template <class F>
void VisitActive(const GameObject& go, F&& f) {
    if (!go.activeSelf()) return;
    f(go);
    for (auto& c : go.children()) VisitActive(*c, f);
}

} // namespace

// The GL copy of one mesh. Deleting it calls GL, so entries may only be erased while the context
// is current.
struct Renderer::GpuMesh {
    // Weak, so the cache does not keep a mesh alive and can tell when it has gone.
    std::weak_ptr<Mesh> mesh;
    std::uint64_t version = ~0ull;
    std::size_t vertexCount = 0;
    GLuint vao = 0, vbo = 0, ebo = 0;
    bool hasNormals = false;
    std::vector<std::pair<GLsizei, GLsizei>> subMeshes; // first index, count
    ~GpuMesh() {
        if (ebo) glDeleteBuffers(1, &ebo);
        if (vbo) glDeleteBuffers(1, &vbo);
        if (vao) glDeleteVertexArrays(1, &vao);
    }
};

// An offscreen framebuffer with its colour and depth-stencil storage. Both are renderbuffers,
// which cannot be sampled as textures, so the result is fetched with ReadPixels.
struct Renderer::Target {
    int width = 0, height = 0;
    GLuint fbo = 0, color = 0, depth = 0;
    ~Target() {
        if (fbo) glDeleteFramebuffers(1, &fbo);
        if (color) glDeleteRenderbuffers(1, &color);
        if (depth) glDeleteRenderbuffers(1, &depth);
    }
};

// The line program is tried only after the lit one succeeds, so error_ keeps the log of the first
// failure. ok_ is set last, and the drawing entry points do nothing without it.
Renderer::Renderer() {
    litProgram_ = BuildProgram(kLitVs, kLitFs, &error_);
    if (litProgram_) lineProgram_ = BuildProgram(kLineVs, kLineFs, &error_);
    if (!litProgram_ || !lineProgram_) {
        Debug::LogError("renderer: shader build failed: " + error_);
        return;
    }
    glGenVertexArrays(1, &lineVao_);
    glGenBuffers(1, &lineVbo_);
    ok_ = true;
}

Renderer::~Renderer() {
    meshes_.clear();
    targets_.clear();
    // An id of 0 records a picture that could not be loaded and has nothing to delete.
    for (auto& [p, id] : textures_)
        if (id) glDeleteTextures(1, &id);
    if (lineVbo_) glDeleteBuffers(1, &lineVbo_);
    if (lineVao_) glDeleteVertexArrays(1, &lineVao_);
    if (litProgram_) glDeleteProgram(litProgram_);
    if (lineProgram_) glDeleteProgram(lineProgram_);
}

// Returns the cached GL copy, or builds a new one when the mesh has changed. The cache is keyed by
// address, which a new mesh can reuse after an old one dies, so the weak pointer is compared as
// well. Version and vertex count then catch edits to the same mesh.
Renderer::GpuMesh* Renderer::Upload(const std::shared_ptr<Mesh>& mesh) {
    auto& slot = meshes_[mesh.get()];
    if (slot && slot->mesh.lock() == mesh && slot->version == mesh->version() &&
        slot->vertexCount == mesh->vertices.size())
        return slot.get();
    if (!mesh->IsValid()) return nullptr;
    slot = std::make_unique<GpuMesh>();
    GpuMesh& g = *slot;
    g.mesh = mesh;
    g.version = mesh->version();
    g.vertexCount = mesh->vertices.size();
    // Normals count only if there is one for each vertex; otherwise the shader derives them from
    // the faces and the filler below goes unused.
    g.hasNormals = mesh->normals.size() == mesh->vertices.size() && !mesh->normals.empty();
    std::vector<float> data;
    const bool hasUv = mesh->uv.size() == mesh->vertices.size();
    // Eight floats per vertex: position, normal, texture coordinate. That makes a stride of 32
    // bytes, with normals at byte 12 and texture coordinates at byte 24.
    data.reserve(mesh->vertices.size() * 8);
    for (std::size_t i = 0; i < mesh->vertices.size(); ++i) {
        const Vector3 p = mesh->vertices[i];
        const Vector3 n = g.hasNormals ? mesh->normals[i] : Vector3(0, 0, 1);
        const Vector2 t = hasUv ? mesh->uv[i] : Vector2(0);
        data.insert(data.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y});
    }
    std::vector<GLuint> indices;
    for (int s = 0; s < mesh->subMeshCount(); ++s) {
        const auto& tris = mesh->GetTriangles(s);
        // Submeshes share one index buffer: with 36 and 12 indices their ranges are (0, 36) and
        // (36, 12).
        g.subMeshes.emplace_back(static_cast<GLsizei>(indices.size()), static_cast<GLsizei>(tris.size()));
        for (int i : tris) indices.push_back(static_cast<GLuint>(i));
    }
    glGenVertexArrays(1, &g.vao);
    // Bound before the buffers because the vertex array records the element buffer and attribute
    // layout; drawing later needs only this one bind.
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &g.ebo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ebo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(GLuint)), indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float), reinterpret_cast<void*>(6 * sizeof(float)));
    // Unbound so that later element buffer bindings do not alter this mesh's record.
    glBindVertexArray(0);
    ++uploads_;
    return &g;
}

// Loads a picture once per path and returns its texture, or 0 if loading failed. Failures are
// cached too, so a file that appears or changes later is not read again by this Renderer.
GLuint Renderer::TextureFor(const std::string& path) {
    auto it = textures_.find(path);
    if (it != textures_.end()) return it->second;
    GLuint id = 0;
    Image img;
    std::string why;
    // A picture that cannot be read is reported once and the material drawn plain.
    if (Image::LoadPng(path, img, &why)) {
        // The picture's first row is its top; texture coordinate v = 0 is the bottom.
        std::vector<std::uint8_t> rows(img.pixels.size());
        const std::size_t stride = static_cast<std::size_t>(img.width) * 4;
        // Reverses the row order: in a picture of height 3, row 0 goes to row 2.
        for (int r = 0; r < img.height; ++r)
            std::copy_n(img.pixels.data() + static_cast<std::size_t>(r) * stride, stride,
                        rows.data() + static_cast<std::size_t>(img.height - 1 - r) * stride);
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // The minifying filter below reads mipmaps; without them the texture would be incomplete
        // and sample as black.
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else {
        Debug::LogWarning("renderer: texture " + why);
    }
    textures_[path] = id;
    return id;
}

// Keeps one target per key and rebuilds it when the size changes. RenderScene uses the
// RenderTexture's address as the key, CaptureCamera the Renderer's own. A new target is left bound
// but a cached one is not, so callers bind the result themselves.
Renderer::Target* Renderer::TargetFor(int width, int height, const void* key) {
    auto& t = targets_[key];
    if (t && t->width == width && t->height == height) return t.get();
    t = std::make_unique<Target>();
    t->width = width;
    t->height = height;
    glGenFramebuffers(1, &t->fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    glGenRenderbuffers(1, &t->color);
    glBindRenderbuffer(GL_RENDERBUFFER, t->color);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->color);
    glGenRenderbuffers(1, &t->depth);
    glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
    // The stencil bits are needed by the outline pass.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        Debug::LogError("renderer: offscreen target incomplete");
    return t.get();
}

// Reads from whichever framebuffer is bound and waits for the GPU to finish drawing to it.
Image Renderer::ReadPixels(int x, int y, int width, int height) {
    Image img(width, height);
    if (width <= 0 || height <= 0) return img;
    std::vector<std::uint8_t> rows(img.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    // GL gives the bottom row first; the picture keeps the top row first.
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int r = 0; r < height; ++r)
        std::copy_n(rows.data() + static_cast<std::size_t>(r) * stride, stride,
                    img.pixels.data() + static_cast<std::size_t>(height - 1 - r) * stride);
    return img;
}

// Renders one frame: cameras with a target texture first, then the rest into the framebuffer that
// was bound on entry, then a sweep of the caches.
void Renderer::RenderScene(Scene& scene, int width, int height) {
    if (!ok_) return;
    std::vector<Camera*> cams;
    for (auto& r : scene.roots())
        for (auto* c : r->GetComponentsInChildren<Camera>())
            if (c->isActiveAndEnabled()) cams.push_back(c);
    // Lower depth draws first, so a higher camera paints over it; equal depths keep scene order.
    std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });
    GLint bound = 0;
    // The caller's framebuffer need not be 0, so it is remembered and put back once the textures
    // are drawn.
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    for (auto* cam : cams) {
        if (!cam->targetTexture) continue;
        auto& tex = *cam->targetTexture;
        if (tex.width <= 0 || tex.height <= 0) continue;
        Target* t = TargetFor(tex.width, tex.height, &tex);
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        DrawCamera(scene, *cam, tex.width, tex.height, std::nullopt);
        tex.image = ReadPixels(0, 0, tex.width, tex.height);
        ++tex.renderCount;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    bool cleared = false;
    for (auto* cam : cams) {
        if (cam->targetTexture) continue;
        DrawCamera(scene, *cam, width, height, std::nullopt);
        cleared = true;
    }
    // With no camera for the screen the frame is cleared to opaque black, so old contents do not
    // remain.
    if (!cleared) {
        glViewport(0, 0, width, height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    // Drops pulse records whose outline handle has become empty, so the map does not grow as
    // highlights come and go.
    std::erase_if(pulses_, [](const auto& p) { return !p.second.outline; });
    // Meshes nobody holds any more give their GPU buffers back.
    std::erase_if(meshes_, [](const auto& p) { return p.second->mesh.expired(); });
}

// Draws into the framebuffer already bound. Without a clear colour the camera's own clear flags
// apply.
void Renderer::RenderCamera(Scene& scene, const Camera& camera, int width, int height, std::optional<Color> clear) {
    if (ok_) DrawCamera(scene, camera, width, height, clear);
}

// Draws into a target of its own and restores the previous binding, so it can be called between
// other drawing. Gives an empty picture when the shaders failed to build or the size is not
// positive.
Image Renderer::CaptureCamera(Scene& scene, const Camera& camera, int width, int height, Color clear) {
    if (!ok_ || width <= 0 || height <= 0) return {};
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    Target* t = TargetFor(width, height, this);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    DrawCamera(scene, camera, width, height, clear);
    Image img = ReadPixels(0, 0, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    return img;
}

// Draws one camera into its share of the bound framebuffer. A given clear colour overrides the
// camera's clear flags. Everything is gathered in two walks over the active objects before the
// first draw call, and the GL state that later clears depend on is reset at the end.
void Renderer::DrawCamera(Scene& scene, const Camera& cam, int width, int height, std::optional<Color> clear) {
    // The camera's viewport rectangle within the target.
    const int vx = static_cast<int>(std::lround(cam.rect.x * width));
    const int vy = static_cast<int>(std::lround(cam.rect.y * height));
    // At least one pixel, which also keeps the aspect ratio below from dividing by zero.
    const int vw = std::max(1, static_cast<int>(std::lround(cam.rect.width * width)));
    const int vh = std::max(1, static_cast<int>(std::lround(cam.rect.height * height)));
    glViewport(vx, vy, vw, vh);
    // glClear ignores the viewport but obeys the scissor, so this keeps the clear from wiping
    // other cameras' areas.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vx, vy, vw, vh);
    // Clears also obey the write masks, so these are opened first.
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    // Stencil is cleared in every case; colour and depth stay untouched unless a branch below adds
    // them.
    GLbitfield bits = GL_STENCIL_BUFFER_BIT;
    if (clear) {
        glClearColor(clear->r, clear->g, clear->b, clear->a);
        bits |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    } else if (cam.clearFlags == CameraClearFlags::SolidColor || cam.clearFlags == CameraClearFlags::Skybox) {
        // Skybox cameras get the plain background colour.
        glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, cam.backgroundColor.a);
        bits |= GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    } else if (cam.clearFlags == CameraClearFlags::Depth) {
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    glClear(bits);

    // The projection uses the aspect of the viewport actually drawn.
    const Transform& ct = cam.transform();
    // Built with unit scale, so scaling the camera's object does not stretch the view.
    const Matrix4x4 view = glm::inverse(math::TRS(ct.position(), ct.rotation(), Vector3(1)));
    // Indexed as column, then row. The camera looks along +Z, so clip w is z itself. Near maps to
    // -1 and far to +1: with n = 1 and f = 3 the perspective terms are 2 and -3, giving (2 - 3) /
    // 1 = -1 and (6 - 3) / 3 = 1.
    Matrix4x4 proj(0.0f);
    {
        const float n = cam.nearClipPlane, f = cam.farClipPlane, aspect = static_cast<float>(vw) / vh;
        if (cam.orthographic) {
            // orthographicSize is half the visible height: at size 5, y = 5 lands on the top edge.
            proj[0][0] = 1.0f / (cam.orthographicSize * aspect);
            proj[1][1] = 1.0f / cam.orthographicSize;
            proj[2][2] = 2.0f / (f - n);
            proj[3][2] = -(f + n) / (f - n);
            proj[3][3] = 1;
        } else {
            const float t = std::tan(cam.fieldOfView * 0.5f * math::Deg2Rad);
            proj[0][0] = 1.0f / (t * aspect);
            proj[1][1] = 1.0f / t;
            proj[2][2] = (f + n) / (f - n);
            proj[3][2] = -2.0f * f * n / (f - n);
            proj[2][3] = 1;
        }
    }
    const Matrix4x4 viewProj = proj * view;
    const Vector3 camPos = ct.position();
    const Vector3 camFwd = ct.forward();

    // Gather what this camera sees.
    std::vector<DrawItem> opaque, transparent;
    std::vector<std::pair<Color, std::vector<DrawItem>>> outlines;
    // Runs parallel to outlines; both are appended together and read with the same index.
    std::vector<float> outlineWidths;
    const double now = scene.time().realtimeSinceStartup;
    const long frame = scene.time().frameCount;
    std::vector<WireFrame*> frames;
    struct LightData {
        Vector4 pos;
        Vector3 color;
        float range;
    };
    std::vector<LightData> lights;
    for (auto& root : scene.roots()) {
        VisitActive(*root, [&](const GameObject& go) {
            for (auto* l : go.GetComponents<Light>()) {
                // Takes the first four enabled lights in scene order, the size of the shader's
                // arrays.
                if (!l->enabled() || lights.size() >= 4) continue;
                const Vector3 c = Vector3(l->color.r, l->color.g, l->color.b) * l->intensity;
                if (l->type == LightType::Directional)
                    lights.push_back({Vector4(go.transform().forward(), 0), c, 0});
                else
                    lights.push_back({Vector4(go.transform().position(), 1), c, l->range});
            }
            // Checked after the lights, so a culling mask hides shapes and frames but not the
            // light they give.
            if (!Visible(cam, go)) return;
            if (auto* w = go.GetComponent<WireFrame>(); w && w->enabled()) frames.push_back(w);
            auto* mr = go.GetComponent<MeshRenderer>();
            auto* mf = go.GetComponent<MeshFilter>();
            if (!mr || !mr->enabled() || !mf || !mf->sharedMesh) return;
            const Matrix4x4 model = go.transform().localToWorldMatrix();
            const Vector3 centre = math::MultiplyPoint(model, mf->sharedMesh->bounds().center);
            DrawItem item{mr, mf->sharedMesh, model, glm::dot(centre - camPos, camFwd)};
            bool anyTransparent = false;
            // One transparent material is enough to put the whole item in the sorted list; its
            // opaque parts are still drawn in an earlier pass.
            for (auto& m : mr->sharedMaterials)
                if (m && m->renderMode == RenderMode::Transparent) anyTransparent = true;
            (anyTransparent ? transparent : opaque).push_back(item);
        });
    }
    // Outlines belong to the highlighter's object and everything under it.
    for (auto& root : scene.roots()) {
        VisitActive(*root, [&](const GameObject& go) {
            for (auto* h : go.GetComponents<Outline>()) {
                if (!h->enabled()) continue;
                // Pulses are keyed by address and last across frames, so all cameras share one
                // start time.
                Pulse& p = pulses_[h];
                // Restarts the pulse if the record belongs to another outline, the repeat count
                // changed or a frame was missed. Last seen in frame 10, an outline continues in
                // frame 11 but starts afresh in frame 12, since 10 < 11.
                if (p.outline.Get() != h || p.lastFrame < frame - 1 || p.repeatCount != h->tweenRepeatCount) {
                    p.start = now;
                    p.outline = h;
                    p.repeatCount = h->tweenRepeatCount;
                }
                p.lastFrame = frame;
                // Subtracted as doubles and then narrowed, which keeps short intervals exact after
                // a long run.
                const Color col = OutlineColorAt(*h, static_cast<float>(now - p.start));
                std::vector<DrawItem> items;
                VisitActive(go, [&](const GameObject& sub) {
                    auto* mr = sub.GetComponent<MeshRenderer>();
                    auto* mf = sub.GetComponent<MeshFilter>();
                    if (mr && mr->enabled() && mf && mf->sharedMesh && Visible(cam, sub))
                        items.push_back({mr, mf->sharedMesh, sub.transform().localToWorldMatrix(), 0});
                });
                if (!items.empty()) {
                    outlines.emplace_back(col, std::move(items));
                    outlineWidths.push_back(h->width);
                }
            }
        });
    }
    // Blending depends on order, so the farthest item comes first.
    std::stable_sort(transparent.begin(), transparent.end(),
                     [](const DrawItem& a, const DrawItem& b) { return a.distance > b.distance; });

    glUseProgram(litProgram_);
    auto loc = [&](const char* n) { return glGetUniformLocation(litProgram_, n); };
    glUniformMatrix4fv(loc("uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
    glUniform2f(loc("uViewport"), static_cast<float>(vw), static_cast<float>(vh));
    glUniform3f(loc("uCameraPos"), camPos.x, camPos.y, camPos.z);
    glUniform3f(loc("uCameraForward"), camFwd.x, camFwd.y, camFwd.z);
    glUniform1i(loc("uCameraOrtho"), cam.orthographic ? 1 : 0);
    const Color amb = RenderSettings::ambientLight;
    glUniform3f(loc("uAmbient"), amb.r, amb.g, amb.b);
    if (lights.empty()) {
        // Without lights the view still shows shape: a soft light from behind the camera.
        lights.push_back({Vector4(glm::normalize(camFwd + ct.up() * -0.5f + ct.right() * 0.3f), 0), Vector3(0.8f), 0});
    }
    glUniform1i(loc("uLightCount"), static_cast<GLint>(lights.size()));
    for (std::size_t i = 0; i < lights.size(); ++i) {
        // GL names array elements one by one, as in uLightPos[0].
        const std::string idx = "[" + std::to_string(i) + "]";
        glUniform4fv(loc(("uLightPos" + idx).c_str()), 1, &lights[i].pos[0]);
        glUniform3fv(loc(("uLightColor" + idx).c_str()), 1, &lights[i].color[0]);
        glUniform1f(loc(("uLightRange" + idx).c_str()), lights[i].range);
    }
    const GLint uModel = loc("uModel"), uNormalMat = loc("uNormalMat"), uColor = loc("uColor"), uLit = loc("uLit"),
                uHasNormals = loc("uHasNormals"), uShift = loc("uShift"), uSmooth = loc("uSmoothness"),
                uTextured = loc("uTextured");
    glUniform1i(loc("uTex"), 0);
    glActiveTexture(GL_TEXTURE0);

    // Draws the submeshes of one item. With an override colour each one that has a material is
    // drawn in it, untextured, whatever the pass; otherwise only materials matching the pass are
    // drawn.
    auto drawItem = [&](const DrawItem& it, bool transparentPass, bool lit, const Color* override) {
        GpuMesh* g = Upload(it.mesh);
        if (!g) return;
        glUniformMatrix4fv(uModel, 1, GL_FALSE, &it.model[0][0]);
        // The inverse transpose keeps normals perpendicular under uneven scale: stretching x by 2
        // multiplies a normal's x by 0.5, and the shader normalises the result.
        const Matrix3x3 nm = glm::transpose(glm::inverse(Matrix3x3(it.model)));
        glUniformMatrix3fv(uNormalMat, 1, GL_FALSE, &nm[0][0]);
        glUniform1i(uHasNormals, g->hasNormals ? 1 : 0);
        glUniform1i(uLit, lit ? 1 : 0);
        glBindVertexArray(g->vao);
        const auto& mats = it.renderer->sharedMaterials;
        // Submesh s uses material s, so submeshes beyond the material list are not drawn.
        for (std::size_t s = 0; s < g->subMeshes.size() && s < mats.size(); ++s) {
            const auto& m = mats[s];
            if (!m || g->subMeshes[s].second == 0) continue;
            if (!override && (m->renderMode == RenderMode::Transparent) != transparentPass) continue;
            const Color c = override ? *override : m->color;
            glUniform4f(uColor, c.r, c.g, c.b, c.a);
            const GLuint tex = !override && !m->texturePath.empty() ? TextureFor(m->texturePath) : 0;
            glUniform1i(uTextured, tex ? 1 : 0);
            if (tex) glBindTexture(GL_TEXTURE_2D, tex);
            glUniform1f(uSmooth, std::clamp(m->smoothness, 0.0f, 1.0f));
            // The offset is in bytes: a first index of 36 becomes 144.
            glDrawElements(GL_TRIANGLES, g->subMeshes[s].second, GL_UNSIGNED_INT,
                           reinterpret_cast<void*>(static_cast<std::uintptr_t>(g->subMeshes[s].first) * sizeof(GLuint)));
        }
    };

    glUniform2f(uShift, 0, 0);
    // Back faces are drawn too; the shader turns their normals towards the viewer.
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    for (auto& it : opaque) drawItem(it, false, true, nullptr);
    // Opaque parts of renderers that also have transparent materials.
    for (auto& it : transparent) drawItem(it, false, true, nullptr);
    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque background stays opaque: 0.5 over 1 gives 0.5 +
    // 0.5 = 1, where the colour factors would give 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // Transparent surfaces are still hidden by opaque ones but do not hide each other. Depth
    // writing stays off until the end of the method.
    glDepthMask(GL_FALSE);
    for (auto& it : transparent) drawItem(it, true, true, nullptr);

    // Outlines: mark the silhouette in the stencil, then draw the widened
    // shape only outside it.
    glEnable(GL_STENCIL_TEST);
    for (std::size_t oi = 0; oi < outlines.size(); ++oi) {
        const Color col = outlines[oi].first;
        const auto& items = outlines[oi].second;
        if (col.a <= 0) continue;
        // Each outline starts from an empty stencil, so one silhouette does not cut into another's
        // ring.
        glClear(GL_STENCIL_BUFFER_BIT);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDisable(GL_DEPTH_TEST);
        // With depth testing off, parts hidden behind other shapes are marked as well, and the
        // colour mask keeps this pass invisible.
        glStencilFunc(GL_ALWAYS, 1, 0xFF);
        glStencilOp(GL_REPLACE, GL_REPLACE, GL_REPLACE);
        for (auto& it : items) drawItem(it, false, false, &col);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Drawn over whatever stands in front, so a selected shape stays visible.
        glDisable(GL_DEPTH_TEST);
        // Each ring pixel is drawn once: the shifted copies overlap, and a
        // translucent outline must not grow darker where they do.
        glStencilFunc(GL_NOTEQUAL, 1, 0xFF);
        // A drawn ring pixel sets its stencil to 1, so the next shifted copy fails the test there.
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        // The ring: the silhouette shifted in eight directions (and half way
        // for wide outlines, so thin parts leave no gaps), outside the mark.
        const float w = std::max(1.0f, outlineWidths[oi]);
        // A width of 4 draws radii 4 and 2; a width of 2 draws only the first, because the second
        // pass is skipped below 3.
        for (float radius : {w, w * 0.5f}) {
            if (radius < w && w < 3) break;
            for (int k = 0; k < 8; ++k) {
                // Steps of 45 degrees.
                const float a = static_cast<float>(k) * 3.14159265f / 4;
                glUniform2f(uShift, std::cos(a) * radius, std::sin(a) * radius);
                for (auto& it : items) drawItem(it, false, false, &col);
            }
        }
        // Reset so the next outline marks its silhouette in place.
        glUniform2f(uShift, 0, 0);
    }
    glDisable(GL_STENCIL_TEST);

    // Wire frames.
    if (!frames.empty()) {
        glUseProgram(lineProgram_);
        glUniformMatrix4fv(glGetUniformLocation(lineProgram_, "uViewProj"), 1, GL_FALSE, &viewProj[0][0]);
        const GLint lc = glGetUniformLocation(lineProgram_, "uColor");
        glBindVertexArray(lineVao_);
        glBindBuffer(GL_ARRAY_BUFFER, lineVbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
        for (auto* w : frames) {
            std::vector<float> pts;
            const Matrix4x4 m = w->transform().localToWorldMatrix();
            for (auto& [a, b] : w->Segments()) {
                const Vector3 wa = math::MultiplyPoint(m, a), wb = math::MultiplyPoint(m, b);
                pts.insert(pts.end(), {wa.x, wa.y, wa.z, wb.x, wb.y, wb.z});
            }
            if (pts.empty()) continue;
            if (w->overlay)
                glDisable(GL_DEPTH_TEST);
            else
                glEnable(GL_DEPTH_TEST);
            // Replaces the buffer's contents for each frame, as the points change with the object
            // and camera loop.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(pts.size() * sizeof(float)), pts.data(),
                         GL_STREAM_DRAW);
            // GL limits the width to the range the driver supports, so wide lines may come out
            // thinner.
            glLineWidth(std::max(1.0f, w->lineWidth));
            glUniform4f(lc, w->color.r, w->color.g, w->color.b, w->color.a);
            // Three floats make a point: two segments are 12 floats and 4 points.
            glDrawArrays(GL_LINES, 0, static_cast<GLsizei>(pts.size() / 3));
        }
    }
    glBindVertexArray(0);
    // Restored because a later clear obeys the depth mask and the scissor; left as they were, the
    // next clear could miss depth or cover only this camera's rectangle.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glEnable(GL_DEPTH_TEST);
}

} // namespace host::render
