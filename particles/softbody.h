#pragma once
// Soft bodies from shape-matching clusters (Mueller et al. 2005): each cluster pulls its particles
// towards the best rigid placement of their rest shape, or (beta > 0) a blend of it with the best
// linear placement that keeps the volume. The round body is an icosphere whose
// vertices are the particles: one cluster per vertex with its ring of neighbours, plus one cluster
// of the whole surface that keeps the volume.

#include <string>
#include <vector>

#include "particles/actor.h"

namespace particles {

class SoftbodyBlueprint : public ParticleBlueprint {
public:
    std::vector<std::vector<int>> clusters;  ///< actor indices
    std::vector<int> triangles;              ///< surface, actor indices, three per triangle

    /// Any closed surface: one cluster per vertex (vertex + neighbours) and one global cluster.
    void FromMesh(const std::vector<glm::vec3>& vertices, const std::vector<int>& indices, float totalMass,
                  float particleRadius, uint32_t filter = kFilterDefault);
    /// A round body: icosphere of radius `radius` with `subdivisions` (0 = 12 vertices, 1 = 42,
    /// 2 = 162). Groups: "surface" (all particles, first), "top" and "bottom" (the vertices above
    /// and below half the radius).
    void Sphere(float radius, int subdivisions, float totalMass, float particleRadius,
                uint32_t filter = kFilterDefault);
};

/// How far a body is from rigid: the largest distance of a particle from the best rigid placement
/// (centre of the particles, rotation of the polar decomposition) of its rest positions `rest`. The
/// skinned mesh shows this, so it is the deformation the player sees.
float RigidFitDeviation(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& rest);

class SoftbodySim : public Actor {
public:
    SoftbodySim() : Actor(ActorKind::SoftBody) {}
    bool LoadBlueprint(Solver& solver, const SoftbodyBlueprint& blueprint, const Pose& actorToSolver = Pose{});

    float localStiffness = 0.5f;   ///< share of the way to the goal per substep, neighbour clusters
    float globalStiffness = 0.2f;  ///< the same for the whole-body cluster
    /// Share of the best linear (volume-keeping) placement in every cluster's goal: 0 rigid, up to 1
    /// stretches along a pull and squashes on an impact; read by LoadBlueprint.
    float beta = 0.0f;
    const std::vector<int>& Triangles() const { return triangles_; }

private:
    std::vector<int> triangles_;
};

}  // namespace particles
