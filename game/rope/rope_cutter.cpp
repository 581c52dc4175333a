#include "game/rope/rope_cutter.h"

#include <cmath>
#include <limits>

#include "engine/camera/camera.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/graphics/mesh_renderer.h"
#include "game/frame/sound_manager.h"
#include "game/rope/tap_ropes.h"
#include "particles/components/solver_components.h"

using engine::Vec2;

namespace {
// The engine's approximate comparison with zero.
bool NearZero(float v) { return std::abs(v) < 8 * std::numeric_limits<float>::denorm_min(); }
}  // namespace

void RopeCutter::Awake() {
    FindCamera();
    rope = engine::Ref<engine::RopeActor>(GetComponent<engine::RopeActor>());
}

void RopeCutter::FindCamera() {
    if (engine::GameObject* camera = scene().FindWithTag("MainCamera"))
        cam = engine::Ref<engine::Camera>(camera->GetComponent<engine::Camera>());
}

void RopeCutter::LateUpdate() {
    // A rope that hangs from the level's start gets its cutter while the main camera is still
    // switched off (the start camera shows the level): it finds the camera once play shows it.
    if (!cam) FindCamera();
    ProcessInput();
}

void RopeCutter::OnDestroy() { DeleteMouseLine(); }

void RopeCutter::ProcessInput() {
    const engine::Input& input = engine::Engine::Current().input();
    if (input.GetMouseButtonDown(0)) {
        const Vec2 p = input.mousePosition();
        cutStartPosition = {p.x, p.y, 0};
        pressSeen = true;
    }
    // Only a swipe whose press this cutter saw: a release alone (the press came before the cutter,
    // or before the main camera was on) would be measured from a stale start point.
    if (input.GetMouseButtonUp(0) && pressSeen) {
        pressSeen = false;
        ScreenSpaceCut({cutStartPosition.x, cutStartPosition.y}, input.mousePosition());
    }
}

void RopeCutter::ScreenSpaceCut(Vec2 lineStart, Vec2 lineEnd) {
    engine::RopeActor* r = rope.Get();
    engine::Camera* camera = cam.Get();
    if (!r || !camera || !r->isLoaded()) return;
    engine::ParticleSolver& solver = *r->solver();
    bool torn = false;
    int crossings = 0;
    // The count is read anew at every step: elements that a tear adds are visited too.
    for (size_t i = 0; i < r->elements().size(); ++i) {
        const particles::RopeElement e = r->elements()[i];
        const engine::Vec3 p1 = camera->WorldToScreenPoint(solver.GetPosition(e.particle1));
        const engine::Vec3 p2 = camera->WorldToScreenPoint(solver.GetPosition(e.particle2));
        float rr = 0, ss = 0;
        if (SegmentSegmentIntersection({p1.x, p1.y}, {p2.x, p2.y}, lineStart, lineEnd, rr, ss)) {
            r->Tear(static_cast<int>(i));
            torn = true;
            ++crossings;
        }
    }
    if (!torn) return;
    if (auto* sound = VESK_COMMON::SoundManager::Instance.Get()) sound->PlaySfx(sound->whoosh);
    r->RebuildConstraintsFromElements();
    engine::Engine::Current().trace().Emit(
        "wallRope", {{"action", "cut by swipe"}, {"rope", gameObject().name()}, {"crossings", crossings}});
    if (Rope* owner = GetComponent<Rope>()) owner->Cut();
    scene().Destroy(gameObject(), 5);
}

// Solves A + r(B - A) = C + s(D - C). For A (0,0), B (4,0), C (1,-1), D (1,1), nr is 2 and den is
// 8, so r is 0.25; s is 4/8 = 0.5, and the lines cross at (1,0).
bool RopeCutter::SegmentSegmentIntersection(Vec2 A, Vec2 B, Vec2 C, Vec2 D, float& r, float& s) {
    const float nr = (A.y - C.y) * (D.x - C.x) - (A.x - C.x) * (D.y - C.y);
    // nr is zero when A lies on the line through C and D. It is also zero when C equals D, so a
    // click without a drag cuts nothing.
    if (NearZero(nr)) {
        r = s = -1;
        return false;
    }
    const float den = (B.x - A.x) * (D.y - C.y) - (B.y - A.y) * (D.x - C.x);
    // NearZero accepts hardly more than zero itself, so almost parallel segments still go through
    // the division and are judged by the range test.
    if (NearZero(den)) {
        r = s = -1;
        return false;
    }
    r = nr / den;
    s = ((B.x - A.x) * (A.y - C.y) - (B.y - A.y) * (A.x - C.x)) / den;
    return r >= 0 && r <= 1 && s >= 0 && s <= 1;
}

void RopeCutter::AddMouseLine() {}

void RopeCutter::DeleteMouseLine() {
    if (engine::LineRenderer* line = lineRenderer.Get()) scene().Destroy(line->gameObject());
}
