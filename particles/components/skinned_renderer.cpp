/*
 * Draws a soft body as a closed skin that follows its particles. Bind builds a sphere around the
 * rest particles, adds optional eyes and ties each vertex to its nearest particles. LateUpdate
 * binds on first use, then fits the body's rotation, blends the vertices, moves them out of solid
 * colliders, computes normals and fills the mesh of the DynamicMeshRenderer on the same object.
 * The drawn positions stay in scratch_, where DeepestDrawnPenetration measures them, and rotation_
 * carries over as the next fit's starting point.
 */
#include "particles/components/skinned_renderer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/graphics/mesh_renderer.h"
#include "particles/components/actors.h"
#include "particles/components/renderers.h"
#include "particles/components/solver_components.h"
#include "particles/softbody.h"
#include "particles/solver.h"

namespace engine {

namespace {

// Slots per vertex in the flat influences_ array: vertex v owns entries 4v to 4v+3. With fewer
// than four particles the spare slots keep weight 0.
constexpr int kInfluences = 4;

// The rotation part of A (Mueller et al. 2016: "A robust method to extract the rotational part
// of deformations"), improving `q` in place; A's columns are compared with the rotated axes.
void ExtractRotation(const glm::mat3& A, Quat& q, int iterations) {
    for (int k = 0; k < iterations; ++k) {
        const glm::mat3 R = glm::mat3_cast(q);
        // The cross products vanish once the axes line up, so omega is the turn still missing. It
        // is only an estimate: for undeformed unit axes 0.1 rad off, the step is 0.2 / 2.99, about
        // 0.067, hence the repeated rounds. The small term keeps the division finite when A is
        // zero.
        const Vec3 omega =
            (glm::cross(R[0], A[0]) + glm::cross(R[1], A[1]) + glm::cross(R[2], A[2])) *
            (1.0f / (std::abs(glm::dot(R[0], A[0]) + glm::dot(R[1], A[1]) + glm::dot(R[2], A[2])) + 1e-9f));
        const float w = glm::length(omega);
        // Written as a negated test so that NaN also stops the loop, leaving q as it was; it also
        // avoids dividing by a zero angle below.
        if (!(w > 1e-9f)) break;
        q = glm::normalize(glm::angleAxis(w, omega / w) * q);
    }
}

// An icosphere of `radius` around `centre`, appended to the vertex and index lists.
void AppendSphere(Vec3 centre, Vec3 scale, int subdivisions, std::vector<Vec3>& vertices,
                  std::vector<uint32_t>& indices) {
    particles::SoftbodyBlueprint sphere;
    sphere.Sphere(1, subdivisions, 1, 0.01f);
    // Taken before the vertices are added, so the new triangles point at their own sphere: with 42
    // vertices already present, index 0 becomes 42.
    const uint32_t base = static_cast<uint32_t>(vertices.size());
    for (const Vec3& p : sphere.positions) vertices.push_back(centre + p * scale);
    for (int i : sphere.triangles) indices.push_back(base + static_cast<uint32_t>(i));
}

// Calls `visit(index, collider)` for each collider of `actor`'s solver that is solid to the
// actor's particles (enabled, not a sensor, filters that meet).
template <typename Visit>
void ForSolidColliders(const ParticleActor& actor, Visit visit) {
    const ParticleSolver* owner = actor.solver();
    if (!owner || actor.solverIndices().empty()) return;
    const particles::Solver& solver = owner->solver();
    // The first particle's filter stands for the whole actor; the empty check above is what makes
    // front() valid.
    const uint32_t filter = solver.particles.filters[static_cast<size_t>(actor.solverIndices().front())];
    for (int c = 0; c < solver.ColliderSlotCount(); ++c) {
        if (!solver.IsColliderValid(c)) continue;
        const particles::SimCollider& col = solver.GetCollider(c);
        if (col.enabled && !col.sensor && particles::FiltersCollide(filter, col.filter)) visit(c, col);
    }
}

}  // namespace

void SkinnedParticleRenderer::Awake() { ActorMaterial(gameObject()).color = material; }

// Stores the colour as well as applying it, because LateUpdate copies material to the renderer and
// would undo a change made there alone.
void SkinnedParticleRenderer::SetMaterial(Color color) {
    material = color;
    ActorMaterial(gameObject()).color = color;
}

// Returns false, leaving the earlier binding alone, when there are no rest particles; that also
// keeps the averages below from dividing by zero.
bool SkinnedParticleRenderer::Bind(const ParticleActor& actor) {
    const particles::ParticleBlueprint* blueprint = actor.sourceBlueprint();
    if (!blueprint || blueprint->positions.empty()) return false;
    restParticles_ = blueprint->positions;
    restCentre_ = Vec3(0);
    for (const Vec3& p : restParticles_) restCentre_ += p;
    restCentre_ /= static_cast<float>(restParticles_.size());
    float radius = 0;
    for (const Vec3& p : restParticles_) radius += glm::length(p - restCentre_);
    // The skin's radius is the mean particle distance plus inflate: 0.5 and 0.05 give 0.55.
    radius = radius / static_cast<float>(restParticles_.size()) + inflate;

    rest_.clear();
    indices_.clear();
    colors_.clear();
    AppendSphere(restCentre_, Vec3(radius), std::clamp(subdivisions, 0, 4), rest_, indices_);
    colors_.assign(rest_.size(), Vec4(1));
    if (eyes && glm::length(faceDirection) > 0) {
        // Two flattened dark eyes on the front, a little above the middle, just out of the surface.
        const Vec3 front = glm::normalize(faceDirection);
        const Vec3 up0(0, 1, 0);
        // If the face points almost straight up or down the cross product nearly vanishes, so the
        // x axis stands in for the side. For a face along +z, side is +x and up is +y.
        const Vec3 side =
            glm::length(glm::cross(up0, front)) > 1e-3f ? glm::normalize(glm::cross(up0, front)) : Vec3(1, 0, 0);
        const Vec3 up = glm::cross(front, side);
        for (float s : {-1.0f, 1.0f}) {
            const Vec3 dir = glm::normalize(front + side * (0.38f * s) + up * 0.3f);
            AppendSphere(restCentre_ + dir * (radius * 0.97f), Vec3(radius * 0.13f), 1, rest_, indices_);
            // Only the entries added by resize take the eye colour; the body's vertices, appended
            // first, stay white.
            colors_.resize(rest_.size(), Vec4(eyeColor.r, eyeColor.g, eyeColor.b, eyeColor.a));
        }
    }
    // Each vertex follows its nearest particles, nearer ones more.
    influences_.assign(rest_.size() * kInfluences, Influence{0, 0});
    std::vector<std::pair<float, int>> order(restParticles_.size());
    for (size_t v = 0; v < rest_.size(); ++v) {
        for (size_t i = 0; i < restParticles_.size(); ++i)
            order[i] = {glm::distance(rest_[v], restParticles_[i]), static_cast<int>(i)};
        const int k = std::min<int>(kInfluences, static_cast<int>(order.size()));
        // Equal distances are ordered by particle index, so the choice is repeatable.
        std::partial_sort(order.begin(), order.begin() + k, order.end());
        float total = 0;
        for (int j = 0; j < k; ++j) {
            // Inverse square weighting: distances 0.1 and 0.2 give about 99 and 25, or shares of
            // 0.8 and 0.2. The added term covers a vertex lying exactly on a particle.
            const float w = 1.0f / (order[static_cast<size_t>(j)].first * order[static_cast<size_t>(j)].first + 1e-4f);
            influences_[v * kInfluences + static_cast<size_t>(j)] = {order[static_cast<size_t>(j)].second, w};
            total += w;
        }
        // The weights must sum to 1, or the blended vertices would be scaled towards or away from
        // the world origin.
        for (int j = 0; j < k; ++j) influences_[v * kInfluences + static_cast<size_t>(j)].weight /= total;
    }
    rotation_ = Quat(1, 0, 0, 0);
    return true;
}

void SkinnedParticleRenderer::LateUpdate() {
    DynamicMeshRenderer& out = ActorMaterial(gameObject());
    out.color = material;
    ParticleActor* actor = GetComponent<ParticleActor>();
    render::DynamicMesh& mesh = out.mesh();
    // The order matters: actor is tested before use, and Bind runs only for a loaded actor with no
    // skin yet. A particle count that differs from the bound one gives an empty mesh, since the
    // influences index particles by their bound numbers.
    if (!actor || !actor->isLoaded() || (rest_.empty() && !Bind(*actor)) ||
        actor->activeParticleCount() != static_cast<int>(restParticles_.size())) {
        mesh.positions.clear();
        mesh.normals.clear();
        mesh.indices.clear();
        mesh.colors.clear();
        return;
    }
    actor->solver()->SyncSpace();
    const size_t n = restParticles_.size();
    current_.resize(n);
    Vec3 centre(0);
    for (size_t i = 0; i < n; ++i) centre += current_[i] = actor->GetParticlePosition(static_cast<int>(i));
    centre /= static_cast<float>(n);
    // The body's overall rotation: the best fit of its particles to their rest shape.
    glm::mat3 A(0.0f);
    // Subtracting both centres removes the movement, leaving only turn and deformation in A. The
    // centres must be the same kind of plain average.
    for (size_t i = 0; i < n; ++i) A += glm::outerProduct(current_[i] - centre, restParticles_[i] - restCentre_);
    ExtractRotation(A, rotation_, 8);
    const glm::mat3 R = glm::mat3_cast(rotation_);

    scratch_.positions.resize(rest_.size());
    for (size_t v = 0; v < rest_.size(); ++v) {
        Vec3 p(0);
        for (int j = 0; j < kInfluences; ++j) {
            const Influence& in = influences_[v * kInfluences + static_cast<size_t>(j)];
            if (in.weight <= 0) continue;
            const size_t i = static_cast<size_t>(in.particle);
            // Each particle carries the vertex's rest offset, turned with the body: offset (0.1,
            // 0, 0) from a particle now at (2, 1, 0), after a quarter turn about z, lands at (2,
            // 1.1, 0).
            p += in.weight * (current_[i] + R * (rest_[v] - restParticles_[i]));
        }
        scratch_.positions[v] = p;
    }
    // Runs after all vertices are blended and before the normals, so the shading matches the
    // surface as pushed out.
    KeepOutOfColliders(*actor);
    // Area-weighted vertex normals of the deformed surface.
    scratch_.normals.assign(rest_.size(), Vec3(0));
    for (size_t t = 0; t + 2 < indices_.size(); t += 3) {
        const uint32_t a = indices_[t], b = indices_[t + 1], c = indices_[t + 2];
        // Left unnormalised on purpose of the sum: its length is twice the triangle's area, which
        // gives larger triangles more say.
        const Vec3 nrm =
            glm::cross(scratch_.positions[b] - scratch_.positions[a], scratch_.positions[c] - scratch_.positions[a]);
        scratch_.normals[a] += nrm;
        scratch_.normals[b] += nrm;
        scratch_.normals[c] += nrm;
    }
    for (Vec3& nrm : scratch_.normals) {
        const float l = glm::length(nrm);
        // A vertex whose triangles have collapsed has no usable direction and takes straight up.
        nrm = l > 1e-12f ? nrm / l : Vec3(0, 1, 0);
    }
    mesh.positions.assign(scratch_.positions.begin(), scratch_.positions.end());
    mesh.normals.assign(scratch_.normals.begin(), scratch_.normals.end());
    mesh.indices.assign(indices_.begin(), indices_.end());
    mesh.colors.assign(colors_.begin(), colors_.end());
    out.useWorldSpace = true;
}

void SkinnedParticleRenderer::KeepOutOfColliders(const ParticleActor& actor) {
    std::vector<Vec3>& drawn = scratch_.positions;
    if (drawn.empty()) return;
    Vec3 lo = drawn.front(), hi = drawn.front();
    for (const Vec3& v : drawn) lo = glm::min(lo, v), hi = glm::max(hi, v);
    const Vec3 centre = (lo + hi) * 0.5f;
    // Half the box diagonal: a 2 by 1 by 2 box gives 1.5.
    const float reach = glm::length(hi - lo) * 0.5f;
    ForSolidColliders(actor, [&](int, const particles::SimCollider& col) {
        // Only a collider that comes within the mesh's bounding sphere can hold a vertex.
        if (particles::ClosestPoint(col.shape, col.pose, centre).distance > reach) return;
        for (Vec3& v : drawn) {
            const particles::SurfacePoint s = particles::ClosestPoint(col.shape, col.pose, v);
            // A negative distance means inside, and the vertex moves to the nearest surface point.
            // Colliders act in slot order, each on the positions the earlier ones left.
            if (s.distance < 0) v = s.point;
        }
    });
}

// Measures the positions left by the last skin update and returns 0 when no vertex is inside a
// collider. The collider output is written only when a depth above 0 is found, so the caller
// should set it beforehand.
float SkinnedParticleRenderer::DeepestDrawnPenetration(int* collider) const {
    const ParticleActor* actor = GetComponent<ParticleActor>();
    float worst = 0;
    if (!actor || !actor->isLoaded()) return worst;
    ForSolidColliders(*actor, [&](int c, const particles::SimCollider& col) {
        for (const Vec3& v : scratch_.positions) {
            const float depth = -particles::ClosestPoint(col.shape, col.pose, v).distance;
            if (depth <= worst) continue;
            worst = depth;
            if (collider) *collider = c;
        }
    });
    return worst;
}

}  // namespace engine
