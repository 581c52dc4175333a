#pragma once
// A particle effect: a burst and/or a steady stream of coloured, camera-facing
// quads that fly from the object in a cone (around its forward) or in every
// direction, fall with a share of gravity, and fade from a start to an end
// colour over their lifetime. Random numbers come from the effect's own source,
// seeded from the run's seed, the frame, the place it starts at and its object's
// name, so a run with the same seed shows the same particles, the parts of one
// copy differ, and an effect never shifts the random numbers the level draws.

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/random.h"
#include "engine/render/render_frame.h"

namespace engine {

enum class EmitterShape { Cone, Sphere };
enum class ParticleStopAction { None, Destroy };

class ParticleEffect : public Behaviour {
public:
    float duration = 1;  // seconds of one emission cycle
    bool loop = false;   // start a new cycle (and burst) when one ends
    bool playOnAwake = true;
    float startLifetime = 1;  // seconds a particle lives
    float startSpeed = 2;     // world units per second
    float startSize = 0.2f;   // side of the quad, world units
    Color startColor{1, 1, 1, 1};
    Color endColor{1, 1, 1, 0};
    float gravityModifier = 0;  // share of the world's gravity (9.81 down)
    float emissionRate = 10;    // particles per second during a cycle
    int burstCount = 0;         // particles at the start of each cycle
    int maxParticles = 200;
    EmitterShape shape = EmitterShape::Cone;
    float coneAngle = 25;  // degrees between the forward and the cone's side
    float radius = 0;      // particles start this far from the object at most
    ParticleStopAction stopAction = ParticleStopAction::None;

    void Awake() override;
    void OnEnable() override;
    void Update() override;

    // Starts a new cycle from its beginning (with its burst).
    void Play();
    // Stops emitting; live particles run out their lifetime.
    void Stop();
    // Removes every live particle.
    void Clear();
    // From Play until emission has stopped and the last particle died.
    bool isPlaying() const { return playing_; }
    bool isEmitting() const { return emitting_; }
    int particleCount() const { return static_cast<int>(particles_.size()); }

    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age = 0;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    Color ColorAt(const Particle& p) const;

    // Adds the particles, facing a camera with the given world axes: opaque
    // colours as one unlit dynamic mesh; colours with alpha as blended quads
    // (the renderer blends only mesh draws), sorted far to near by the renderer.
    void AppendTo(render::RenderFrame& frame, Vec3 cameraRight, Vec3 cameraUp, Vec3 cameraForward,
                  render::MeshHandle quad) const;

private:
    void Emit(int count);
    Vec3 RandomDirection();

    std::vector<Particle> particles_;
    Random random_;
    bool playing_ = false;
    bool emitting_ = false;
    bool burstDue_ = false;
    float cycleTime_ = 0;
    float emissionDebt_ = 0;  // fractional particles owed by the rate
};

}  // namespace engine
