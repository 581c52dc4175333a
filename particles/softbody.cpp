/*
 * Builds soft bodies as overlapping clusters of particles and loads them into a solver. FromMesh
 * makes one particle per vertex and gathers the clusters from the triangles; Sphere makes a round
 * mesh, passes it through FromMesh and adds two groups. LoadBlueprint then measures each cluster's
 * rest shape from the particles as they stand in the solver. The two halves share one ordering
 * rule: the whole-body cluster comes last in the list. RigidFitDeviation works on plain position
 * arrays and needs no solver.
 */
#include "particles/softbody.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace particles {

void SoftbodyBlueprint::FromMesh(const std::vector<glm::vec3>& vertices, const std::vector<int>& indices,
                                 float totalMass, float particleRadius, uint32_t filter) {
    ClearParticles();
    clusters.clear();
    triangles = indices;
    int n = static_cast<int>(vertices.size());
    // Inverse mass of one particle when the total is shared equally: 42 vertices and a total of
    // 2.1 give 20, so 0.05 each. A total of zero or less gives 0, which makes the particles
    // immovable.
    float w = n > 0 && totalMass > 0.0f ? static_cast<float>(n) / totalMass : 0.0f;
    for (const glm::vec3& v : vertices) AddParticle(v, w, particleRadius, filter);
    std::vector<std::vector<int>> ring(n);
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int e = 0; e < 3; ++e) {
            int a = indices[t + e], b = indices[t + (e + 1) % 3];
            // An edge with an index outside the vertices is skipped, so that ring is only indexed
            // within its n entries.
            if (a < 0 || b < 0 || a >= n || b >= n) continue;
            ring[a].push_back(b);
            ring[b].push_back(a);
        }
    for (int i = 0; i < n; ++i) {
        std::vector<int> c = ring[i];
        c.push_back(i);
        // An edge shared by two triangles is met twice, so a ring holds its neighbours twice.
        // Sorting brings equal entries together for unique; a repeated member would count with
        // double mass in the fit.
        std::sort(c.begin(), c.end());
        c.erase(std::unique(c.begin(), c.end()), c.end());
        if (c.size() >= 3) clusters.push_back(std::move(c));
    }
    std::vector<int> all(n);
    for (int i = 0; i < n; ++i) all[i] = i;
    // Must stay the last cluster: LoadBlueprint tells it from the vertex clusters by position
    // alone and gives it globalStiffness.
    clusters.push_back(all);
    groups.push_back(ParticleGroup{"surface", all});
}

void SoftbodyBlueprint::Sphere(float radius, int subdivisions, float totalMass, float particleRadius, uint32_t filter) {
    const float t = 1.61803399f;
    std::vector<glm::vec3> v = {{-1, t, 0},  {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                                {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<int> f = {0, 11, 5,  0, 5,  1, 0, 1, 7, 0, 7,  10, 0, 10, 11, 1, 5, 9, 5, 11,
                          4, 11, 10, 2, 10, 7, 6, 7, 1, 8, 3,  9,  4, 3,  4,  2, 3, 2, 6, 3,
                          6, 8,  3,  8, 9,  4, 9, 5, 2, 4, 11, 6,  2, 10, 8,  6, 7, 9, 8, 1};
    for (glm::vec3& p : v) p = glm::normalize(p);
    for (int s = 0; s < std::clamp(subdivisions, 0, 4); ++s) {
        // Midpoints already made in this pass, by edge. Each pass splits new edges, so the map
        // starts empty again.
        std::map<std::pair<int, int>, int> mid;
        auto middle = [&](int a, int b) {
            // The two triangles at an edge name it in opposite directions. Ordering the key lets
            // both find the same midpoint; otherwise the surface would split along the edge into
            // separate particles.
            std::pair<int, int> key(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            v.push_back(glm::normalize(v[a] + v[b]));
            int i = static_cast<int>(v.size()) - 1;
            mid[key] = i;
            return i;
        };
        std::vector<int> g;
        for (size_t k = 0; k < f.size(); k += 3) {
            int a = f[k], b = f[k + 1], c = f[k + 2];
            int ab = middle(a, b), bc = middle(b, c), ca = middle(c, a);
            // One triangle becomes three corner triangles and a middle one, all wound like the
            // original. The first pass adds a vertex for each of the 30 edges: 12 + 30 = 42.
            g.insert(g.end(), {a, ab, ca, b, bc, ab, c, ca, bc, ab, bc, ca});
        }
        f = std::move(g);
    }
    // Scaled only now, because the subdivision puts each midpoint at unit length.
    for (glm::vec3& p : v) p *= radius;
    FromMesh(v, f, totalMass, particleRadius, filter);
    ParticleGroup top{"top", {}}, bottom{"bottom", {}};
    for (int i = 0; i < static_cast<int>(v.size()); ++i) {
        if (v[i].y > 0.5f * radius) top.particleIndices.push_back(i);
        if (v[i].y < -0.5f * radius) bottom.particleIndices.push_back(i);
    }
    groups.push_back(top);
    groups.push_back(bottom);
}

float RigidFitDeviation(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& rest) {
    size_t n = std::min(positions.size(), rest.size());
    if (n == 0) return 0.0f;
    glm::vec3 c(0.0f), c0(0.0f);
    for (size_t i = 0; i < n; ++i) {
        c += positions[i];
        c0 += rest[i];
    }
    c /= static_cast<float>(n);
    c0 /= static_cast<float>(n);
    glm::mat3 A(0.0f);
    // Each particle counts the same here, whatever its mass, unlike in the mass-weighted cluster
    // fit of the solver.
    for (size_t i = 0; i < n; ++i) A += glm::outerProduct(positions[i] - c, rest[i] - c0);
    glm::quat q(1.0f, 0.0f, 0.0f, 0.0f);
    // Cold start: enough iterations to reach the rotation from any turn of the body.
    for (int pass = 0; pass < 8; ++pass) q = ExtractRotation(A, q, 16);
    float worst = 0.0f;
    for (size_t i = 0; i < n; ++i) worst = std::max(worst, glm::length(positions[i] - (c + q * (rest[i] - c0))));
    return worst;
}

// Stiffnesses and beta are copied into the clusters here, so changing them on the actor later has
// no effect until the next load.
bool SoftbodySim::LoadBlueprint(Solver& solver, const SoftbodyBlueprint& bp, const Pose& actorToSolver) {
    if (bp.ParticleCount() == 0) {
        solver.Report(Fault::InvalidIndex, "empty soft-body blueprint");
        return false;
    }
    LoadParticles(solver, bp, actorToSolver, 0);
    ActorConstraints& c = Constraints();
    c.clusters.clear();
    c.clusterParticles.clear();
    c.clusterRest.clear();
    c.clusterMasses.clear();
    const std::vector<glm::vec3>& x = solver.particles.positions;
    const std::vector<float>& w = solver.particles.invMasses;
    for (size_t k = 0; k < bp.clusters.size(); ++k) {
        const std::vector<int>& members = bp.clusters[k];
        ShapeMatchingCluster cl;
        cl.first = static_cast<int>(c.clusterParticles.size());
        cl.count = static_cast<int>(members.size());
        cl.stiffness = k + 1 == bp.clusters.size() ? globalStiffness : localStiffness;
        glm::vec3 com(0.0f);
        float mass = 0.0f;
        for (int a : members) {
            int i = solverIndices_[a];
            // An immovable particle has no finite mass, so it gets a very large one: the centre
            // then lies almost on it and the sums stay finite.
            float m = w[i] > 0.0f ? 1.0f / w[i] : 1e6f;
            com += x[i] * m;
            mass += m;
        }
        com /= std::max(mass, 1e-12f);
        glm::mat3 Aqq(0.0f);
        cl.mass = mass;
        for (int a : members) {
            int i = solverIndices_[a];
            glm::vec3 q = x[i] - com;
            float m = w[i] > 0.0f ? 1.0f / w[i] : 1e6f;
            c.clusterParticles.push_back(i);
            c.clusterRest.push_back(q);
            c.clusterMasses.push_back(m);
            // Kept for SolveShapeMatching, which subtracts the shift of the centre times this sum
            // instead of making a second pass over the members.
            cl.restMoment += q * m;
            Aqq += glm::outerProduct(q * m, q);
        }
        cl.rotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
        // Linear deformations need a rest shape that spans all three axes: a flat or straight
        // cluster (tiny determinant against its size) stays rigid.
        float size = Aqq[0][0] + Aqq[1][1] + Aqq[2][2];
        float det = glm::determinant(Aqq);
        // The cube of size makes the test independent of scale. Moments 1, 1 and 0.0005 give a
        // limit near 0.0008 and a determinant of 0.0005, so that cluster stays rigid.
        if (beta > 0.0f && size > 0.0f && std::isfinite(det) && det > 1e-4f * size * size * size) {
            cl.beta = std::min(beta, 1.0f);
            cl.restInverse = glm::inverse(Aqq);
        }
        c.clusters.push_back(cl);
    }
    triangles_ = bp.triangles;
    if (onBlueprintLoaded) onBlueprintLoaded(*this);
    return true;
}

}  // namespace particles
