/*
 * Simulates a particle effect on the CPU and turns it into draws. Awake seeds the random source
 * and corrects the fields, and Play only sets flags, so the work happens in Update, which moves
 * the live particles, removes the dead ones, emits new ones and then decides whether the effect
 * has ended. AppendTo reads the resulting list without changing it. Positions are kept in world
 * space, so moving the object shifts where particles are born but not those already in flight.
 */
#include "engine/effects/particle_effect.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include <glm/gtc/constants.hpp>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

namespace engine {

namespace {

constexpr float kGravity = 9.81f;
constexpr int kParticleCap = 10000;

render::Rgba ToRgba(Color c) { return {c.r, c.g, c.b, c.a}; }

}  // namespace

// Fields are checked once, here, so values written later by code are used as they are.
void ParticleEffect::Awake() {
    {
        Engine& engine = scene().engine();
        const Vec3 p = transform().position();
        uint64_t seed = engine.config().seed * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(engine.time().frameCount);
        // Multiplying before each addition makes the order of the coordinates count, so (1, 2, 3)
        // and (3, 2, 1) lead to different seeds. Unsigned overflow simply wraps.
        for (float c : {p.x, p.y, p.z}) seed = seed * 1099511628211ull + static_cast<uint64_t>(std::hash<float>{}(c));
        // Effects that start together at one place (the parts of one copy) still differ.
        seed = seed * 1099511628211ull + static_cast<uint64_t>(std::hash<std::string>{}(gameObject().name()));
        random_.Seed(seed);
    }
    const std::string where = "\"" + gameObject().name() + "\" (ParticleEffect) field ";
    auto positive = [&](const char* name, float& value, float fallback) {
        // Tested as "greater than 0 passes" so that NaN, which fails every comparison, also takes
        // the fallback.
        if (value > 0) return;
        Log::Error(where + "\"" + name + "\": " + std::to_string(value) + " must be positive; using " +
                   std::to_string(fallback));
        value = fallback;
    };
    auto notNegative = [&](const char* name, float& value) {
        if (value >= 0) return;
        Log::Error(where + "\"" + name + "\": " + std::to_string(value) + " must not be negative; using 0");
        value = 0;
    };
    // ColorAt divides by startLifetime and Update takes a remainder by duration, so neither may be
    // zero.
    positive("duration", duration, 1);
    positive("startLifetime", startLifetime, 1);
    notNegative("startSpeed", startSpeed);
    notNegative("startSize", startSize);
    notNegative("emissionRate", emissionRate);
    notNegative("radius", radius);
    if (burstCount < 0) {
        Log::Error(where + "\"burstCount\": " + std::to_string(burstCount) + " must not be negative; using 0");
        burstCount = 0;
    }
    // A value out of range falls back to 200 and not to the nearer limit: 20000 becomes 200, not
    // 10000.
    if (maxParticles < 1 || maxParticles > kParticleCap) {
        Log::Error(where + "\"maxParticles\": " + std::to_string(maxParticles) + " is outside 1.." +
                   std::to_string(kParticleCap) + "; using 200");
        maxParticles = 200;
    }
    if (coneAngle < 0 || coneAngle > 180) {
        Log::Error(where + "\"coneAngle\": " + std::to_string(coneAngle) + " is outside 0..180 degrees; clamped");
        coneAngle = std::clamp(coneAngle, 0.0f, 180.0f);
    }
}

// Enabling the object again also restarts the cycle, while particles still alive stay in the list.
void ParticleEffect::OnEnable() {
    if (playOnAwake) Play();
}

// Emits nothing itself: the burst comes with the next Update. Particles from an earlier run are
// kept and count towards maxParticles.
void ParticleEffect::Play() {
    playing_ = emitting_ = burstDue_ = true;
    cycleTime_ = 0;
    emissionDebt_ = 0;
}

void ParticleEffect::Stop() { emitting_ = false; }

void ParticleEffect::Clear() { particles_.clear(); }

Color ParticleEffect::ColorAt(const Particle& p) const {
    // With a lifetime of 2 and an age of 0.5, t is 0.25, so an alpha going from 1 to 0 reads 0.75.
    const float t = std::clamp(p.age / startLifetime, 0.0f, 1.0f);
    return {startColor.r + (endColor.r - startColor.r) * t, startColor.g + (endColor.g - startColor.g) * t,
            startColor.b + (endColor.b - startColor.b) * t, startColor.a + (endColor.a - startColor.a) * t};
}

void ParticleEffect::Update() {
    const float dt = scene().engine().time().deltaTime;
    // Existing particles age and move first, so newborn ones show where they start.
    const Vec3 gravity(0, -kGravity * gravityModifier, 0);
    for (Particle& p : particles_) {
        p.age += dt;
        // Velocity changes before position, so a step already moves with the new speed: at dt 0.1
        // and full gravity a resting particle gains -0.981 and drops 0.0981.
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
    }
    // Removing the dead before emitting frees their places under maxParticles for this frame's
    // newborns.
    std::erase_if(particles_, [&](const Particle& p) { return p.age >= startLifetime; });

    if (emitting_) {
        if (burstDue_) {
            Emit(burstCount);
            burstDue_ = false;
        }
        // Only the part of the frame inside the cycle earns particles: at rate 10, duration 1 and
        // cycle time 0.95, a step of 0.1 adds 0.5 and not 1.
        emissionDebt_ += emissionRate * std::min(dt, duration - cycleTime_);
        const int due = static_cast<int>(emissionDebt_);
        // The fraction carries over, so a debt of 2.75 emits 2 and leaves 0.75. Particles that
        // Emit refuses for lack of room are not owed again.
        emissionDebt_ -= static_cast<float>(due);
        Emit(due);
        cycleTime_ += dt;
        if (cycleTime_ >= duration) {
            if (loop) {
                // Keeps the overshoot so that cycles do not drift: 1.05 with a duration of 1
                // continues at 0.05. The new burst waits for the next Update.
                cycleTime_ = std::fmod(cycleTime_, duration);
                burstDue_ = true;
            } else {
                emitting_ = false;
            }
        }
    }
    // Clearing playing_ first makes the stop action run once per Play.
    if (playing_ && !emitting_ && particles_.empty()) {
        playing_ = false;
        if (stopAction == ParticleStopAction::Destroy) scene().Destroy(gameObject());
    }
}

Vec3 ParticleEffect::RandomDirection() {
    Random& random = random_;
    // Uniform over the sphere, or over the cap of the cone, through cos(theta) uniform.
    const float minCos = shape == EmitterShape::Sphere ? -1.0f : std::cos(glm::radians(coneAngle));
    const float cosTheta = random.Range(minCos, 1.0f);
    const float phi = random.Range(0.0f, glm::two_pi<float>());
    // Rounding can push the difference slightly below zero, where the square root would be NaN.
    const float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    const Vec3 local(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
    return shape == EmitterShape::Sphere ? local : transform().rotation() * local;
}

void ParticleEffect::Emit(int count) {
    // With 195 of 200 alive, a burst of 10 yields 5. If maxParticles was lowered below the live
    // count, the result is negative and the loop does not run.
    count = std::min(count, maxParticles - particleCount());
    const Vec3 origin = transform().position();
    Random& random = random_;
    for (int i = 0; i < count; ++i) {
        const Vec3 direction = RandomDirection();
        // The offset follows the flight direction, so a particle starts on its own path. A zero
        // radius draws no random number, which changes the sequence for later particles.
        const float offset = radius > 0 ? random.Range(0.0f, radius) : 0.0f;
        particles_.push_back({origin + direction * offset, direction * startSpeed, 0.0f});
    }
}

void ParticleEffect::AppendTo(render::RenderFrame& frame, Vec3 right, Vec3 up, Vec3 forward,
                              render::MeshHandle quad) const {
    if (particles_.empty() || startSize <= 0) return;
    const float half = startSize * 0.5f;
    // Both ends must be opaque, since any colour between them is then opaque too.
    const bool opaque = startColor.a >= 0.999f && endColor.a >= 0.999f;
    if (!opaque) {
        // The quad primitive faces -z: its x and y span the camera's right and up.
        for (const Particle& p : particles_) {
            render::MeshDraw d;
            d.mesh = quad;
            d.model = Mat4(Vec4(right * startSize, 0), Vec4(up * startSize, 0), Vec4(forward, 0), Vec4(p.position, 1));
            d.color = ToRgba(ColorAt(p));
            d.unlit = true;
            d.castsShadow = false;
            frame.meshes.push_back(d);
        }
        return;
    }
    render::DynamicMesh mesh;
    mesh.unlit = true;
    mesh.castsShadow = false;
    mesh.positions.reserve(particles_.size() * 4);
    for (const Particle& p : particles_) {
        // Taken before the four corners are added, so it is the index of this particle's first
        // one: the third particle has base 8 and uses vertices 8 to 11.
        const auto base = static_cast<std::uint32_t>(mesh.positions.size());
        const render::Rgba color = ToRgba(ColorAt(p));
        for (Vec3 corner : {-right - up, right - up, right + up, -right + up}) {
            mesh.positions.push_back(p.position + corner * half);
            mesh.normals.push_back(-forward);
            mesh.colors.push_back(color);
        }
        // Wound so that the outward side (cross(b - a, c - a)) faces the camera.
        for (std::uint32_t k : {0u, 2u, 1u, 0u, 3u, 2u}) mesh.indices.push_back(base + k);
    }
    frame.dynamicMeshes.push_back(std::move(mesh));
}

}  // namespace engine
