#pragma once
#include <cstdint>

namespace engine {

// Frame and physics-step time. Inside FixedUpdate and the physics step,
// `delta()` is the step length, as behaviours expect.
struct Time {
    double time = 0;               // game time at the start of this frame
    float deltaTime = 0;           // length of this frame
    float fixedDeltaTime = 0.02f;  // length of one physics step
    double fixedTime = 0;          // game time of the current physics step
    int64_t frameCount = 0;        // frames begun so far
    int64_t fixedStepCount = 0;    // physics steps taken so far
    bool inFixedStep = false;

    float delta() const { return inFixedStep ? fixedDeltaTime : deltaTime; }
};

}  // namespace engine
