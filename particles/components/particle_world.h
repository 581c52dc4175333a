#pragma once
// The particle components of one scene that the solvers look for each step: enabled updaters,
// colliders, stitchers and attachments, kept by the scene as a service so the step phase never
// scans the scene's objects.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/scene.h"

namespace engine {

class SolverUpdater;
class ParticleCollider;
class ParticleStitcher;
class ParticleAttachment;

class ParticleWorld {
public:
    explicit ParticleWorld(Scene&) {}

    std::vector<Ref<SolverUpdater>> updaters;
    std::vector<Ref<ParticleCollider>> colliders;
    std::vector<Ref<ParticleStitcher>> stitchers;
    std::vector<Ref<ParticleAttachment>> attachments;
    // Bumped whenever a collider is enabled or disabled, so solvers re-register only then.
    uint64_t colliderVersion = 1;

    template <typename T>
    static void Add(std::vector<Ref<T>>& list, T* item) {
        if (std::find(list.begin(), list.end(), Ref<T>(item)) == list.end()) list.push_back(Ref<T>(item));
    }
    template <typename T>
    static void Remove(std::vector<Ref<T>>& list, T* item) {
        std::erase(list, Ref<T>(item));
    }
};

}  // namespace engine
