#include "particles/components/renderers.h"

#include <algorithm>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/graphics/mesh_renderer.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

namespace engine {

namespace {

// Copies positions, normals, triangles and vertex colours into the mesh (keeping its
// capacity); the colours, when there are any, shade the renderer's material colour.
void WriteMesh(const particles::MeshBuffers& from, render::DynamicMesh& mesh) {
    mesh.positions.assign(from.positions.begin(), from.positions.end());
    mesh.normals.assign(from.normals.begin(), from.normals.end());
    mesh.indices.assign(from.indices.begin(), from.indices.end());
    if (from.colors.size() == from.positions.size())
        mesh.colors.assign(from.colors.begin(), from.colors.end());
    else
        mesh.colors.clear();
}

// Leaves nothing to draw, so an actor that is unloaded does not keep showing its last shape.
void ClearMesh(render::DynamicMesh& mesh) {
    mesh.positions.clear();
    mesh.normals.clear();
    mesh.indices.clear();
    mesh.colors.clear();
}

// Applies the rope's look to a mesh built over `path` with `perFrame` vertices per path frame
// (`around`: a vertex's share of the way round its ring, from its u coordinate):
// strand shading and normals, then the reveal and snap-back, which drop the triangles of the
// frames that are not shown. `tornTime` is set on the first build that finds the rope in pieces.
void ApplyRopeLook(const particles::PathSmoother& path, const RopeLook& look, double bornTime, double& tornTime,
                   float uScale, particles::MeshBuffers& mesh) {
    const auto& chunks = path.Chunks();
    size_t frames = 0;
    for (const auto& c : chunks) frames += c.size();
    if (frames == 0 || mesh.positions.empty()) return;
    const size_t perFrame = mesh.positions.size() / frames;
    if (perFrame == 0 || perFrame * frames != mesh.positions.size()) return;

    // Strands: a pattern that winds once round the rope per strandPitch of its length.
    constexpr float kStrands = 3;
    constexpr float kTwoPi = 6.2831853f;
    const float shade = std::clamp(look.strandShade, 0.0f, 1.0f);
    const float pitch = std::max(look.strandPitch, 0.01f);
    const float uDiv = std::abs(uScale) > 1e-6f ? uScale : 1.0f;
    mesh.colors.resize(mesh.positions.size());
    size_t k = 0;
    for (const auto& chunk : chunks)
        for (const particles::RopeFrame& f : chunk) {
            for (size_t v = 0; v < perFrame; ++v) {
                const size_t i = k * perFrame + v;
                const float around = mesh.uvs[i].x / uDiv;
                const float phase = kTwoPi * (kStrands * around + kStrands * f.distance / pitch);
                const float ridge = 0.5f + 0.5f * std::cos(phase);  // 1 on a strand's crown, 0 in a groove
                const float value = 1.0f - shade * (1.0f - ridge) * (1.0f - ridge);
                mesh.colors[i] = glm::vec4(value, value, value, 1.0f);
                const glm::vec3 tilted = mesh.normals[i] + f.tangent * (0.5f * shade * std::sin(phase));
                const float len = glm::length(tilted);
                if (len > 1e-6f) mesh.normals[i] = tilted / len;
            }
            ++k;
        }

    const double now = Engine::Now();
    if (look.snapBackSeconds > 0 && chunks.size() > 1 && tornTime < 0) tornTime = now;
    const float reveal = look.revealSeconds > 0
                             ? std::clamp(static_cast<float>((now - bornTime) / look.revealSeconds), 0.0f, 1.0f)
                             : 1.0f;
    const float snap = tornTime >= 0 && look.snapBackSeconds > 0
                           ? std::clamp(static_cast<float>((now - tornTime) / look.snapBackSeconds), 0.0f, 1.0f)
                           : 0.0f;
    if (reveal >= 1 && snap <= 0) return;

    // Which stretch of each piece shows: the reveal counts from the start of the whole rope;
    // a torn piece keeps its end that is held (the first piece its start, the last its end, a
    // middle piece shrinks to its middle).
    // Kept from build to build (the game runs one thread), so a frame allocates nothing.
    static std::vector<char> shown;
    shown.assign(frames, 1);
    float total = 0;
    for (const auto& c : chunks) total += c.empty() ? 0 : c.back().distance;
    const float revealed = reveal * total;
    float offset = 0;
    k = 0;
    for (size_t c = 0; c < chunks.size(); ++c) {
        const float len = chunks[c].empty() ? 0 : chunks[c].back().distance;
        float from = 0, to = len;
        if (snap > 0) {
            if (c == 0)
                to = len * (1 - snap);
            else if (c + 1 == chunks.size())
                from = len * snap;
            else
                from = len * snap * 0.5f, to = len * (1 - snap * 0.5f);
        }
        for (size_t f = 0; f < chunks[c].size(); ++f, ++k) {
            const float d = chunks[c][f].distance;
            shown[k] = snap < 1 && d >= from - 1e-5f && d <= to + 1e-5f && offset + d <= revealed + 1e-5f;
        }
        offset += len;
    }
    // The triangles of shown frames, kept in place and in order.
    size_t kept = 0;
    for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
        if (shown[a / perFrame] && shown[b / perFrame] && shown[c / perFrame]) {
            mesh.indices[kept++] = a;
            mesh.indices[kept++] = b;
            mesh.indices[kept++] = c;
        }
    }
    mesh.indices.resize(kept);
}

// Finds or adds the smoother, so the line and the tube share one, and Build still works if it was
// removed after Awake.
RopePathSmoother& SmootherOf(GameObject& o) {
    if (RopePathSmoother* s = o.GetComponent<RopePathSmoother>()) return *s;
    return o.AddComponent<RopePathSmoother>();
}

// The rope object's mesh, built when it is read: by its enabled tube, else by its enabled line;
// with neither it keeps what it last showed.
void BuildRopeMesh(GameObject& o, render::DynamicMesh& mesh) {
    // A disabled tube fails this test and falls through to the line.
    if (RopeExtrudedRenderer* tube = o.GetComponent<RopeExtrudedRenderer>(); tube && tube->isActiveAndEnabled())
        tube->Build(mesh);
    else if (RopeLineRenderer* line = o.GetComponent<RopeLineRenderer>(); line && line->isActiveAndEnabled())
        line->Build(mesh);
}

void UseAsRopeMesh(GameObject& o) {
    DynamicMeshRenderer& material = ActorMaterial(o);
    material.useWorldSpace = true;
    // The callback holds the object, not a component, and looks the renderers up on each run. Line
    // and tube install the same callback, so the order in which they wake does not matter.
    material.SetMeshSource([&o](render::DynamicMesh& mesh) { BuildRopeMesh(o, mesh); });
}

}  // namespace

// An existing renderer is returned with its settings untouched, which is why callers that write
// world positions set useWorldSpace themselves.
DynamicMeshRenderer& ActorMaterial(GameObject& actorObject) {
    if (DynamicMeshRenderer* r = actorObject.GetComponent<DynamicMeshRenderer>()) return *r;
    DynamicMeshRenderer& r = actorObject.AddComponent<DynamicMeshRenderer>();
    r.useWorldSpace = true;
    return r;
}

void RopePathSmoother::Refresh() {
    const int64_t frame = Engine::HasCurrent() ? Engine::Current().time().frameCount : -1;
    // Without an engine the frame is -1, equal to the initial refreshedFrame_; the first test
    // stops that from counting as already refreshed, so every call rebuilds.
    if (frame >= 0 && frame == refreshedFrame_) return;
    refreshedFrame_ = frame;
    // Clamps the copies handed to the path, not the public fields: a smoothing of 9 is used as 4
    // and still reads 9.
    path_.decimation = std::clamp(decimation, 0.0f, 1.0f);
    path_.smoothing = std::clamp(smoothing, 0, 4);
    path_.twist = twist;
    RopeActor* rope = GetComponent<RopeActor>();
    if (rope && rope->isLoaded()) {
        rope->solver()->SyncSpace();
        path_.Update(rope->rope());
    } else {
        // An absent or unloaded rope gives an empty path instead of the previous one.
        path_.UpdateFromPoints({}, {});
    }
}

void RopeLineRenderer::Awake() {
    bornTime_ = Engine::Now();
    SmootherOf(gameObject());
    UseAsRopeMesh(gameObject());
}

void RopeLineRenderer::Build(render::DynamicMesh& mesh) {
    RopePathSmoother& smoother = SmootherOf(gameObject());
    smoother.Refresh();
    Camera* camera = Camera::main();
    // Without a camera the ribbon faces the default viewer, far down the -z axis.
    const Vec3 view = camera ? camera->transform().position() : Vec3(0, 0, -1000);
    particles::BuildRopeLine(smoother.path(), view, thicknessScale, uvScale, Vec4(1), scratch_);
    ApplyRopeLook(smoother.path(), look, bornTime_, tornTime_, uvScale.x, scratch_);
    WriteMesh(scratch_, mesh);
}

void RopeExtrudedRenderer::Awake() {
    bornTime_ = Engine::Now();
    SmootherOf(gameObject());
    UseAsRopeMesh(gameObject());
}

void RopeExtrudedRenderer::Build(render::DynamicMesh& mesh) {
    RopePathSmoother& smoother = SmootherOf(gameObject());
    smoother.Refresh();
    particles::BuildRopeExtruded(smoother.path(), section, thicknessScale, uvScale, Vec4(1), scratch_);
    ApplyRopeLook(smoother.path(), look, bornTime_, tornTime_, uvScale.x, scratch_);
    WriteMesh(scratch_, mesh);
}

void ActorMeshRenderer::Awake() {
    DynamicMeshRenderer& material = ActorMaterial(gameObject());
    material.useWorldSpace = true;
    GameObject& o = gameObject();
    material.SetMeshSource([&o](render::DynamicMesh& mesh) {
        if (ActorMeshRenderer* r = o.GetComponent<ActorMeshRenderer>(); r && r->isActiveAndEnabled()) r->Build(mesh);
    });
}

void ActorMeshRenderer::Build(render::DynamicMesh& mesh) {
    ParticleActor* actor = GetComponent<ParticleActor>();
    const std::vector<int>* triangles = actor ? actor->meshTriangles() : nullptr;
    // Also covers actors that have no triangle list.
    if (!actor || !actor->isLoaded() || !triangles) return ClearMesh(mesh);
    actor->solver()->SyncSpace();
    particles::BuildActorMesh(*actor->core(), *triangles, scratch_);
    WriteMesh(scratch_, mesh);
}

}  // namespace engine
