/*
 * Turns one frame description into OpenGL draw calls and owns every GPU resource the draws need.
 * Meshes, textures and fonts live in slot tables behind handles; each Render call sorts mesh draws
 * into opaque and translucent lists, packs the dynamic meshes into shared buffers, fits and fills
 * a shadow map, then draws sky, opaque and dynamic geometry, lines, translucent meshes, world
 * canvases and screen UI in that order. The scratch vectors in Impl are overwritten as the frame
 * proceeds, so a step that reads them must follow the one that fills them. Items that fail
 * validation are reported and left out while the rest of the frame still draws. All of it relies
 * on a current OpenGL context.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/render/gl_api.h"
#include "engine/render/gl_program.h"

namespace engine::render {

namespace {

// Plain names with no destructor: copying a GpuMesh copies the names, and the GL objects go away
// only through DeleteMesh. `bounds` is in the mesh's own space and is kept for FitShadow, since
// the positions are not kept on the CPU.
struct GpuMesh {
    GLuint vao = 0, vertexBuffer = 0, indexBuffer = 0;
    GLsizei indexCount = 0;
    MeshBounds bounds;
};
struct GpuTexture {
    GLuint id = 0;
    glm::ivec2 size{0};
};
// The font's metrics stay on the CPU for layout; its glyph atlas is uploaded once as `texture` and
// shared by every text item using the font.
struct FontSlot {
    Font font;
    GLuint texture = 0;
};

// Resources addressed by index plus generation; a removed slot's generation moves on.
template <class T, class Handle>
struct SlotTable {
    // A slot is never erased from the vector, so an index stays meaningful for the table's
    // lifetime; `live` tells a used slot from one waiting in `freeSlots`.
    struct Slot {
        T item{};
        std::uint32_t generation = 0;
        bool live = false;
    };
    std::vector<Slot> slots;
    std::vector<std::uint32_t> freeSlots;

    // Reuses the most recently freed slot, else appends one. The generation rises before the
    // handle is made, so the first handle of a slot has generation 1 and a default handle,
    // generation 0, matches nothing. For example slot 0 gives {0, 1}; after Remove the next Add
    // gives {0, 2}, and the old {0, 1} no longer finds anything.
    Handle Add(T item) {
        std::uint32_t index;
        if (!freeSlots.empty()) {
            index = freeSlots.back();
            freeSlots.pop_back();
        } else {
            index = static_cast<std::uint32_t>(slots.size());
            slots.emplace_back();
        }
        // Taken after the branch above because emplace_back may move the slots. For the same
        // reason a pointer from Find must not be kept across an Add.
        Slot& slot = slots[index];
        slot.item = std::move(item);
        slot.generation += 1;
        slot.live = true;
        return Handle{index, slot.generation};
    }
    // Returns null for a default handle, an index past the end, a removed slot or an older
    // generation. Callers use that null as their liveness test.
    T* Find(Handle h) {
        if (!h.Valid() || h.index >= slots.size()) return nullptr;
        Slot& slot = slots[h.index];
        return slot.live && slot.generation == h.generation ? &slot.item : nullptr;
    }
    const T* Find(Handle h) const { return const_cast<SlotTable*>(this)->Find(h); }
    // Removing a dead handle does nothing, so an index cannot enter `freeSlots` twice. Resetting
    // the item releases its CPU memory but not its GL objects; those have to be deleted first,
    // while the item can still be found.
    void Remove(Handle h) {
        if (Find(h) == nullptr) return;
        slots[h.index].live = false;
        slots[h.index].item = T{};
        freeSlots.push_back(h.index);
    }
};

// Interleaved layout of a static mesh, matching attributes 0 and 1 set up in Upload.
struct MeshVertex {
    glm::vec3 position, normal;
};
// One corner of a line segment's rectangle. It carries both ends of the segment, because widening
// in screen pixels needs the segment's direction on screen.
struct LineVertex {
    glm::vec3 position, other;
    glm::vec4 color;
    glm::vec2 sideWidth;  // side (+1 or -1) and width in framebuffer pixels
};
struct UiVertex {
    glm::vec2 position, uv;
    glm::vec4 color;
};
// Consecutive UI triangles sharing one texture and one clip rectangle.
struct UiBatch {
    // `first` and `count` are in vertices, six per quad. The scissor is in framebuffer pixels; a
    // width of 0 is a real clip that hides the batch, which is why a negative width marks the
    // unclipped case.
    GLuint texture;
    glm::ivec4 scissor;  // x, y, width, height; width < 0 means unclipped
    GLint first;
    GLsizei count;
};
// Where one accepted dynamic mesh sits in the shared index buffer. `item` is its position in the
// frame's list, which differs from the range's own position once a mesh has been skipped;
// `firstIndex` counts indices, not bytes.
struct DynamicRange {
    size_t item;
    size_t firstIndex;
    GLsizei indexCount;
};

// With a buffer bound, GL reads these pointer arguments as byte offsets into it.
const void* ByteOffset(size_t bytes) { return reinterpret_cast<const void*>(bytes); }

// One NaN or infinity in a matrix would spread to every vertex it transforms, so Render checks
// matrices up front and names the item instead.
bool Finite(const glm::mat4& m) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(m[c][r])) return false;
    return true;
}
bool Finite(const glm::vec4& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

std::string Describe(MeshHandle h) {
    return "(" + std::to_string(h.index) + ", generation " + std::to_string(h.generation) + ")";
}

// Rows top-down become rows bottom-up, as GL textures start at the bottom.
std::vector<std::uint8_t> FlipRows(const std::uint8_t* data, int width, int height, int bytesPerPixel) {
    // The cast comes before the multiplication so that sizes are computed in size_t. With height
    // 3, output row 0 is input row 2, row 1 stays in place and row 2 is input row 0.
    const size_t row = static_cast<size_t>(width) * bytesPerPixel;
    std::vector<std::uint8_t> out(row * height);
    for (int y = 0; y < height; ++y) std::copy_n(data + (height - 1 - y) * row, row, out.data() + y * row);
    return out;
}

// Uploads the rows as RGBA8 and returns a texture the caller owns. `topDownRows` must hold width *
// height bytes when `singleChannel` is set, four times that otherwise. Binds and then unbinds on
// whichever texture unit is active.
GLuint MakeTexture(int width, int height, bool singleChannel, const std::uint8_t* topDownRows, bool mipmaps) {
    // Glyph coverage becomes white with the coverage in alpha, like any RGBA sprite (WebGL 2
    // has no texture swizzles, so the expansion happens here for every platform).
    std::vector<std::uint8_t> expanded;
    if (singleChannel) {
        // Filling with 255 makes every pixel opaque white, so the loop has only the alpha byte to
        // replace: coverage 128 becomes 255, 255, 255, 128. Tinting by the text colour then works
        // as for any sprite.
        expanded.resize(static_cast<size_t>(width) * height * 4, 255);
        for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) expanded[i * 4 + 3] = topDownRows[i];
        topDownRows = expanded.data();
    }
    const std::vector<std::uint8_t> rows = FlipRows(topDownRows, width, height, 4);
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A mipmap filter on a texture that has only its base level would leave it incomplete, so the
    // filter follows `mipmaps`.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    return id;
}

// Leaves the names in `m` unchanged, so the slot must be removed right after; otherwise it would
// still hand out deleted objects.
void DeleteMesh(GpuMesh& m) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vertexBuffer);
    glDeleteBuffers(1, &m.indexBuffer);
}

void SetMatrix(GLint location, const glm::mat4& m) { glUniformMatrix4fv(location, 1, GL_FALSE, glm::value_ptr(m)); }

}  // namespace

struct Renderer::Impl {
    GlProgram lit, depth, line, ui;
    GlProgram surfaceLit[3];  // Grass, Planks, Rock: the lit program with its pattern compiled in
    // Relies on the order of Surface: Plain is 0 and uses `lit`, while Grass, Planks and Rock are
    // 1 to 3 and map to entries 0 to 2. A new surface needs a larger array and the constructor's
    // loop extended with it.
    GlProgram& LitFor(Surface s) { return s == Surface::Plain ? lit : surfaceLit[static_cast<int>(s) - 1]; }
    SlotTable<GpuMesh, MeshHandle> meshes;
    // Handles into `meshes`, one per Primitive value. DestroyMesh refuses them, so they stay live
    // as long as the renderer.
    MeshHandle primitives[kPrimitiveCount];
    SlotTable<GpuTexture, TextureHandle> textures;
    SlotTable<FontSlot, FontHandle> fonts;
    // Read by AddFont each time a font is loaded, so the constructor sets it before loading the
    // default font.
    float fontBakeSize = 64.0f;
    // A single white pixel bound for solid quads and the sky, so the UI program can multiply by a
    // texture in every case.
    GLuint whiteTexture = 0;

    GLuint shadowFramebuffer = 0, shadowTexture = 0;
    // Edge length of the current shadow map in texels, 0 before the first EnsureShadowMap.
    // FitShadow and Render divide by it.
    int shadowSize = 0;

    GLuint dynamicVao = 0, dynamicPositions = 0, dynamicNormals = 0, dynamicColors = 0, dynamicIndices = 0;
    // The three vertex arrays run in parallel, one entry per vertex across all accepted dynamic
    // meshes. They are cleared rather than freed each frame, so their capacity is reused.
    std::vector<glm::vec3> dynamicPositionData, dynamicNormalData;
    std::vector<glm::vec4> dynamicColorData;
    std::vector<std::uint32_t> dynamicIndexData;
    std::vector<DynamicRange> dynamicRanges;
    // Parallel to `dynamicRanges`: entry k holds the model-space bounds of range k.
    std::vector<MeshBounds> dynamicBounds;

    GLuint lineVao = 0, lineBuffer = 0;
    std::vector<LineVertex> lineVertices;

    GLuint uiVao = 0, uiBuffer = 0;
    std::vector<UiVertex> uiVertices;
    std::vector<UiBatch> uiBatches;

    // Positions in the frame's `meshes` whose handles were live when Render checked them. The
    // shadow and mesh passes depend on this and dereference Find's result without a test.
    std::vector<size_t> opaqueDraws, transparentDraws;

    ~Impl();
    GpuMesh Upload(const MeshData& mesh);
    void EnsureShadowMap(int size);
    Result<FontHandle> AddFont(const std::string& path);
    FontSlot* FindFontSlot(FontHandle font, FontHandle fallback);

    void GatherDynamic(const RenderFrame& frame, RenderReport& report);
    bool FitShadow(const RenderFrame& frame, glm::vec3 toLight, glm::mat4& lightViewProj, float& texelWorld);
    void ShadowPass(const RenderFrame& frame, const glm::mat4& lightViewProj, RenderReport& report);
    void DrawLines(const RenderFrame& frame, const glm::mat4& viewProj, glm::vec2 viewportSize, float pixelScale,
                   RenderReport& report);
    void BuildUi(const std::vector<UiItem>& items, const std::string& where, FontHandle defaultFont,
                 const ScreenMapping* screen, RenderReport& report);
    void DrawUi(const glm::mat4& transform, const glm::ivec4& screenScissor, RenderReport& report);
    void DrawSky(const CameraView& camera, const glm::ivec4& viewport, RenderReport& report);
};

Renderer::Impl::~Impl() {
    // Without loaded GL functions nothing can have been created, and calling them would crash.
    // This is also the path taken when the constructor throws because there is no context.
    if (!GlLoaded()) return;
    for (auto& slot : meshes.slots)
        if (slot.live) DeleteMesh(slot.item);
    for (auto& slot : textures.slots)
        if (slot.live) glDeleteTextures(1, &slot.item.id);
    for (auto& slot : fonts.slots)
        if (slot.live) glDeleteTextures(1, &slot.item.texture);
    // GL ignores the name 0 in deletions, so this also works when construction failed before some
    // of these objects were made.
    glDeleteTextures(1, &whiteTexture);
    glDeleteTextures(1, &shadowTexture);
    glDeleteFramebuffers(1, &shadowFramebuffer);
    const GLuint vaos[] = {dynamicVao, lineVao, uiVao};
    glDeleteVertexArrays(3, vaos);
    const GLuint buffers[] = {dynamicPositions, dynamicNormals, dynamicColors, dynamicIndices, lineBuffer, uiBuffer};
    glDeleteBuffers(6, buffers);
}

// Copies the mesh into static GPU buffers. Needs one normal per position; CreateMesh validates its
// input before coming here.
GpuMesh Renderer::Impl::Upload(const MeshData& mesh) {
    GpuMesh m;
    std::vector<MeshVertex> vertices(mesh.positions.size());
    for (size_t i = 0; i < vertices.size(); ++i) vertices[i] = {mesh.positions[i], mesh.normals[i]};
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vertexBuffer);
    glGenBuffers(1, &m.indexBuffer);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(MeshVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), ByteOffset(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), ByteOffset(offsetof(MeshVertex, normal)));
    // The vertex array records the element buffer binding, so this happens while it is bound, and
    // it is unbound below before other code can bind a different index buffer into it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.indexBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(mesh.indices.size() * sizeof(std::uint32_t)),
                 mesh.indices.data(), GL_STATIC_DRAW);
    glBindVertexArray(0);
    m.indexCount = static_cast<GLsizei>(mesh.indices.size());
    m.bounds = ComputeBounds(mesh.positions);
    return m;
}

// Makes the shadow texture `size` texels square, reallocating only when the size changes, so a
// steady setting costs nothing per frame. Both names are kept across sizes. Throws when the driver
// rejects the framebuffer.
void Renderer::Impl::EnsureShadowMap(int size) {
    if (size == shadowSize) return;
    if (shadowTexture == 0) glGenTextures(1, &shadowTexture);
    if (shadowFramebuffer == 0) glGenFramebuffers(1, &shadowFramebuffer);
    glBindTexture(GL_TEXTURE_2D, shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Points outside the map are lit by the shader's own test (GLES has no border colour).
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a shadow sampler return the result of comparing a reference depth with the stored one
    // instead of the depth itself; with linear filtering the comparisons can be blended, softening
    // shadow edges.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture, 0);
    // The framebuffer has no colour attachment, so drawing and reading colour are both turned off
    // for it.
    const GLenum noColour = GL_NONE;
    glDrawBuffers(1, &noColour);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("Renderer: shadow framebuffer of " + std::to_string(size) + " px is incomplete");
    shadowSize = size;
}

// Loads a font at the bake size and uploads its atlas as a mipmapped texture, so small text
// samples a reduced level. On failure no slot is used and the loader's reason is passed on.
Result<FontHandle> Renderer::Impl::AddFont(const std::string& path) {
    Result<FontHandle> result;
    Result<Font> font = Font::Load(path, fontBakeSize);
    if (!font.Ok()) {
        result.error = font.error;
        return result;
    }
    FontSlot slot;
    // The atlas is read here before the font is moved into the slot; the other order would read a
    // moved-from object.
    slot.texture =
        MakeTexture(font.value.AtlasWidth(), font.value.AtlasHeight(), true, font.value.Atlas().data(), true);
    slot.font = std::move(font.value);
    result.value = fonts.Add(std::move(slot));
    return result;
}

FontSlot* Renderer::Impl::FindFontSlot(FontHandle font, FontHandle fallback) {
    // The fallback serves only a handle that was never set. A set but unknown handle gives null,
    // which lets BuildUi report it instead of quietly using another font.
    return fonts.Find(font.Valid() ? font : fallback);
}

// Builds everything a frame needs up front and throws with a reason if a shader or the default
// font fails. When it throws, `impl_` is still destroyed, which frees whatever had been created.
Renderer::Renderer(const RendererSettings& settings) : impl_(std::make_unique<Impl>()) {
    if (!GlLoaded()) throw std::runtime_error("Renderer: no OpenGL context is current (create a context first)");
    Impl& r = *impl_;
    struct ProgramSource {
        GlProgram* program;
        const char *name, *vertex, *fragment;
    };
    const ProgramSource programs[] = {{&r.lit, "lit", kLitVertexShader, kLitFragmentShader},
                                      {&r.depth, "depth", kDepthVertexShader, kDepthFragmentShader},
                                      {&r.line, "line", kLineVertexShader, kLineFragmentShader},
                                      {&r.ui, "ui", kUiVertexShader, kUiFragmentShader}};
    for (const ProgramSource& p : programs) {
        const std::string error = p.program->Build(p.name, p.vertex, p.fragment);
        if (!error.empty()) throw std::runtime_error("Renderer: " + error);
    }
    // Each surface gets its own program, with the pattern chosen by the preprocessor rather than
    // by a branch per pixel. SURFACE equals the enum value, so s = 1 builds Grass into entry 0.
    for (int s = 1; s <= 3; ++s) {
        const std::string fragment = "#define SURFACE " + std::to_string(s) + "\n" + kLitFragmentShader;
        const std::string error =
            r.surfaceLit[s - 1].Build("lit surface " + std::to_string(s), kLitVertexShader, fragment.c_str());
        if (!error.empty()) throw std::runtime_error("Renderer: " + error);
    }
    for (int i = 0; i < kPrimitiveCount; ++i)
        r.primitives[i] = r.meshes.Add(r.Upload(MakePrimitive(static_cast<Primitive>(i))));

    const std::uint8_t white[] = {255, 255, 255, 255};
    r.whiteTexture = MakeTexture(1, 1, false, white, false);
    // Gives the lit programs a real depth texture to bind and a nonzero size to divide by even
    // when no frame ever enables shadows. 16 is also the smallest size Render accepts.
    r.EnsureShadowMap(16);

    // The attribute pointers of the dynamic, line and UI vertex arrays are set once, before their
    // buffers hold data. They refer to the buffer names, so later glBufferData calls on the same
    // names need no new setup.
    glGenVertexArrays(1, &r.dynamicVao);
    GLuint* dynamicBuffers[] = {&r.dynamicPositions, &r.dynamicNormals, &r.dynamicColors, &r.dynamicIndices};
    for (GLuint* b : dynamicBuffers) glGenBuffers(1, b);
    glBindVertexArray(r.dynamicVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.dynamicPositions);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, r.dynamicNormals);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
    // Attribute 2 is fed from an array only here among the lit meshes; static meshes leave it
    // disabled and read a constant white that Render sets.
    glBindBuffer(GL_ARRAY_BUFFER, r.dynamicColors);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(glm::vec4), nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, r.dynamicIndices);

    glGenVertexArrays(1, &r.lineVao);
    glGenBuffers(1, &r.lineBuffer);
    glBindVertexArray(r.lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.lineBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), ByteOffset(offsetof(LineVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(LineVertex), ByteOffset(offsetof(LineVertex, other)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(LineVertex), ByteOffset(offsetof(LineVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(LineVertex), ByteOffset(offsetof(LineVertex, sideWidth)));

    glGenVertexArrays(1, &r.uiVao);
    glGenBuffers(1, &r.uiBuffer);
    glBindVertexArray(r.uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, r.uiBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), ByteOffset(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), ByteOffset(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), ByteOffset(offsetof(UiVertex, color)));
    glBindVertexArray(0);

    r.fontBakeSize = settings.fontBakeSize;
    // A path in the settings is the only candidate, so a wrong path fails instead of being
    // replaced by another font. Without one, a directory fixed at build time is tried before the
    // system's.
    std::vector<std::string> candidates;
    if (!settings.defaultFontPath.empty()) {
        candidates.push_back(settings.defaultFontPath);
    } else {
#if defined(TETHER_FONT_DIR)
        candidates.push_back(std::string(TETHER_FONT_DIR) + "/DejaVuSans.ttf");
#elif defined(TETHER_CONTENT_DIR)
        candidates.push_back(std::string(TETHER_CONTENT_DIR) + "/fonts/DejaVuSans.ttf");
#endif
        candidates.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    }
    // The first font that loads wins; the reasons of those tried before it matter only when every
    // candidate fails.
    std::string reasons;
    for (const std::string& path : candidates) {
        Result<FontHandle> font = r.AddFont(path);
        if (font.Ok()) {
            defaultFont_ = font.value;
            break;
        }
        reasons += (reasons.empty() ? "" : "; ") + font.error;
    }
    if (!defaultFont_.Valid()) throw std::runtime_error("Renderer: no default font: " + reasons);
}

Renderer::~Renderer() = default;

MeshHandle Renderer::PrimitiveMesh(Primitive shape) const {
    const int i = static_cast<int>(shape);
    // A value outside the enum gives a default handle, which Render then reports as not live.
    return i >= 0 && i < kPrimitiveCount ? impl_->primitives[i] : MeshHandle{};
}

Result<MeshHandle> Renderer::CreateMesh(const MeshData& mesh) {
    Result<MeshHandle> result;
    // Validation has to come before Upload, which indexes the normals by position without
    // checking.
    const std::string error = ValidateMesh(mesh.positions, mesh.normals, mesh.indices);
    if (!error.empty()) {
        result.error = "CreateMesh: " + error;
        return result;
    }
    result.value = impl_->meshes.Add(impl_->Upload(mesh));
    return result;
}

// Built-in primitives are ignored because other draws share them. A stale handle finds nothing, so
// destroying a mesh twice has no effect.
void Renderer::DestroyMesh(MeshHandle mesh) {
    for (MeshHandle p : impl_->primitives)
        if (p == mesh) return;
    if (GpuMesh* m = impl_->meshes.Find(mesh)) {
        DeleteMesh(*m);
        impl_->meshes.Remove(mesh);
    }
}

bool Renderer::IsLive(MeshHandle mesh) const { return impl_->meshes.Find(mesh) != nullptr; }

Result<TextureHandle> Renderer::LoadTexture(const std::string& path) {
    Result<TextureHandle> result;
    Result<Bitmap> image = LoadImage(path);
    if (!image.Ok()) {
        result.error = image.error;
        return result;
    }
    return CreateTexture(image.value);
}

Result<TextureHandle> Renderer::CreateTexture(const Bitmap& image) {
    Result<TextureHandle> result;
    // The byte count must match the size exactly, because the upload reads all of it: a 2 x 3
    // image needs 24 bytes. Widening to size_t first keeps the product from overflowing int.
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        result.error = "CreateTexture: image of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                       " has " + std::to_string(image.rgba.size()) + " bytes";
        return result;
    }
    GpuTexture texture{MakeTexture(image.width, image.height, false, image.rgba.data(), true),
                       {image.width, image.height}};
    result.value = impl_->textures.Add(texture);
    return result;
}

void Renderer::DestroyTexture(TextureHandle texture) {
    if (GpuTexture* t = impl_->textures.Find(texture)) {
        // The GL texture goes first, since Remove resets the slot and its id with it.
        glDeleteTextures(1, &t->id);
        impl_->textures.Remove(texture);
    }
}

glm::ivec2 Renderer::TextureSize(TextureHandle texture) const {
    const GpuTexture* t = impl_->textures.Find(texture);
    // A dead handle reads as size (0, 0).
    return t ? t->size : glm::ivec2(0);
}

Result<FontHandle> Renderer::LoadFont(const std::string& path) { return impl_->AddFont(path); }

// The returned pointer aims into the font table, so loading another font may invalidate it. A
// default handle gives the default font, an unknown one null.
const Font* Renderer::FindFont(FontHandle font) const {
    const FontSlot* slot = impl_->FindFontSlot(font, defaultFont_);
    return slot ? &slot->font : nullptr;
}

glm::vec2 Renderer::MeasureText(std::string_view text, float size, FontHandle font) const {
    const Font* f = FindFont(font);
    return f ? f->Measure(text, size) : glm::vec2(0.0f);
}

// Validates the frame's dynamic meshes and joins the good ones into one set of buffers, with a
// range for each. Must run before FitShadow and both draw passes, which read the ranges. A mesh
// with neither positions nor indices is passed over silently, so an empty rope is not an error.
void Renderer::Impl::GatherDynamic(const RenderFrame& frame, RenderReport& report) {
    dynamicPositionData.clear();
    dynamicNormalData.clear();
    dynamicColorData.clear();
    dynamicIndexData.clear();
    dynamicRanges.clear();
    dynamicBounds.clear();
    for (size_t i = 0; i < frame.dynamicMeshes.size(); ++i) {
        const DynamicMesh& d = frame.dynamicMeshes[i];
        if (d.positions.empty() && d.indices.empty()) continue;
        std::string error = ValidateMesh(d.positions, d.normals, d.indices);
        if (error.empty() && !d.colors.empty() && d.colors.size() != d.positions.size())
            error =
                std::to_string(d.colors.size()) + " colours for " + std::to_string(d.positions.size()) + " positions";
        if (error.empty() && !Finite(d.model)) error = "model matrix is not finite";
        if (!error.empty()) {
            report.errors.push_back("dynamic mesh " + std::to_string(i) + ": " + error);
            continue;
        }
        dynamicRanges.push_back({i, dynamicIndexData.size(), static_cast<GLsizei>(d.indices.size())});
        // The meshes share one buffer: indices move past the vertices of the meshes before
        // (WebGL 2 has no base-vertex draws).
        const auto baseVertex = static_cast<std::uint32_t>(dynamicPositionData.size());
        // If the first mesh has 4 vertices, the second has baseVertex 4 and its index 2 becomes 6.
        // The base is taken before this mesh's own positions are appended.
        for (std::uint32_t index : d.indices) dynamicIndexData.push_back(baseVertex + index);
        dynamicBounds.push_back(ComputeBounds(d.positions));
        dynamicPositionData.insert(dynamicPositionData.end(), d.positions.begin(), d.positions.end());
        dynamicNormalData.insert(dynamicNormalData.end(), d.normals.begin(), d.normals.end());
        // Meshes without colours are filled with white, which keeps the colour array as long as
        // the positions and leaves the mesh's `color` unchanged when multiplied.
        if (d.colors.empty())
            dynamicColorData.insert(dynamicColorData.end(), d.positions.size(), glm::vec4(1.0f));
        else
            dynamicColorData.insert(dynamicColorData.end(), d.colors.begin(), d.colors.end());
    }
    if (dynamicRanges.empty()) return;
    // Each upload replaces the buffer's whole storage, so the driver need not wait for a previous
    // frame still reading the old data.
    auto upload = [](GLenum target, GLuint buffer, const auto& data) {
        glBindBuffer(target, buffer);
        glBufferData(target, static_cast<GLsizeiptr>(data.size() * sizeof(data[0])), data.data(), GL_STREAM_DRAW);
    };
    // Bound first because the element buffer binding below belongs to the bound vertex array; with
    // another one bound, that one's index buffer would be replaced.
    glBindVertexArray(dynamicVao);
    upload(GL_ARRAY_BUFFER, dynamicPositions, dynamicPositionData);
    upload(GL_ARRAY_BUFFER, dynamicNormals, dynamicNormalData);
    upload(GL_ARRAY_BUFFER, dynamicColors, dynamicColorData);
    upload(GL_ELEMENT_ARRAY_BUFFER, dynamicIndices, dynamicIndexData);
    glBindVertexArray(0);
}

// Computes the orthographic light view that covers the casters, or the sphere given in the
// settings, and the world size of one shadow texel. Needs the draw lists, the gathered dynamic
// ranges and the current `shadowSize`. Returns false, leaving both outputs untouched, when there
// is nothing to cover.
bool Renderer::Impl::FitShadow(const RenderFrame& frame, glm::vec3 toLight, glm::mat4& lightViewProj,
                               float& texelWorld) {
    // lookAt fails when up is parallel to the view direction, so a nearly vertical light uses z as
    // up.
    const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    // The eye sits at the origin because a directional light has no position; only the rotation
    // matters, and the box found below supplies the near and far planes.
    const glm::mat4 lightView = glm::lookAtLH(glm::vec3(0.0f), -toLight, up);
    // Starts inverted so that the first corner sets both ends. If no box is added it stays
    // inverted, which the test below recognises.
    glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
    auto addBox = [&](const MeshBounds& b, const glm::mat4& model) {
        const glm::mat4 m = lightView * model;
        // The three bits of `corner` choose min or max per axis: 5 is binary 101, giving max x,
        // min y, max z. All eight are needed because rotation can make any corner the extreme one.
        for (int corner = 0; corner < 8; ++corner) {
            const glm::vec3 p((corner & 1) ? b.max.x : b.min.x, (corner & 2) ? b.max.y : b.min.y,
                              (corner & 4) ? b.max.z : b.min.z);
            const glm::vec3 q = glm::vec3(m * glm::vec4(p, 1.0f));
            lo = glm::min(lo, q);
            hi = glm::max(hi, q);
        }
    };
    // A fixed sphere does not depend on the casters, so the map keeps its size however they move.
    // Radius 5 covers 10 units, or 10.4 after the padding below.
    if (frame.shadows.radius > 0.0f) {
        const glm::vec3 c = glm::vec3(lightView * glm::vec4(frame.shadows.center, 1.0f));
        lo = c - glm::vec3(frame.shadows.radius);
        hi = c + glm::vec3(frame.shadows.radius);
    } else {
        for (size_t i : opaqueDraws)
            if (frame.meshes[i].castsShadow) addBox(meshes.Find(frame.meshes[i].mesh)->bounds, frame.meshes[i].model);
        for (size_t i : transparentDraws)
            if (frame.meshes[i].castsShadow) addBox(meshes.Find(frame.meshes[i].mesh)->bounds, frame.meshes[i].model);
        for (size_t k = 0; k < dynamicRanges.size(); ++k) {
            const DynamicMesh& d = frame.dynamicMeshes[dynamicRanges[k].item];
            if (d.castsShadow) addBox(dynamicBounds[k], d.model);
        }
    }
    if (lo.x > hi.x) return false;  // nothing casts a shadow
    // Pad the box so casters' edges and receivers just behind them stay inside it.
    const glm::vec3 extent = glm::max(hi - lo, glm::vec3(0.01f));
    lo -= extent * glm::vec3(0.02f, 0.02f, 0.05f) + glm::vec3(0.0f, 0.0f, 0.05f);
    hi += extent * glm::vec3(0.02f, 0.02f, 0.05f) + glm::vec3(0.0f, 0.0f, 0.05f);
    if (frame.shadows.radius <= 0.0f) {
        // Steady texels for a fitted map: the square it covers grows and shrinks in steps of a
        // quarter octave and its centre moves in whole texels, so casters that move (a swinging
        // body, a falling rope) do not make every shadow edge crawl from frame to frame.
        const float side = std::max(hi.x - lo.x, hi.y - lo.y);
        // For side 10, log2 is about 3.32, times 4 is 13.29, rounded up 14, and 2^3.5 is about
        // 11.31. The square therefore stays at 11.31 for every side above about 9.51 up to that
        // size, and rounding up means it never covers less than the casters.
        const float stepped = std::exp2(std::ceil(std::log2(side) * 4.0f) / 4.0f);
        const float texel = stepped / static_cast<float>(shadowSize);
        // Rounds the centre to the nearest multiple of a texel. With a map of 1024 the texel in
        // the example is about 0.011, so a smaller movement often leaves the map where it was.
        const glm::vec2 centre = glm::floor((glm::vec2(lo) + glm::vec2(hi)) * 0.5f / texel + 0.5f) * texel;
        lo = glm::vec3(centre - glm::vec2(stepped * 0.5f), lo.z);
        hi = glm::vec3(centre + glm::vec2(stepped * 0.5f), hi.z);
    }
    // The NO variant maps depth to -1..1, which is the clip range OpenGL expects.
    lightViewProj = glm::orthoLH_NO(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z) * lightView;
    texelWorld = std::max(hi.x - lo.x, hi.y - lo.y) / static_cast<float>(shadowSize);
    return true;
}

// Draws the depth of all casters as seen from the light. Expects FitShadow's matrix for the same
// frame. Its draws count towards `drawCalls` but not `triangles`.
void Renderer::Impl::ShadowPass(const RenderFrame& frame, const glm::mat4& lightViewProj, RenderReport& report) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer);
    glViewport(0, 0, shadowSize, shadowSize);
    // Scissor and depth mask also limit glClear, so both are set before the clear; leftovers from
    // earlier drawing could otherwise leave parts of the old map in place.
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glClearDepthf(1.0f);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Pushes stored depths slightly away from the light so that lit surfaces do not shadow
    // themselves through rounding. Turned off again at the end, as it would shift the visible
    // geometry too.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.5f, 3.0f);
    depth.Use();
    SetMatrix(depth.Uniform("uLightViewProj"), lightViewProj);
    auto drawStatic = [&](size_t i) {
        const MeshDraw& d = frame.meshes[i];
        if (!d.castsShadow) return;
        const GpuMesh* m = meshes.Find(d.mesh);
        SetMatrix(depth.Uniform("uModel"), d.model);
        glBindVertexArray(m->vao);
        glDrawElements(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr);
        report.drawCalls += 1;
    };
    for (size_t i : opaqueDraws) drawStatic(i);
    for (size_t i : transparentDraws) drawStatic(i);
    glBindVertexArray(dynamicVao);
    for (const DynamicRange& range : dynamicRanges) {
        const DynamicMesh& d = frame.dynamicMeshes[range.item];
        if (!d.castsShadow) continue;
        SetMatrix(depth.Uniform("uModel"), d.model);
        glDrawElements(GL_TRIANGLES, range.indexCount, GL_UNSIGNED_INT,
                       ByteOffset(range.firstIndex * sizeof(std::uint32_t)));
        report.drawCalls += 1;
    }
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Expands each segment to a rectangle of two triangles and draws all strips in one call. A strip
// of 4 points gives 3 segments, 18 vertices and 6 triangles; one with fewer than two points gives
// nothing and is no error.
void Renderer::Impl::DrawLines(const RenderFrame& frame, const glm::mat4& viewProj, glm::vec2 viewportSize,
                               float pixelScale, RenderReport& report) {
    lineVertices.clear();
    for (size_t i = 0; i < frame.lines.size(); ++i) {
        const LineStrip& strip = frame.lines[i];
        // Written as a negated comparison so that a NaN width is refused too.
        if (!(strip.width > 0.0f) || !std::isfinite(strip.width) || !Finite(strip.color)) {
            report.errors.push_back("line " + std::to_string(i) + ": width " + std::to_string(strip.width) +
                                    " must be positive and the colour finite");
            continue;
        }
        const float width = strip.width * pixelScale;
        // Adding to k rather than subtracting from size() avoids unsigned wraparound for an empty
        // strip.
        for (size_t k = 0; k + 1 < strip.points.size(); ++k) {
            const glm::vec3 a = strip.points[k], b = strip.points[k + 1];
            // Segments reaching behind the camera have no screen direction; leave them out.
            if ((viewProj * glm::vec4(a, 1.0f)).w <= 1e-4f || (viewProj * glm::vec4(b, 1.0f)).w <= 1e-4f) continue;
            // At b the direction towards `other` is reversed, so the side signs are swapped there:
            // v0 and v2 lie on one long edge, v1 and v3 on the other. With equal signs the
            // rectangle would twist into a bow tie.
            const LineVertex v0{a, b, strip.color, {1.0f, width}}, v1{a, b, strip.color, {-1.0f, width}};
            const LineVertex v2{b, a, strip.color, {-1.0f, width}}, v3{b, a, strip.color, {1.0f, width}};
            lineVertices.insert(lineVertices.end(), {v0, v1, v2, v1, v3, v2});
        }
    }
    if (lineVertices.empty()) return;
    line.Use();
    SetMatrix(line.Uniform("uViewProj"), viewProj);
    glUniform2f(line.Uniform("uViewportSize"), viewportSize.x, viewportSize.y);
    glBindVertexArray(lineVao);
    glBindBuffer(GL_ARRAY_BUFFER, lineBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(lineVertices.size() * sizeof(LineVertex)),
                 lineVertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(lineVertices.size()));
    report.drawCalls += 1;
    report.triangles += static_cast<int>(lineVertices.size() / 3);
}

// Replaces the shared UI vertices and batches with those of `items`, so each BuildUi must be
// followed by its DrawUi before the next. A null `screen` means a world canvas, whose clips are
// ignored. `where` begins each error label.
void Renderer::Impl::BuildUi(const std::vector<UiItem>& items, const std::string& where, FontHandle defaultFont,
                             const ScreenMapping* screen, RenderReport& report) {
    uiVertices.clear();
    uiBatches.clear();
    auto scissorFor = [&](const Rect& clip) {
        if (clip.Empty() || screen == nullptr) return glm::ivec4(0, 0, -1, -1);
        // Both edges are rounded, not the width, so clips that share an edge leave no gap or
        // overlap: a left edge of 10.4 and a width of 5.3 give 10 to 16, a width of 6.
        const Rect r = screen->VirtualToFramebuffer(clip);
        const glm::ivec2 lo(std::lround(r.x), std::lround(r.y));
        const glm::ivec2 hi(std::lround(r.x + r.width), std::lround(r.y + r.height));
        return glm::ivec4(lo, glm::max(hi - lo, glm::ivec2(0)));
    };
    auto addQuad = [&](GLuint texture, const glm::ivec4& scissor, const Rect& rect, const Rect& uv, const Rgba& color) {
        // Only the last batch can be extended, since joining an earlier one would change what is
        // painted over what. Two solid quads, a text and another solid quad make three batches.
        if (uiBatches.empty() || uiBatches.back().texture != texture || uiBatches.back().scissor != scissor)
            uiBatches.push_back({texture, scissor, static_cast<GLint>(uiVertices.size()), 0});
        const float x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
        const float u0 = uv.x, v0 = uv.y, u1 = uv.x + uv.width, v1 = uv.y + uv.height;
        const UiVertex a{{x0, y0}, {u0, v0}, color}, b{{x1, y0}, {u1, v0}, color};
        const UiVertex c{{x1, y1}, {u1, v1}, color}, d{{x0, y1}, {u0, v1}, color};
        uiVertices.insert(uiVertices.end(), {a, b, c, a, c, d});
        uiBatches.back().count += 6;
    };
    for (size_t i = 0; i < items.size(); ++i) {
        const std::string label = where + " item " + std::to_string(i);
        if (const auto* quad = std::get_if<UiQuad>(&items[i])) {
            // Empty rectangles and empty strings below are legal and draw nothing, so they raise
            // no error.
            if (quad->rect.Empty()) continue;
            GLuint texture = whiteTexture;
            if (quad->texture.Valid()) {
                const GpuTexture* t = textures.Find(quad->texture);
                if (t == nullptr) {
                    report.errors.push_back(label + ": texture handle is not a live texture");
                    continue;
                }
                texture = t->id;
            }
            addQuad(texture, scissorFor(quad->clip), quad->rect, quad->uv, quad->color);
        } else if (const auto* text = std::get_if<UiText>(&items[i])) {
            if (text->text.empty()) continue;
            if (!(text->size > 0.0f) || !std::isfinite(text->size)) {
                report.errors.push_back(label + ": text size " + std::to_string(text->size) + " must be positive");
                continue;
            }
            FontSlot* font = FindFontSlot(text->font, defaultFont);
            if (font == nullptr) {
                report.errors.push_back(label + ": font handle is not a loaded font");
                continue;
            }
            const TextLayout layout = font->font.Layout(text->text, text->size, text->rect, text->hAlign, text->vAlign);
            const glm::ivec4 scissor = scissorFor(text->clip);
            // Glyphs of one text share texture and scissor, so they fall into one batch, as do
            // neighbouring texts with the same font and clip.
            for (const GlyphQuad& g : layout.quads) addQuad(font->texture, scissor, g.rect, g.uv, text->color);
        }
    }
}

// Uploads what BuildUi or DrawSky left in the UI vectors and draws it batch by batch. Blending,
// culling and depth state are the caller's to set. The scissor test must already be on for the
// clips to count, and the scissor box stays at the last batch's.
void Renderer::Impl::DrawUi(const glm::mat4& transform, const glm::ivec4& screenScissor, RenderReport& report) {
    if (uiVertices.empty()) return;
    ui.Use();
    SetMatrix(ui.Uniform("uTransform"), transform);
    glUniform1i(ui.Uniform("uTexture"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(uiVao);
    glBindBuffer(GL_ARRAY_BUFFER, uiBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uiVertices.size() * sizeof(UiVertex)), uiVertices.data(),
                 GL_STREAM_DRAW);
    for (const UiBatch& batch : uiBatches) {
        glm::ivec4 s = screenScissor;
        if (batch.scissor.z >= 0) {
            // The item's clip, within the screen area.
            const glm::ivec2 lo = glm::max(glm::ivec2(s), glm::ivec2(batch.scissor));
            const glm::ivec2 hi =
                glm::min(glm::ivec2(s.x + s.z, s.y + s.w),
                         glm::ivec2(batch.scissor.x + batch.scissor.z, batch.scissor.y + batch.scissor.w));
            s = glm::ivec4(lo, glm::max(hi - lo, glm::ivec2(0)));
        }
        glScissor(s.x, s.y, s.z, s.w);
        glBindTexture(GL_TEXTURE_2D, batch.texture);
        glDrawArrays(GL_TRIANGLES, batch.first, batch.count);
        report.drawCalls += 1;
        report.triangles += batch.count / 3;
    }
}

// The sky behind everything: the clear colour at and below the horizon, fading to the sky's top
// colour 30 degrees above it, by the height of each row's view ray (so the horizon stays where
// the ground meets the sky whatever the camera's pitch). Strips of the UI program (white
// texture, colours per row), neither depth-tested nor writing depth.
void Renderer::Impl::DrawSky(const CameraView& camera, const glm::ivec4& viewport, RenderReport& report) {
    constexpr int kRows = 24;
    // Takes clip space back to world space. Subtracting the unprojected near point from the far
    // one gives the view ray for both perspective and orthographic cameras; an orthographic one
    // has the same ray in every row and so a flat sky.
    const glm::mat4 toWorld = glm::inverse(camera.projection * camera.view);
    const glm::vec3 horizon(camera.clearColor), top(camera.skyTopColor);
    auto rowColour = [&](float y) {
        const float ndcY = y * 2.0f - 1.0f;
        const glm::vec4 nearPoint = toWorld * glm::vec4(0.0f, ndcY, -1.0f, 1.0f);
        const glm::vec4 farPoint = toWorld * glm::vec4(0.0f, ndcY, 1.0f, 1.0f);
        const glm::vec3 ray = glm::vec3(farPoint) / farPoint.w - glm::vec3(nearPoint) / nearPoint.w;
        // The y of the unit ray is the sine of its elevation, so the limit of 0.5 below is 30
        // degrees. A height of 0.25 gives an even mix. A ray that cannot be computed falls back to
        // the horizon colour.
        const float height = glm::length(ray) > 0.0f ? ray.y / glm::length(ray) : 0.0f;
        const float t = std::isfinite(height) ? glm::smoothstep(0.0f, 0.5f, height) : 0.0f;
        return glm::vec4(glm::mix(horizon, top, t), 1.0f);
    };
    uiVertices.clear();
    for (int i = 0; i < kRows; ++i) {
        // Rows share their boundary heights and so their colours, which keeps the gradient
        // continuous from strip to strip.
        const float y0 = static_cast<float>(i) / kRows, y1 = static_cast<float>(i + 1) / kRows;
        const glm::vec4 c0 = rowColour(y0), c1 = rowColour(y1);
        const UiVertex a{{0, y0}, {0, 0}, c0}, b{{1, y0}, {1, 0}, c0}, c{{1, y1}, {1, 1}, c1}, d{{0, y1}, {0, 1}, c1};
        uiVertices.insert(uiVertices.end(), {a, b, c, a, c, d});
    }
    // Unclipped, so DrawUi limits the sky to the viewport passed as its scissor.
    uiBatches.assign({{whiteTexture, glm::ivec4(0, 0, -1, -1), 0, static_cast<GLsizei>(uiVertices.size())}});
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    DrawUi(glm::ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f), viewport, report);
    // Depth writes must be back on for the scene that follows. The other states changed here are
    // set again by Render.
    glDepthMask(GL_TRUE);
}

// Draws the frame into framebuffer 0 and reports what was drawn or refused. A missing context or a
// broken camera ends the call before anything is drawn.
RenderReport Renderer::Render(const RenderFrame& frame, const ScreenMapping& screen) {
    Impl& r = *impl_;
    RenderReport report;
    if (!GlLoaded()) {
        report.errors.push_back("Render: no OpenGL context is current");
        return report;
    }
    const CameraView& camera = frame.camera;
    if (!Finite(camera.view) || !Finite(camera.projection)) {
        report.errors.push_back("camera: view or projection matrix is not finite");
        return report;
    }

    // Sorts the draws first because the shadow fit, the shadow pass and the colour passes all work
    // from these lists. What is dropped here therefore casts no shadow either.
    r.opaqueDraws.clear();
    r.transparentDraws.clear();
    for (size_t i = 0; i < frame.meshes.size(); ++i) {
        const MeshDraw& d = frame.meshes[i];
        if (r.meshes.Find(d.mesh) == nullptr) {
            report.errors.push_back("mesh draw " + std::to_string(i) + ": mesh handle " + Describe(d.mesh) +
                                    " is not a live mesh");
            continue;
        }
        if (!Finite(d.model) || !Finite(d.color)) {
            report.errors.push_back("mesh draw " + std::to_string(i) + ": model matrix or colour is not finite");
            continue;
        }
        // A zero scale draws nothing and has no normal matrix.
        if (std::abs(glm::determinant(glm::mat3(d.model))) < 1e-12f) continue;
        (d.color.a < 0.999f ? r.transparentDraws : r.opaqueDraws).push_back(i);
    }
    r.GatherDynamic(frame, report);

    // Points from the scene to the light, the reverse of the light's travel: (0, -2, 0) becomes
    // (0, 1, 0). A zero or non-finite direction keeps this default, as normalizing it would give
    // NaN.
    glm::vec3 toLight(0.0f, 1.0f, 0.0f);
    if (glm::length(frame.light.direction) > 1e-6f && std::isfinite(glm::length(frame.light.direction)))
        toLight = -glm::normalize(frame.light.direction);
    else
        report.errors.push_back("light: direction has no length; lighting from straight above");

    // From here on false means no usable map, whether by settings, by a bad size or because
    // nothing casts, and it reaches the shaders as uShadows.
    bool shadows = frame.shadows.enabled && frame.shadows.strength > 0.0f;
    glm::mat4 lightViewProj(1.0f);
    float texelWorld = 0.0f;
    if (shadows) {
        if (frame.shadows.mapSize < 16 || frame.shadows.mapSize > 8192) {
            report.errors.push_back("shadows: map size " + std::to_string(frame.shadows.mapSize) +
                                    " is outside 16..8192");
            shadows = false;
        } else {
            // Comes before the fit, which divides by the new size to find the texel.
            r.EnsureShadowMap(frame.shadows.mapSize);
            shadows = r.FitShadow(frame, toLight, lightViewProj, texelWorld);
        }
    }
    if (shadows) r.ShadowPass(frame, lightViewProj, report);

    // Bars around the letterboxed screen, then the camera's own area.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const glm::ivec2 fb = screen.framebufferSize;
    const glm::ivec4 screenRect(std::lround(screen.viewport.x), std::lround(screen.viewport.y),
                                std::lround(screen.viewport.width), std::lround(screen.viewport.height));
    // The shadow pass leaves its own viewport behind. Scissor and write masks are reset because
    // they limit glClear as well.
    glViewport(0, 0, fb.x, fb.y);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    // Needed just when the screen area leaves part of the framebuffer uncovered: a framebuffer
    // 1000 wide around a screen 800 wide has bars. With ClearMode::Nothing the existing colours
    // are kept.
    if (camera.clear != ClearMode::Nothing &&
        (screenRect.x > 0 || screenRect.y > 0 || screenRect.z < fb.x || screenRect.w < fb.y)) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    const Rect cameraRect = camera.viewport.Empty() ? Rect{0, 0, static_cast<float>(screen.virtualSize.x),
                                                           static_cast<float>(screen.virtualSize.y)}
                                                    : camera.viewport;
    const Rect cam = screen.VirtualToFramebuffer(cameraRect);
    // At least one pixel each way, so a tiny camera area still has a viewport, and the line shader
    // is not given a size of zero.
    const glm::ivec4 vp(std::lround(cam.x), std::lround(cam.y), std::max(1L, std::lround(cam.width)),
                        std::max(1L, std::lround(cam.height)));
    glViewport(vp.x, vp.y, vp.z, vp.w);
    // glClear ignores the viewport, so the scissor is what keeps the clears below inside the
    // camera's area.
    glEnable(GL_SCISSOR_TEST);
    glScissor(vp.x, vp.y, vp.z, vp.w);
    if (camera.clear == ClearMode::ColorAndDepth) {
        glClearColor(camera.clearColor.r, camera.clearColor.g, camera.clearColor.b, camera.clearColor.a);
        glClearDepthf(1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (camera.skyTopColor.a > 0.0f && Finite(camera.skyTopColor)) r.DrawSky(camera, vp, report);
    } else if (camera.clear == ClearMode::DepthOnly) {
        glClearDepthf(1.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
    }

    const glm::mat4 viewProj = camera.projection * camera.view;
    // The last column of the inverted view matrix is the camera's position in the world.
    const glm::vec3 cameraPosition = glm::vec3(glm::inverse(camera.view)[3]);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_BLEND);
    glFrontFace(GL_CW);  // outward triangles appear clockwise through a left-handed camera
    glCullFace(GL_BACK);

    const glm::vec3 lightColor = glm::vec3(frame.light.color) * frame.light.intensity;
    // Uniforms belong to a program, so each variant gets the frame's values. `lit` comes last and
    // stays in use, which the tracking below relies on.
    for (GlProgram* p : {&r.surfaceLit[0], &r.surfaceLit[1], &r.surfaceLit[2], &r.lit}) {
        p->Use();
        SetMatrix(p->Uniform("uViewProj"), viewProj);
        glUniform3f(p->Uniform("uToLight"), toLight.x, toLight.y, toLight.z);
        glUniform3f(p->Uniform("uLightColor"), lightColor.x, lightColor.y, lightColor.z);
        glUniform3f(p->Uniform("uAmbient"), frame.light.ambient.r, frame.light.ambient.g, frame.light.ambient.b);
        glUniform3f(p->Uniform("uCameraPosition"), cameraPosition.x, cameraPosition.y, cameraPosition.z);
        glUniform1i(p->Uniform("uShadows"), shadows ? 1 : 0);
        glUniform1i(p->Uniform("uShadowMap"), 1);
        SetMatrix(p->Uniform("uLightViewProj"), lightViewProj);
        glUniform1f(p->Uniform("uShadowTexel"), 1.0f / static_cast<float>(r.shadowSize));
        // One and a half texels in world units: a texel of 0.011 gives about 0.017. It scales with
        // the map so that coarser maps get a larger offset.
        glUniform1f(p->Uniform("uNormalOffset"), texelWorld * 1.5f);
        glUniform1f(p->Uniform("uShadowStrength"), std::clamp(frame.shadows.strength, 0.0f, 1.0f));
        glUniform1i(p->Uniform("uTwoSided"), 0);
    }
    GlProgram& lit = r.lit;  // in use
    const GlProgram* inUse = &lit;
    // The shadow map stays on unit 1 for the whole frame, while unit 0 is made active again for
    // the UI textures.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, r.shadowTexture);
    glActiveTexture(GL_TEXTURE0);

    // Switches program only when the surface changes, and before setting uniforms, since glUniform
    // acts on the program in use. Code that calls Use elsewhere must update `inUse` before the
    // next drawMesh, or the uniforms go to the wrong program.
    auto drawMesh = [&](const MeshDraw& d) {
        const GpuMesh* m = r.meshes.Find(d.mesh);
        GlProgram& p = r.LitFor(d.surface);
        if (&p != inUse) {
            p.Use();
            inUse = &p;
        }
        SetMatrix(p.Uniform("uModel"), d.model);
        // Normals need the inverse transpose to stay perpendicular under uneven scale: with x
        // scaled by 2, a normal along (1, 1, 0) turns to (0.5, 1, 0). The determinant check
        // earlier ensures the inverse exists.
        const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(d.model));
        glUniformMatrix3fv(p.Uniform("uNormalMatrix"), 1, GL_FALSE, glm::value_ptr(normalMatrix));
        glUniform4f(p.Uniform("uColor"), d.color.r, d.color.g, d.color.b, d.color.a);
        glUniform1i(p.Uniform("uUnlit"), d.unlit ? 1 : 0);
        glBindVertexArray(m->vao);
        glDrawElements(GL_TRIANGLES, m->indexCount, GL_UNSIGNED_INT, nullptr);
        report.drawCalls += 1;
        report.triangles += m->indexCount / 3;
    };

    glEnable(GL_CULL_FACE);
    // Static meshes have no colour array, so attribute 2 reads this constant, and white leaves
    // their own colour unchanged.
    glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
    for (size_t i : r.opaqueDraws) drawMesh(frame.meshes[i]);

    // Cloth and ropes are seen from both sides.
    glDisable(GL_CULL_FACE);
    // The last opaque mesh may have used a surface program, while dynamic meshes draw with the
    // plain one.
    lit.Use();
    inUse = &lit;
    glUniform1i(lit.Uniform("uTwoSided"), 1);
    glBindVertexArray(r.dynamicVao);
    for (const DynamicRange& range : r.dynamicRanges) {
        const DynamicMesh& d = frame.dynamicMeshes[range.item];
        SetMatrix(lit.Uniform("uModel"), d.model);
        const glm::mat3 normalMatrix = glm::inverseTranspose(glm::mat3(d.model));
        glUniformMatrix3fv(lit.Uniform("uNormalMatrix"), 1, GL_FALSE, glm::value_ptr(normalMatrix));
        glUniform4f(lit.Uniform("uColor"), d.color.r, d.color.g, d.color.b, d.color.a);
        glUniform1i(lit.Uniform("uUnlit"), d.unlit ? 1 : 0);
        glDrawElements(GL_TRIANGLES, range.indexCount, GL_UNSIGNED_INT,
                       ByteOffset(range.firstIndex * sizeof(std::uint32_t)));
        report.drawCalls += 1;
        report.triangles += range.indexCount / 3;
    }

    glEnable(GL_BLEND);
    // Alpha has its own factors so that an opaque target stays opaque: alpha 0.5 over 1 gives 0.5
    // + 0.5 = 1, where the colour factors would give 0.75 and leave see-through pixels in a saved
    // image.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    r.DrawLines(frame, viewProj, glm::vec2(vp.z, vp.w), screen.scale, report);

    // Translucent meshes far to near, without writing depth.
    if (!r.transparentDraws.empty()) {
        // Depth of the mesh's origin in view space. The camera is left-handed, so larger z is
        // farther away and the descending sort draws a mesh at 9 before one at 4.
        auto viewDepth = [&](size_t i) { return (camera.view * frame.meshes[i].model[3]).z; };
        std::sort(r.transparentDraws.begin(), r.transparentDraws.end(),
                  [&](size_t a, size_t b) { return viewDepth(a) > viewDepth(b); });
        // DrawLines may have left its own program in use, so both the program and `inUse` are set
        // again.
        lit.Use();
        inUse = &lit;
        glDepthMask(GL_FALSE);
        glEnable(GL_CULL_FACE);
        glUniform1i(lit.Uniform("uTwoSided"), 0);
        // Set again because drawing the dynamic meshes took attribute 2 from an array, after which
        // GL does not guarantee the constant's value.
        glVertexAttrib4f(2, 1.0f, 1.0f, 1.0f, 1.0f);
        for (size_t i : r.transparentDraws) drawMesh(frame.meshes[i]);
    }

    // Canvas items are seen from both sides and share one plane, so they test depth but do not
    // write it; list order then decides which lies on top.
    glDisable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    for (size_t i = 0; i < frame.worldCanvases.size(); ++i) {
        const WorldCanvas& canvas = frame.worldCanvases[i];
        if (!Finite(canvas.canvasToWorld)) {
            report.errors.push_back("world canvas " + std::to_string(i) + ": transform is not finite");
            continue;
        }
        // Built and drawn one canvas at a time, since the next BuildUi discards these vertices.
        r.BuildUi(canvas.items, "world canvas " + std::to_string(i), defaultFont_, nullptr, report);
        r.DrawUi(viewProj * canvas.canvasToWorld, vp, report);
    }

    // Screen-space UI over everything, in virtual-screen pixels.
    glDisable(GL_DEPTH_TEST);
    // Moves from the camera's area to the whole letterboxed screen, so a camera with a small
    // viewport does not shrink the UI.
    glViewport(screenRect.x, screenRect.y, screenRect.z, screenRect.w);
    r.BuildUi(frame.ui, "ui", defaultFont_, &screen, report);
    const glm::mat4 uiTransform = glm::ortho(0.0f, static_cast<float>(screen.virtualSize.x), 0.0f,
                                             static_cast<float>(screen.virtualSize.y), -1.0f, 1.0f);
    r.DrawUi(uiTransform, screenRect, report);

    // Leaves depth writes on and blending, scissor, vertex array and program off, so that later GL
    // code does not inherit the UI's state.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glUseProgram(0);
    return report;
}

}  // namespace engine::render
