#pragma once
// Queries and settings of the active scene's physics world, as behaviours
// call them: ray casts, the layer collision matrix and gravity.

#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/layers.h"
#include "engine/physics/ray.h"

namespace engine {

class Engine;
class TypeRegistry;

class Physics {
public:
    static constexpr uint32_t DefaultRaycastLayers = kDefaultRaycastLayers;
    static constexpr uint32_t AllLayers = kAllLayers;
    static constexpr int IgnoreRaycastLayer = kIgnoreRaycastLayer;

    // Nearest hit along the ray within `maxDistance` (unlimited by default).
    static bool Raycast(Vec3 origin, Vec3 direction, RaycastHit& hit, float maxDistance = kInfinity,
                        uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = kInfinity,
                        uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    static bool Raycast(const Ray& ray, RaycastHit& hit, float maxDistance = kInfinity,
                        uint32_t layerMask = DefaultRaycastLayers,
                        QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);
    // Every hit along the ray, nearest first.
    static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                              uint32_t layerMask = DefaultRaycastLayers,
                                              QueryTriggerInteraction triggers = QueryTriggerInteraction::UseGlobal);

    // Whether queries with UseGlobal hit triggers (true unless changed).
    static bool queriesHitTriggers;

    // The layer collision matrix of the active scene (starts from its settings).
    static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
    static bool GetIgnoreLayerCollision(int layer1, int layer2);

    static Vec3 gravity();
    static void SetGravity(Vec3 g);

    // Brings Bullet up to date with transforms that scripts moved.
    static void SyncTransforms();
};

// Registers Rigidbody, ConstantForce and the colliders with the registry, and
// the enumerations they use.
void RegisterPhysicsTypes(TypeRegistry& registry);
// Adds the physics step phases (rigid bodies at 100, contact callbacks at 200)
// to the engine.
void InstallPhysics(Engine& engine);

inline constexpr int kRigidBodyPhaseOrder = 100;
inline constexpr int kContactPhaseOrder = 200;

}  // namespace engine
