#pragma once
// Cuts a wall rope with a swipe: the straight screen segment from where the
// pointer went down to where it came up is tested against every element of
// the rope as the main camera shows it; the rope tears at each crossing, its
// Rope learns of the cut, and the rope's object goes five seconds later.

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "particles/components/actors.h"

namespace engine {
class Camera;
class LineRenderer;
}  // namespace engine

class RopeCutter : public engine::Behaviour {
public:
    engine::Ref<engine::Camera> cam;
    engine::Ref<engine::RopeActor> rope;
    engine::Ref<engine::LineRenderer> lineRenderer;
    engine::Vec3 cutStartPosition{0, 0, 0};
    bool pressSeen = false;  // the press of the swipe now under way came while this cutter was there

    void Awake() override;
    void LateUpdate() override;
    void FindCamera();
    void OnDestroy() override;

    void ScreenSpaceCut(engine::Vec2 lineStart, engine::Vec2 lineEnd);
    void ProcessInput();
    void AddMouseLine();
    void DeleteMouseLine();

    // Segments AB and CD: true when they cross (ends included); r along AB and s along CD,
    // both -1 when a segment starts on the other's line or the two are parallel.
    static bool SegmentSegmentIntersection(engine::Vec2 A, engine::Vec2 B, engine::Vec2 C, engine::Vec2 D, float& r,
                                           float& s);
};
