#pragma once
// Frames a rope-puller level for the screen it runs on: the cameras of the
// stage (start, main and end, and the main camera's view points) look down at
// the field from `pitch` degrees and stand as close as they can while every
// target (pullers, the crate, the goal, rocks ...) and every extra point stays
// on screen, clear of the bands that the interface takes at the top and at the
// bottom. A tall phone (19.5:9) gets the same field as a 9:16 one, from
// further away. A level that names no targets keeps the cameras as they are.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"

class LevelFraming : public engine::Behaviour {
public:
    std::vector<engine::Ref<engine::GameObject>> targets;
    std::vector<engine::Vec3> extraPoints;
    float targetRadius = 1.2f;  // each target is a box this far around its position ...
    float targetHeight = 2.2f;  // ... from its feet to this height
    float pitch = 50;           // degrees down from the horizon
    float yaw = 0;              // degrees about the vertical; 0 looks along +z
    float margin = 0.04f;       // share of the half-screen kept free at every side
    float topBand = 0.24f;      // share of the screen height that the top interface takes
    float bottomBand = 0.16f;   // ... and the bottom buttons
    engine::Ref<engine::GameObject> startCam, mainCam, endCam, wideView, closeView;

    void Awake() override;
    // Places the cameras for the engine's screen size.
    void Frame();
    // Where a camera of vertical field `fov` degrees stands, for `aspect` (width / height).
    engine::Vec3 FramedPosition(const std::vector<engine::Vec3>& points, float fov, float aspect) const;
    engine::Quat Rotation() const;
    // The corner points of every target and the extra points.
    std::vector<engine::Vec3> Points() const;
};
