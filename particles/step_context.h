#pragma once
// The step's working data: what Solver::Step finds and computes in one step and hands from phase
// to phase (the active list, the solver-space poses of colliders and bodies, contacts, the grid,
// the packed particles and the chain scratch). One context lives in each solver and keeps its
// capacity from step to step, so a step allocates nothing once the arrays have reached their size.

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "particles/types.h"

namespace particles {

/// A coupled body's state during the step, in solver space.
struct CoupledBodyProxy {
    glm::vec3 x{0.0f}, prevX{0.0f}, x0{0.0f}, v{0.0f}, v0{0.0f}, w{0.0f}, w0{0.0f}, a{0.0f};
    glm::quat q{1, 0, 0, 0}, prevQ{1, 0, 0, 0}, q0{1, 0, 0, 0};
    glm::mat3 invInertia{0.0f};
    float invMass = 0.0f;
    bool movable = false;  ///< false: kinematic for particles, or left out of this step
    bool valid = false;
};

/// Two particles within reach of each other this step.
struct ParticlePair {
    int a = -1;
    int b = -1;
};

struct StepContext {
    // BeginStep: the particles of the step.
    std::vector<int> activeList;
    std::vector<int> rotatingList;      ///< active particles whose orientation is simulated
    bool anyExternalForce = false;      ///< some active particle has an external force this step
    std::vector<float> solveInvMasses;  ///< 0 for particles pinned to immovable targets
    std::vector<glm::vec3> stepStart;   ///< positions at the start of the step (the NaN guard's way back)
    float substepAlpha = 0.0f;          ///< 1 / h^2 of the substeps

    // BeginStep and MoveColliders: colliders and bodies in solver space.
    std::vector<Pose> colliderStart, colliderEnd, colliderSub, colliderPrevSub, colliderRelative;
    std::vector<uint8_t> colliderLive;     ///< 1: collides, 2: a pin target only, 0: left out
    std::vector<uint8_t> colliderStill;    ///< no body and the same pose at both ends of the step
    std::vector<glm::vec4> colliderPlane;  ///< still planes: normal and offset in solver space
    std::vector<CoupledBodyProxy> proxies;

    /// The proxy of coupling body `body` when it takes part in this step, else null.
    CoupledBodyProxy* Proxy(int body) {
        return body >= 0 && body < static_cast<int>(proxies.size()) && proxies[body].valid ? &proxies[body] : nullptr;
    }
    const CoupledBodyProxy* Proxy(int body) const { return const_cast<StepContext*>(this)->Proxy(body); }

    // FindContacts: collider contacts (the step's report) and particle pairs.
    std::vector<SolverContact> contacts;
    std::vector<ParticlePair> pairs;
    std::vector<glm::vec3> blockBounds;  ///< min, max of each block of 64 active particles
    std::vector<uint32_t> blockFilters;  ///< the union of each block's filters (masks and categories)
    std::vector<uint32_t> cellStart, cellOf;
    std::vector<int> cellParticles;
    std::vector<glm::ivec3> cellCoord;

    // SolveConstraints: positions and inverse masses of one actor's coloured runs, and a chain
    // run's scratch, one lane per particle or link in chain order.
    std::vector<glm::vec4> packed;
    std::vector<float> chainX, chainY, chainZ, chainW, chainRest, chainNx, chainNy, chainNz;
    std::vector<float> chainUpper, chainRhs, chainDiag, chainOff, chainOffSq, chainBound;
};

}  // namespace particles
