#pragma once
// Rods: ropes with orientations (Cosserat rods after Kugelstadt & Schoemer 2016). Each particle
// but the last carries the orientation of the segment that starts at it; stretch-shear keeps the
// segment along its orientation's third axis and at its rest length, bend-twist keeps the
// relative rotation of consecutive segments at its rest value.

#include <vector>

#include "particles/rope.h"

namespace particles {

/// Same path and resolution as a rope; generates orientations from the path's tangent and normal.
class RodBlueprint : public RopeBlueprint {
public:
    bool Generate();
};

class RodSim : public Actor {
public:
    RodSim() : Actor(ActorKind::Rod) {}
    bool LoadBlueprint(Solver& solver, RodBlueprint& blueprint, const Pose& actorToSolver = Pose{});

    const std::vector<RopeElement>& Elements() const { return elements_; }
    float RestLength() const;
    float CurrentLength() const;
    void RebuildConstraintsFromElements();

    float stretchShearCompliance = 0.0f;
    float bendTwistCompliance = 1e-4f;

private:
    std::vector<RopeElement> elements_;
};

}  // namespace particles
