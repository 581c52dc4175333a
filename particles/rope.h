#pragma once
// Ropes: the path blueprint, the rope actor with its elements, tearing, and the length cursor.
//
// A rope's particles are kept in the actor table in order along the rope: active particles first
// (piece after piece, each in path order), then the pooled spare particles. Elements link
// consecutive particles of a piece; the distance constraints are built from them (chain order,
// from the first particle outward) and bending constraints from consecutive elements that share a
// particle.

#include <string>
#include <vector>

#include "particles/actor.h"

namespace particles {

/// A control point of a rope or rod path. Tangents are offsets from the position: the segment
/// from point a to point b is the cubic Bezier (a, a + a.outTangent, b + b.inTangent, b).
struct ControlPoint {
    std::string name;
    glm::vec3 position{0.0f};
    glm::vec3 inTangent{0.0f};
    glm::vec3 outTangent{0.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float mass = 0.1f;            ///< per particle; <= 0 makes the particles immovable
    float rotationalMass = 0.1f;  ///< per particle, rods only
    float thickness = 1.0f;       ///< multiplies the blueprint thickness
    uint32_t filter = kFilterDefault;
    glm::vec4 color{1.0f};
};

/// A sampled point of the path at arc length s.
struct PathSample {
    glm::vec3 position{0.0f};
    glm::vec3 tangent{0.0f, 0.0f, 1.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    float mass = 0.1f;
    float rotationalMass = 0.1f;
    float thickness = 1.0f;
    uint32_t filter = kFilterDefault;
    glm::vec4 color{1.0f};
};

/// The path: control points joined by Bezier segments, with an arc-length table.
class RopePath {
public:
    void Clear();
    void AddControlPoint(const ControlPoint& point);
    /// Recomputes the arc-length table (the "flush" of pending changes).
    void Flush();
    float Length() const { return length_; }
    const std::vector<ControlPoint>& ControlPoints() const { return points_; }
    /// The point at arc length s (clamped to [0, Length]).
    PathSample SampleAt(float s) const;
    /// Arc length of control point i.
    float ControlPointDistance(int i) const;

private:
    glm::vec3 Evaluate(int segment, float t) const;
    std::vector<ControlPoint> points_;
    std::vector<float> table_;  ///< cumulative arc length at kSamples per segment
    float length_ = 0.0f;
};

struct RopeElement {
    int particle1 = -1;  ///< solver indices
    int particle2 = -1;
    float restLength = 0.0f;
};

/// Rope blueprint: resolution = particles per unit of length along the path; thickness = particle
/// radius (times each control point's thickness); pooledParticles spare particles for tearing and
/// lengthening. Generate() fills the particles, elements and one group per control point (named
/// after it, holding the particle nearest to it).
class RopeBlueprint : public ParticleBlueprint {
public:
    RopePath path;
    float resolution = 10.0f;
    float thickness = 0.05f;
    int pooledParticles = 100;

    std::vector<RopeElement> elements;  ///< actor indices
    float interParticleDistance = 0.0f;

    /// Samples the path; returns false if it has no control points.
    bool Generate();
};

class RopeSim : public Actor {
public:
    RopeSim() : Actor(ActorKind::Rope) {}

    /// Loads the blueprint (generating it if needed) into the solver at `actorToSolver`.
    bool LoadBlueprint(Solver& solver, RopeBlueprint& blueprint, const Pose& actorToSolver = Pose{});

    const std::vector<RopeElement>& Elements() const { return elements_; }
    float RestLength() const;
    float CurrentLength() const;
    float InterParticleDistance() const { return interParticleDistance_; }
    int PooledParticleCount() const { return static_cast<int>(solverIndices_.size()) - activeParticleCount_; }
    float ParticleMass() const { return particleMass_; }

    /// Splits the rope at element e: the particle that e shares with its neighbour element is
    /// duplicated with a pooled particle (mass shared between the two). Refused (false, reported)
    /// when the pool is empty, e is out of range, or e has no neighbour to split from. Call
    /// RebuildConstraintsFromElements afterwards so the solver simulates the pieces.
    bool Tear(int element);
    /// Distance constraints from the elements in order, and bending across shared particles.
    void RebuildConstraintsFromElements();

    float stretchCompliance = 0.0f;
    bool bending = false;          ///< ropes hang freely; switch on for cables that resist bending
    float bendCompliance = 1e-2f;  ///< used when bending is on

private:
    friend class RopeLengthCursor;
    int TakePooledParticle();
    void ReturnToPool(int solverIndex);
    /// Rewrites the active part of the actor table from the elements.
    void RebuildActiveOrder();

    std::vector<RopeElement> elements_;
    float interParticleDistance_ = 0.0f;
    float particleMass_ = 0.1f;
};

/// Changes a rope's rest length at a point of the rope (mu in [0, 1] of its rest length). With
/// direction true, particles are added and removed on the side of the cursor towards the rope's
/// end, so the particle at the cursor and everything beyond the changed stretch keep their place:
/// at mu = 0 the far end stays put and the rope is reeled in or paid out at its start.
class RopeLengthCursor {
public:
    explicit RopeLengthCursor(RopeSim& rope) : rope_(&rope) {}
    float cursorMu = 0.0f;
    bool direction = true;

    /// Returns false when the length could not be reached (pool empty, or nothing left to remove).
    bool ChangeLength(float newRestLength);

private:
    int CursorElement() const;
    RopeSim* rope_;
};

}  // namespace particles
