/*
 * Samples a Bezier path into evenly spaced particles, loads them into a solver as a chain of
 * elements, and lets that chain be torn, lengthened or shortened. The element list is the source
 * from which the particle order and the constraints are rebuilt, so edits change elements first
 * and rebuild afterwards. Tearing and lengthening draw spare particles from the inactive tail of
 * the actor's index table, and shortening gives them back. Path sampling relies on a cumulative
 * length table that must be flushed after control points change.
 */
#include "particles/rope.h"

#include <algorithm>
#include <cmath>

namespace particles {

namespace {
constexpr int kSamples = 32;  // arc-length samples per path segment
constexpr int kMaxRopeParticles = 65536;

// Zero-length, NaN and infinite vectors all end up at the fallback, since a NaN length also fails
// the comparison.
glm::vec3 SafeNormalize(const glm::vec3& v, const glm::vec3& fallback) {
    float len = glm::length(v);
    return len > 1e-9f && std::isfinite(len) ? v / len : fallback;
}
}  // namespace

// ---- path ----------------------------------------------------------------------------------

void RopePath::Clear() {
    points_.clear();
    table_.clear();
    length_ = 0.0f;
}

// The length table is not updated here, so Flush must run before lengths or samples reflect the
// new point.
void RopePath::AddControlPoint(const ControlPoint& point) { points_.push_back(point); }

glm::vec3 RopePath::Evaluate(int segment, float t) const {
    // Cubic Bezier: (1-t)^3 P0 + 3 (1-t)^2 t P1 + 3 (1-t) t^2 P2 + t^3 P3.
    const ControlPoint& a = points_[segment];
    const ControlPoint& b = points_[segment + 1];
    glm::vec3 p0 = a.position, p1 = a.position + a.outTangent, p2 = b.position + b.inTangent, p3 = b.position;
    float u = 1.0f - t;
    return p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
}

// Builds cumulative chord lengths, 32 per segment plus the leading zero, so control point i sits
// at entry i * 32. Two segments give 65 entries, with the middle control point at entry 32.
void RopePath::Flush() {
    table_.clear();
    length_ = 0.0f;
    int segments = static_cast<int>(points_.size()) - 1;
    table_.push_back(0.0f);
    for (int s = 0; s < segments; ++s) {
        glm::vec3 prev = Evaluate(s, 0.0f);
        for (int k = 1; k <= kSamples; ++k) {
            glm::vec3 x = Evaluate(s, static_cast<float>(k) / kSamples);
            float d = glm::length(x - prev);
            // A non-finite step counts as zero, which keeps the table non-decreasing as the binary
            // search in SampleAt requires.
            length_ += std::isfinite(d) ? d : 0.0f;
            table_.push_back(length_);
            prev = x;
        }
    }
}

float RopePath::ControlPointDistance(int i) const {
    if (table_.empty() || i <= 0) return 0.0f;
    size_t k = std::min(table_.size() - 1, static_cast<size_t>(i) * kSamples);
    return table_[k];
}

PathSample RopePath::SampleAt(float s) const {
    PathSample r;
    if (points_.empty()) return r;
    const ControlPoint& first = points_.front();
    // One point, or a table with no intervals, leaves nothing to interpolate, so the first control
    // point answers for every distance.
    if (points_.size() == 1 || table_.size() < 2) {
        r.position = first.position;
        r.normal = SafeNormalize(first.normal, glm::vec3(0, 1, 0));
        r.mass = first.mass;
        r.rotationalMass = first.rotationalMass;
        r.thickness = first.thickness;
        r.filter = first.filter;
        r.color = first.color;
        return r;
    }
    s = std::clamp(s, 0.0f, length_);
    // First table entry at or beyond s.
    size_t k = static_cast<size_t>(std::lower_bound(table_.begin(), table_.end(), s) - table_.begin());
    // Distance 0 finds entry 0, which has no entry before it; clamping to 1 keeps k - 1 valid.
    k = std::clamp<size_t>(k, 1, table_.size() - 1);
    float s0 = table_[k - 1], s1 = table_[k];
    float f = s1 > s0 ? (s - s0) / (s1 - s0) : 0.0f;
    // Interval k - 1 gives both the segment and the curve parameter. For k = 34, 33 / 32 selects
    // segment 1 and the remainder 1 gives t = (1 + f) / 32.
    int segment = static_cast<int>((k - 1) / kSamples);
    float t = (static_cast<float>((k - 1) % kSamples) + f) / kSamples;
    const ControlPoint& a = points_[segment];
    const ControlPoint& b = points_[segment + 1];
    r.position = Evaluate(segment, t);
    float dt = 1e-3f;
    glm::vec3 chord = b.position - a.position;
    // A central difference that becomes one-sided at the segment ends, because t is clamped to
    // 0..1. If the curve stands still there, the chord between the control points gives the
    // direction, and coincident points fall back to the z axis.
    r.tangent = SafeNormalize(Evaluate(segment, std::min(t + dt, 1.0f)) - Evaluate(segment, std::max(t - dt, 0.0f)),
                              SafeNormalize(chord, glm::vec3(0, 0, 1)));
    glm::vec3 n = a.normal * (1.0f - t) + b.normal * t;
    // Removing the part along the tangent makes the normal perpendicular to it. If nothing is
    // left, a world axis not close to the tangent is projected the same way.
    n -= r.tangent * glm::dot(n, r.tangent);
    glm::vec3 side = std::fabs(r.tangent.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    r.normal = SafeNormalize(n, SafeNormalize(side - r.tangent * glm::dot(side, r.tangent), glm::vec3(0, 1, 0)));
    r.mass = a.mass + (b.mass - a.mass) * t;
    r.rotationalMass = a.rotationalMass + (b.rotationalMass - a.rotationalMass) * t;
    r.thickness = a.thickness + (b.thickness - a.thickness) * t;
    // The filter is taken whole from one control point, switching at the middle of the segment,
    // while the other properties blend.
    r.filter = t < 0.5f ? a.filter : b.filter;
    r.color = a.color + (b.color - a.color) * t;
    return r;
}

// ---- blueprint -----------------------------------------------------------------------------

bool RopeBlueprint::Generate() {
    ClearParticles();
    elements.clear();
    if (path.ControlPoints().empty()) return false;
    path.Flush();
    float length = path.Length();
    double wanted = std::ceil(static_cast<double>(length) * std::max(resolution, 0.0f));
    // The count is clamped while still a double, because converting an out-of-range or NaN value
    // to int is undefined. At least two particles keep the divisions by n - 1 valid. Length 2 at
    // resolution 10 gives 20 particles spaced 2 / 19, about 0.105.
    int n =
        static_cast<int>(std::clamp(std::isfinite(wanted) ? wanted : 2.0, 2.0, static_cast<double>(kMaxRopeParticles)));
    interParticleDistance = length / static_cast<float>(n - 1);
    for (int k = 0; k < n; ++k) {
        PathSample s = path.SampleAt(length * static_cast<float>(k) / static_cast<float>(n - 1));
        // A mass of zero or less becomes inverse mass 0, the usual form for a particle that
        // constraints cannot move.
        AddParticle(s.position, s.mass > 0.0f ? 1.0f / s.mass : 0.0f, thickness * s.thickness, s.filter, s.color);
    }
    for (int k = 0; k + 1 < n; ++k) elements.push_back(RopeElement{k, k + 1, interParticleDistance});
    const std::vector<ControlPoint>& cps = path.ControlPoints();
    for (int c = 0; c < static_cast<int>(cps.size()); ++c) {
        float s = path.ControlPointDistance(c);
        // Each control point names its nearest particle: a quarter of the way along 20 particles
        // gives 0.25 * 19 = 4.75, so particle 5. A path without length puts the first point on
        // particle 0 and the others on the last.
        int k = length > 0.0f ? static_cast<int>(std::lround(s / length * static_cast<float>(n - 1)))
                              : (c == 0 ? 0 : n - 1);
        groups.push_back(ParticleGroup{cps[c].name, {std::clamp(k, 0, n - 1)}});
    }
    return true;
}

// ---- actor ---------------------------------------------------------------------------------

bool RopeSim::LoadBlueprint(Solver& solver, RopeBlueprint& bp, const Pose& actorToSolver) {
    // Generation happens only for an empty blueprint; path edits made after an earlier generation
    // need an explicit Generate to take effect.
    if (bp.ParticleCount() == 0 && !bp.Generate()) {
        solver.Report(Fault::InvalidIndex, "rope blueprint without control points");
        return false;
    }
    LoadParticles(solver, bp, actorToSolver, bp.pooledParticles);
    elements_.clear();
    for (const RopeElement& e : bp.elements)
        elements_.push_back(RopeElement{solverIndices_[e.particle1], solverIndices_[e.particle2], e.restLength});
    // A zero-length path has zero spacing, which would make later length changes meaningless, so
    // the spacing is then derived from the resolution.
    interParticleDistance_ =
        bp.interParticleDistance > 0.0f ? bp.interParticleDistance : 1.0f / std::max(bp.resolution, 1e-3f);
    // Pooled particles later receive the mass of the blueprint's first particle, or 0.1 if that
    // one has inverse mass 0, so added particles stay movable.
    float w = bp.invMasses.empty() ? 0.0f : bp.invMasses[0];
    particleMass_ = w > 0.0f ? 1.0f / w : 0.1f;
    RebuildConstraintsFromElements();
    if (onBlueprintLoaded) onBlueprintLoaded(*this);
    return true;
}

float RopeSim::RestLength() const {
    float l = 0.0f;
    for (const RopeElement& e : elements_) l += e.restLength;
    return l;
}

float RopeSim::CurrentLength() const {
    if (!solver_) return 0.0f;
    const std::vector<glm::vec3>& x = solver_->particles.positions;
    float l = 0.0f;
    // Only elements are measured, so the gap between two torn pieces does not count.
    for (const RopeElement& e : elements_) l += glm::length(x[e.particle2] - x[e.particle1]);
    return l;
}

// Active particles come first in solverIndices_, so the entry at activeParticleCount_ is the first
// free one; -1 means none is left. The caller sets position, radius and filter, links the particle
// into an element, and then calls RebuildActiveOrder.
int RopeSim::TakePooledParticle() {
    if (activeParticleCount_ >= static_cast<int>(solverIndices_.size())) return -1;
    int i = solverIndices_[activeParticleCount_];
    ParticleData& p = solver_->particles;
    p.active[i] = 1;
    p.invMasses[i] = 1.0f / particleMass_;
    p.velocities[i] = p.externalForces[i] = glm::vec3(0.0f);
    ++activeParticleCount_;  // the table order is rebuilt from the elements afterwards
    return i;
}

// activeParticleCount_ and the table stay unchanged until RebuildActiveOrder runs, so a returned
// particle cannot be taken again before that.
void RopeSim::ReturnToPool(int i) {
    ParticleData& p = solver_->particles;
    p.active[i] = 0;
    p.velocities[i] = p.externalForces[i] = glm::vec3(0.0f);
}

// Lists active particles in element order, then active ones no element uses, then the inactive
// pool. With elements (5,9) and (9,7) and 8 inactive, the order becomes 5, 9, 7, 8 with three
// active.
void RopeSim::RebuildActiveOrder() {
    ParticleData& p = solver_->particles;
    std::vector<int> order;
    order.reserve(solverIndices_.size());
    std::vector<uint8_t> placed(solverIndices_.size(), 0);
    auto place = [&](int i) {
        int k = p.actorIndices[i];
        // A particle shared by two elements arrives twice; its old table slot marks it as placed
        // so it is listed once.
        if (k >= 0 && k < static_cast<int>(placed.size()) && !placed[k] && p.active[i]) {
            placed[k] = 1;
            order.push_back(i);
        }
    };
    for (size_t e = 0; e < elements_.size(); ++e) {
        place(elements_[e].particle1);
        place(elements_[e].particle2);
    }
    for (int i : solverIndices_)
        if (p.active[i]) place(i);
    activeParticleCount_ = static_cast<int>(order.size());
    for (int i : solverIndices_)
        if (!p.active[i]) order.push_back(i);
    solverIndices_ = std::move(order);
    RefreshActorTable();
}

// Detaches element e from one neighbour by giving it a pooled copy of the shared particle. The
// distance and bend lists keep the old links until RebuildConstraintsFromElements runs.
bool RopeSim::Tear(int e) {
    if (!solver_) return false;
    if (e < 0 || e >= static_cast<int>(elements_.size())) {
        solver_->Report(Fault::InvalidIndex, "tear at an element the rope does not have");
        return false;
    }
    if (PooledParticleCount() <= 0) {
        solver_->Report(Fault::PoolEmpty, "tear refused: the rope has no pooled particle left");
        return false;
    }
    RopeElement& el = elements_[e];
    bool prevShares = e > 0 && elements_[e - 1].particle2 == el.particle1;
    bool nextShares = e + 1 < static_cast<int>(elements_.size()) && elements_[e + 1].particle1 == el.particle2;
    if (!prevShares && !nextShares) return false;  // a lone element is already a piece of its own
    // The joint before the element is preferred. With (0,1), (1,2), (2,3) and pooled particle 4,
    // tearing element 1 gives (0,1), (4,2), (2,3); tearing element 0 has no joint before it and
    // gives (0,4), (1,2), (2,3).
    int split = prevShares ? el.particle1 : el.particle2;
    int q = TakePooledParticle();
    ParticleData& p = solver_->particles;
    p.positions[q] = p.positions[split];
    p.previousPositions[q] = p.previousPositions[split];
    p.velocities[q] = p.velocities[split];
    p.radii[q] = p.radii[split];
    p.filters[q] = p.filters[split];
    p.orientations[q] = p.orientations[split];
    p.invRotationalMasses[q] = p.invRotationalMasses[split];
    // Overwrites the mass set when the particle was taken. Inverse mass 10 becomes 20 on both
    // ends, so 0.1 splits into 0.05 each, and an inverse mass of 0 stays 0 on both.
    p.invMasses[q] = p.invMasses[split] * 2.0f;  // the mass is shared by the two ends
    p.invMasses[split] *= 2.0f;
    if (prevShares)
        el.particle1 = q;
    else
        el.particle2 = q;
    // A tear adds no energy: every element takes at least its current length as its rest length,
    // so a rope torn while stretched does not snap back and fling its pieces; they keep the
    // velocities they had and fall. Pending reel changes would stretch it again, so they go too.
    for (RopeElement& piece : elements_)
        piece.restLength =
            std::max(piece.restLength, glm::length(p.positions[piece.particle2] - p.positions[piece.particle1]));
    Constraints().restLengthRamps.clear();
    RebuildActiveOrder();
    return true;
}

void RopeSim::RebuildConstraintsFromElements() {
    if (!solver_) return;
    ActorConstraints& c = Constraints();
    c.distances.clear();
    c.bends.clear();
    c.distanceCompliance = stretchCompliance;
    c.distancesAsChains = true;
    c.linksChanged = true;
    c.bendCompliance = bendCompliance;
    for (size_t e = 0; e < elements_.size(); ++e) {
        const RopeElement& el = elements_[e];
        c.distances.push_back(DistanceConstraint{el.particle1, el.particle2, el.restLength});
        // A bend needs the next element to start where this one ends, so none spans a tear.
        if (bending && e + 1 < elements_.size() && elements_[e + 1].particle1 == el.particle2)
            c.bends.push_back(BendConstraint{el.particle1, el.particle2, elements_[e + 1].particle2, 0.0f});
    }
}

// ---- cursor --------------------------------------------------------------------------------

int RopeLengthCursor::CursorElement() const {
    const std::vector<RopeElement>& els = rope_->elements_;
    // Picks the first element whose cumulative rest length reaches the cursor. Three elements of
    // 0.1 with cursorMu 0.5 give s = 0.15, and the sum reaches 0.2 at element 1. An empty rope
    // yields -1.
    float s = std::clamp(cursorMu, 0.0f, 1.0f) * rope_->RestLength();
    float acc = 0.0f;
    for (int e = 0; e < static_cast<int>(els.size()); ++e) {
        acc += els[e].restLength;
        if (acc >= s) return e;
    }
    return static_cast<int>(els.size()) - 1;
}

// Puts the whole change into the cursor element, then splits or merges it until its length lies
// between 0 and one spacing. A false return after the first check can still leave the rope partly
// changed, as far as the pool or the neighbours allowed.
bool RopeLengthCursor::ChangeLength(float newRestLength) {
    RopeSim& r = *rope_;
    if (!r.solver_ || r.elements_.empty() || !std::isfinite(newRestLength)) return false;
    std::vector<RopeElement>& els = r.elements_;
    ParticleData& p = r.solver_->particles;
    // Each split takes d off the cursor element, so d must stay clearly positive for the loop to
    // end.
    float d = r.interParticleDistance_ > 1e-6f ? r.interParticleDistance_ : 1e-3f;
    float delta = std::max(newRestLength, 0.0f) - r.RestLength();
    int e = CursorElement();
    bool ok = true;
    bool inserted = false;  // a pooled particle came in: the new links start at their rest length
    // Change of the cursor link since the last step that the solver has not applied yet.
    float pendingChange = 0.0f;
    // The ramp counts only if it still names this link and both its particles. If 0.05 to 0.07 is
    // pending and 0.01 more is added, the new ramp runs from 0.08 - 0.01 - 0.02 = 0.05 to 0.08.
    for (const RestLengthRamp& q : r.Constraints().restLengthRamps)
        if (q.link == e && q.p0 == els[e].particle1 && q.p1 == els[e].particle2) pendingChange = q.to - q.from;
    els[e].restLength += delta;

    // Lengthening: a cursor element longer than one particle spacing gets a pooled particle; the
    // new full-length element lies beyond the cursor particle in the cursor's direction.
    while (els[e].restLength > d) {
        if (r.PooledParticleCount() <= 0) {
            els[e].restLength = d;
            r.solver_->Report(Fault::PoolEmpty, "rope cannot lengthen: the pool is empty");
            ok = false;
            break;
        }
        // A copy is needed, since els[e] is overwritten and the insertion below may move the
        // vector's storage.
        RopeElement el = els[e];
        int q = r.TakePooledParticle();
        float L = el.restLength;
        float f = direction ? (L - d) / L : d / L;  // share of the way from particle1 to particle2
        glm::vec3 a = p.positions[el.particle1], b = p.positions[el.particle2];
        p.positions[q] = p.previousPositions[q] = a + (b - a) * f;
        p.velocities[q] = p.velocities[el.particle1] + (p.velocities[el.particle2] - p.velocities[el.particle1]) * f;
        p.radii[q] = p.radii[el.particle1];
        p.filters[q] = p.filters[el.particle1];
        RopeElement first{el.particle1, q, direction ? L - d : d};
        RopeElement second{q, el.particle2, direction ? d : L - d};
        els[e] = first;
        els.insert(els.begin() + e + 1, second);
        inserted = true;
        // Growing backwards leaves the remainder in the second element, so the index follows it.
        if (!direction) ++e;
    }

    // Shortening: a cursor element below zero length swallows its neighbour element in the
    // cursor's direction and returns the particle between them to the pool.
    while (els[e].restLength < 0.0f) {
        float leftover = els[e].restLength;
        if (direction) {
            // A tear or the rope's end leaves no neighbour to swallow, so the length stops at zero
            // and the call reports failure.
            bool next = e + 1 < static_cast<int>(els.size()) && els[e + 1].particle1 == els[e].particle2;
            if (!next) {
                els[e].restLength = 0.0f;
                ok = false;
                break;
            }
            int removed = els[e].particle2;
            els[e].particle2 = els[e + 1].particle2;
            els[e].restLength = els[e + 1].restLength + leftover;
            els.erase(els.begin() + e + 1);
            r.ReturnToPool(removed);
        } else {
            bool prev = e > 0 && els[e - 1].particle2 == els[e].particle1;
            if (!prev) {
                els[e].restLength = 0.0f;
                ok = false;
                break;
            }
            int removed = els[e].particle1;
            els[e - 1].particle2 = els[e].particle2;
            els[e - 1].restLength += leftover;
            els.erase(els.begin() + e);
            --e;
            r.ReturnToPool(removed);
        }
    }
    // The order comes first, after all splits and merges, because it recounts the active particles
    // and moves returned ones to the pool.
    r.RebuildActiveOrder();
    r.RebuildConstraintsFromElements();

    // Without new particles the cursor link spans the same stretch of rope as at the last step, so
    // the next step moves its rest length from that span's old length (this change and the ones
    // not yet stepped) instead of jumping in one substep.
    ActorConstraints& c = r.Constraints();
    c.restLengthRamps.clear();
    if (!inserted && delta != 0.0f)
        c.restLengthRamps.push_back(RestLengthRamp{e, els[e].particle1, els[e].particle2,
                                                   std::max(els[e].restLength - delta - pendingChange, 0.0f),
                                                   els[e].restLength});
    return ok;
}

}  // namespace particles
