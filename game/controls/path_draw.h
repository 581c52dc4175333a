#pragma once
// Drawn paths: PathDraw records the points where the pointer's ray meets the
// scenery while the button is held, shows them as a line and hands the path
// over when the button goes up; PathMover turns a handed-over path into the
// path of the path-movement component on its object.

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/graphics/mesh_renderer.h"
#include "engine/path/path_movement.h"

namespace VESK_CONTROLS {

class PathDraw : public engine::Behaviour {
public:
    using PathCallback = std::function<void(const std::vector<engine::Vec3>&)>;

    static inline engine::Ref<PathDraw> Instance;

    engine::Ref<engine::LineRenderer> lineRenderer;
    std::vector<engine::Vec3> points;
    // Listeners of finished strokes; the first one does nothing, so the list is never empty.
    std::vector<PathCallback> onNewPathCreated{[](const std::vector<engine::Vec3>&) {}};

    void Awake() override;
    void Update() override;

    void AddOnNewPathCreated(PathCallback callback) { onNewPathCreated.push_back(std::move(callback)); }

    // Consecutive points of a path are more than this far apart.
    static constexpr float kMinPointSpacing = 1;

private:
    void AddPoint(engine::Vec3 point);
    bool stroke_ = false;  // the button went down over the scenery during play
};

// A hand that shows the stroke to draw: in play, until the first path has been
// handed over, it moves its `hand` from `from` to `to` (world points) again
// and again, `loopSeconds` a stroke.
class StrokeHint : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> hand;
    engine::Vec3 from{0, 0, 0};
    engine::Vec3 to{0, 0, 0};
    float loopSeconds = 1.4f;

    void Start() override;
    void Update() override;

    // Where the hand is `t` seconds into a loop: it waits a fifth of the loop
    // at the start, then eases to the end.
    engine::Vec3 HandAt(float t) const;

private:
    float clock_ = 0;
    bool done_ = false;
};

class PathMover : public engine::Behaviour {
public:
    static inline engine::Ref<PathMover> Instance;

    engine::Ref<engine::PathMovement> pathMovement;

    void Awake() override;
    void SetPoints(const std::vector<engine::Vec3>& points);
};

}  // namespace VESK_CONTROLS
