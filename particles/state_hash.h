#pragma once
// A hash of simulated state, bit for bit: FNV-1a over the bits of each float added, in order. Equal
// hashes after the same input show that a change to the solver left its arithmetic alone (the
// determinism test pins them for the peer workloads and the levels' replays).

#include <cstdint>
#include <cstring>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "particles/solver.h"

namespace particles {

struct StateHash {
    uint64_t value = 1469598103934665603ull;

    void Add(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        value = (value ^ bits) * 1099511628211ull;
    }
    void Add(const glm::vec3& v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    void Add(const glm::quat& q) {
        Add(q.x);
        Add(q.y);
        Add(q.z);
        Add(q.w);
    }
    /// Every particle slot's position, in solver index order.
    void AddParticles(const Solver& solver) {
        for (const glm::vec3& x : solver.particles.positions) Add(x);
    }
};

}  // namespace particles
