#pragma once
// Cloth from a rectangular grid: the triangle edges as stretch distances (rows, columns, one
// diagonal per cell), bending as distances across the other diagonal and across one particle,
// named groups of grid particles, and long-range attachments (tethers) to the particles that hold
// it, so a cloth hung from two corners does not stretch by a quarter.

#include <string>
#include <vector>

#include "particles/actor.h"

namespace particles {

/// Grid of columns x rows particles in the actor's local XZ plane, centred on the origin. Row 0
/// is the "top" edge at +z, column 0 the "left" edge at -x. Default groups: "A1" top right,
/// "A2" top left, "B1" bottom right, "B2" bottom left corners; "C1" / "C2" the middles of the
/// right / left edges; "D1" / "D2" the top edge at three and one quarter of its width.
class ClothBlueprint : public ParticleBlueprint {
public:
    int columns = 0;
    int rows = 0;
    float spacing = 0.1f;
    std::vector<DistanceConstraint> stretch;  ///< actor indices: triangle edges
    std::vector<DistanceConstraint> bending;  ///< the other diagonal, and across one particle
    std::vector<int> triangles;               ///< actor indices, three per triangle

    void Generate(int columns, int rows, float spacing, float particleMass, float radius,
                  uint32_t filter = kFilterDefault);
    /// A cloth cut from the grid: `mask` holds one text per row from the top, '#' for a particle
    /// and any other character for none, every row `columns` long. Links, bending and triangles
    /// join only cells that exist; the default groups are those of Generate, each on the nearest
    /// cell that exists (see ShapeGroups). Returns false when a row's length differs or no cell exists.
    bool GenerateShape(const std::vector<std::string>& mask, float spacing, float particleMass, float radius,
                       uint32_t filter = kFilterDefault);
    /// Actor index of a grid cell, or -1 where a shaped cloth has no particle.
    int Index(int column, int row) const;
    bool HasCell(int column, int row) const { return Index(column, row) >= 0; }
    /// Adds a named group of the grid cells [c0, c1] x [r0, r1] (inclusive) that exist.
    void AddGroup(const std::string& name, int c0, int r0, int c1, int r1);

private:
    void Build(const std::vector<std::string>& mask, float spacing, float particleMass, float radius, uint32_t filter);
    std::vector<int> cells_;  ///< row-major grid cell -> actor index, -1 for none
};

class ClothSim : public Actor {
public:
    ClothSim() : Actor(ActorKind::Cloth) {}
    bool LoadBlueprint(Solver& solver, const ClothBlueprint& blueprint, const Pose& actorToSolver = Pose{});

    float stretchCompliance = 0.0f;
    float bendCompliance = 1e-3f;
    float tetherScale = 1.0f;  ///< tethers allow this factor of the rest distance

    /// Tethers every particle to the nearest particle (by rest distance) that is held right now:
    /// inverse mass 0, an active pin or an enabled attachment. Call after pinning or attaching.
    void BuildTethers();
    const std::vector<int>& Triangles() const { return triangles_; }  ///< actor indices

private:
    std::vector<glm::vec3> restPositions_;
    std::vector<int> triangles_;
};

}  // namespace particles
