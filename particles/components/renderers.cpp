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

// Copies positions, normals and triangles into the renderer's mesh (keeping its capacity);
// colours stay empty so the renderer's colour is the material colour.
void WriteMesh(const particles::MeshData& from, DynamicMeshRenderer& to) {
    render::DynamicMesh& mesh = to.mesh();
    mesh.positions.assign(from.positions.begin(), from.positions.end());
    mesh.normals.assign(from.normals.begin(), from.normals.end());
    mesh.indices.assign(from.indices.begin(), from.indices.end());
    mesh.colors.clear();
    to.useWorldSpace = true;
}

void ClearMesh(DynamicMeshRenderer& to) {
    render::DynamicMesh& mesh = to.mesh();
    mesh.positions.clear();
    mesh.normals.clear();
    mesh.indices.clear();
    mesh.colors.clear();
}

RopePathSmoother& SmootherOf(GameObject& o) {
    if (RopePathSmoother* s = o.GetComponent<RopePathSmoother>()) return *s;
    return o.AddComponent<RopePathSmoother>();
}

}  // namespace

DynamicMeshRenderer& ActorMaterial(GameObject& actorObject) {
    if (DynamicMeshRenderer* r = actorObject.GetComponent<DynamicMeshRenderer>()) return *r;
    DynamicMeshRenderer& r = actorObject.AddComponent<DynamicMeshRenderer>();
    r.useWorldSpace = true;
    return r;
}

void RopePathSmoother::Refresh() {
    const int64_t frame = Engine::HasCurrent() ? Engine::Current().time().frameCount : -1;
    if (frame >= 0 && frame == refreshedFrame_) return;
    refreshedFrame_ = frame;
    path_.decimation = std::clamp(decimation, 0.0f, 1.0f);
    path_.smoothing = std::clamp(smoothing, 0, 4);
    path_.twist = twist;
    RopeActor* rope = GetComponent<RopeActor>();
    if (rope && rope->isLoaded()) {
        rope->solver()->SyncSpace();
        path_.Update(rope->rope());
    } else {
        path_.UpdateFromPoints({}, {});
    }
}

void RopeLineRenderer::Awake() {
    SmootherOf(gameObject());
    ActorMaterial(gameObject());
}

void RopeLineRenderer::LateUpdate() {
    // The tube, when the rope has one, owns the shared mesh.
    if (RopeExtrudedRenderer* tube = GetComponent<RopeExtrudedRenderer>(); tube && tube->isActiveAndEnabled()) return;
    RopePathSmoother& smoother = SmootherOf(gameObject());
    smoother.Refresh();
    Camera* camera = Camera::main();
    // Without a camera the ribbon faces the default viewer, far down the -z axis.
    const Vec3 view = camera ? camera->transform().position() : Vec3(0, 0, -1000);
    particles::BuildRopeLine(smoother.path(), view, thicknessScale, uvScale, Vec4(1), scratch_);
    WriteMesh(scratch_, ActorMaterial(gameObject()));
}

void RopeExtrudedRenderer::Awake() {
    SmootherOf(gameObject());
    ActorMaterial(gameObject());
}

void RopeExtrudedRenderer::LateUpdate() {
    RopePathSmoother& smoother = SmootherOf(gameObject());
    smoother.Refresh();
    particles::BuildRopeExtruded(smoother.path(), section, thicknessScale, uvScale, Vec4(1), scratch_);
    WriteMesh(scratch_, ActorMaterial(gameObject()));
}

void ActorMeshRenderer::Awake() { ActorMaterial(gameObject()); }

void ActorMeshRenderer::LateUpdate() {
    DynamicMeshRenderer& material = ActorMaterial(gameObject());
    ParticleActor* actor = GetComponent<ParticleActor>();
    const std::vector<int>* triangles = actor ? actor->meshTriangles() : nullptr;
    if (!actor || !actor->isLoaded() || !triangles) return ClearMesh(material);
    actor->solver()->SyncSpace();
    particles::BuildActorMesh(*actor->core(), *triangles, scratch_);
    WriteMesh(scratch_, material);
}

}  // namespace engine
