/*
 * Turns the current particles of ropes, cloth and soft bodies into meshes at the moment a mesh is
 * asked for. Awake installs a callback on the object's DynamicMeshRenderer; when it runs, it finds
 * the enabled component and calls its Build, which fills a scratch mesh and copies it over. Rope
 * renderers take their shape from one RopePathSmoother on the object, refreshed before it is read,
 * while ActorMeshRenderer reads the actor's core directly.
 */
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

// Copies positions, normals and triangles into the mesh (keeping its capacity); colours stay
// empty so the renderer's colour is the material colour.
void WriteMesh(const particles::MeshData& from, render::DynamicMesh& mesh) {
    mesh.positions.assign(from.positions.begin(), from.positions.end());
    mesh.normals.assign(from.normals.begin(), from.normals.end());
    mesh.indices.assign(from.indices.begin(), from.indices.end());
    mesh.colors.clear();
}

// Leaves nothing to draw, so an actor that is unloaded does not keep showing its last shape.
void ClearMesh(render::DynamicMesh& mesh) {
    mesh.positions.clear();
    mesh.normals.clear();
    mesh.indices.clear();
    mesh.colors.clear();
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
    WriteMesh(scratch_, mesh);
}

void RopeExtrudedRenderer::Awake() {
    SmootherOf(gameObject());
    UseAsRopeMesh(gameObject());
}

void RopeExtrudedRenderer::Build(render::DynamicMesh& mesh) {
    RopePathSmoother& smoother = SmootherOf(gameObject());
    smoother.Refresh();
    particles::BuildRopeExtruded(smoother.path(), section, thicknessScale, uvScale, Vec4(1), scratch_);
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
