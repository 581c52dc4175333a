/*
 * Checks the fields of the drawing components and works out what they hand to the renderer: world
 * bounds for primitives, world points for lines and a finished copy for dynamic meshes. Bounds
 * start from a table measured once per primitive and are then carried through the object's matrix.
 * Dynamic meshes are built lazily, when something reads them.
 */
#include "engine/graphics/mesh_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/render/mesh_data.h"

namespace engine {

namespace {

// Where a component sits, for messages: `"Object" (Type)`.
std::string Where(const Component& c, const char* type) { return "\"" + c.gameObject().name() + "\" (" + type + ")"; }

// Negative channels mean nothing to the renderer; they are reported and clamped to 0.
Color CheckColor(const Component& c, const char* type, const char* field, Color color) {
    // There is no upper limit: a channel of 2 passes unchanged.
    if (color.r >= 0 && color.g >= 0 && color.b >= 0 && color.a >= 0) return color;
    Log::Error(Where(c, type) + " field \"" + std::string(field) +
               "\": colour channels must not be negative; clamped to 0");
    return {std::max(color.r, 0.0f), std::max(color.g, 0.0f), std::max(color.b, 0.0f), std::max(color.a, 0.0f)};
}

}  // namespace

// The faces count as inside, so a flat box still contains points lying exactly in its plane.
bool AxisBounds::Contains(Vec3 p) const {
    const Vec3 lo = min(), hi = max();
    return p.x >= lo.x && p.y >= lo.y && p.z >= lo.z && p.x <= hi.x && p.y <= hi.y && p.z <= hi.z;
}

AxisBounds PrimitiveLocalBounds(PrimitiveMesh mesh) {
    // Measured once from the renderer's own primitive meshes, so the two never disagree.
    static const std::array<AxisBounds, render::kPrimitiveCount> table = [] {
        std::array<AxisBounds, render::kPrimitiveCount> t{};
        for (int i = 0; i < render::kPrimitiveCount; ++i) {
            const render::MeshBounds b =
                render::ComputeBounds(render::MakePrimitive(static_cast<render::Primitive>(i)).positions);
            // The table is filled by render::Primitive and read by PrimitiveMesh, so both enums
            // must list the shapes in the same order.
            t[static_cast<size_t>(i)] = {(b.min + b.max) * 0.5f, b.max - b.min};
        }
        return t;
    }();
    return table[static_cast<size_t>(mesh)];
}

AxisBounds TransformBounds(const AxisBounds& local, const Mat4& m) {
    // The box's half extents through the absolute linear part bound every rotated corner.
    const glm::mat3 linear(m);
    glm::mat3 absolute;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) absolute[c][r] = std::abs(linear[c][r]);
    // The centre takes the translation, the size only the linear part. A unit cube turned 45
    // degrees about y gets a size of about 1.414 in x and z and stays 1 in y.
    return {Vec3(m * Vec4(local.center, 1)), absolute * local.size};
}

void MeshRenderer::Awake() { color = CheckColor(*this, "MeshRenderer", "color", color); }

AxisBounds MeshRenderer::bounds() const {
    return TransformBounds(PrimitiveLocalBounds(mesh), transform().localToWorld());
}

void LineRenderer::Awake() {
    color = CheckColor(*this, "LineRenderer", "color", color);
    // Written as a negated test so that NaN is replaced too.
    if (!(width > 0)) {
        Log::Error(Where(*this, "LineRenderer") + " field \"width\": " + std::to_string(width) +
                   " pixels must be positive; using 4");
        width = 4;
    }
}

// Growing adds points at the origin, shrinking drops the last ones, and a negative count empties
// the line.
void LineRenderer::SetPositionCount(int count) { positions.resize(static_cast<size_t>(std::max(count, 0)), Vec3(0)); }

void LineRenderer::SetPosition(int index, Vec3 position) {
    if (index < 0 || index >= positionCount()) {
        Log::Error(Where(*this, "LineRenderer") + ": SetPosition index " + std::to_string(index) + " is outside 0.." +
                   std::to_string(positionCount() - 1));
        return;
    }
    positions[static_cast<size_t>(index)] = position;
}

// Unlike SetPosition, a bad index is not reported and reads as the origin.
Vec3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return Vec3(0);
    return positions[static_cast<size_t>(index)];
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
    if (useWorldSpace) return positions;
    const Mat4 m = transform().localToWorld();
    std::vector<Vec3> out;
    out.reserve(positions.size());
    for (Vec3 p : positions) out.push_back(Vec3(m * Vec4(p, 1)));
    return out;
}

void DynamicMeshRenderer::Refresh() const {
    // building_ stops the recursion when the source itself reads mesh() while filling it.
    if (!source_ || building_) return;
    // Once a frame; outside a running engine (no frame count) every read rebuilds.
    const int64_t frame = Engine::HasCurrent() ? Engine::Current().time().frameCount : -1;
    if (frame >= 0 && frame == builtFrame_) return;
    builtFrame_ = frame;
    building_ = true;
    // The source receives the previous contents, as nothing is cleared here, so it must reset
    // whatever it does not overwrite.
    source_(mesh_);
    building_ = false;
}

render::DynamicMesh DynamicMeshRenderer::Drawn() const {
    // Works on a copy, so the matrix and material set below never reach the stored mesh.
    render::DynamicMesh d = mesh();
    d.model = useWorldSpace ? Mat4(1) : transform().localToWorld();
    d.color = {color.r, color.g, color.b, color.a};
    d.unlit = unlit;
    d.castsShadow = castShadows;
    return d;
}

}  // namespace engine
