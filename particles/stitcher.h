#pragma once
// Stitches and attachments as the game uses them: a stitcher joins particles of two actors by
// their actor indices; an attachment holds a group of an actor's particles to a target pose.

#include <utility>
#include <vector>

#include "particles/actor.h"

namespace particles {

class StitchPairs {
public:
    ~StitchPairs();
    Actor* actor1 = nullptr;
    Actor* actor2 = nullptr;
    float compliance = 0.0f;

    /// Adds a stitch between actor1's particle i1 and actor2's particle i2 (actor indices).
    void AddStitch(int i1, int i2) { stitches_.emplace_back(i1, i2); }
    void Clear() { stitches_.clear(); }
    int StitchCount() const { return static_cast<int>(stitches_.size()); }
    /// Resolves actor indices to solver indices and hands the stitches to the solver (at once).
    bool PushDataToSolver();

private:
    std::vector<std::pair<int, int>> stitches_;
    Solver* solver_ = nullptr;
    int batch_ = -1;
};

class GroupAttachment {
public:
    ~GroupAttachment();
    /// Holds the actor's group at its current offsets from `target` (world pose).
    bool Bind(Actor& actor, const ParticleGroup& group, const Pose& target, float compliance = 0.0f);
    void Unbind();
    void SetTarget(const Pose& target);  ///< written before each step
    void SetEnabled(bool enabled);
    bool Enabled() const;
    const ParticleGroup* Group() const { return group_; }
    int Id() const { return id_; }

private:
    Solver* solver_ = nullptr;
    const ParticleGroup* group_ = nullptr;
    int id_ = -1;
};

}  // namespace particles
