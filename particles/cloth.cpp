#include "particles/cloth.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace particles {

void ClothBlueprint::Generate(int c, int r, float s, float particleMass, float radius, uint32_t filter) {
    c = std::max(c, 2);
    r = std::max(r, 2);
    Build(std::vector<std::string>(r, std::string(c, '#')), s, particleMass, radius, filter);
}

bool ClothBlueprint::GenerateShape(const std::vector<std::string>& mask, float s, float particleMass, float radius,
                                   uint32_t filter) {
    if (mask.size() < 2 || mask[0].size() < 2) return false;
    bool any = false;
    for (const std::string& row : mask) {
        if (row.size() != mask[0].size()) return false;
        any = any || row.find('#') != std::string::npos;
    }
    if (!any) return false;
    Build(mask, s, particleMass, radius, filter);
    return true;
}

int ClothBlueprint::Index(int column, int row) const {
    if (column < 0 || row < 0 || column >= columns || row >= rows) return -1;
    return cells_[static_cast<size_t>(row * columns + column)];
}

namespace {
// The existing cell nearest to (c, r), searched ring by ring; ties go to the first found walking
// rows from the top, so a group lands on the same cell every time.
std::pair<int, int> NearestCell(const ClothBlueprint& bp, int c, int r) {
    for (int ring = 0; ring < std::max(bp.columns, bp.rows); ++ring) {
        int best = -1, bc = 0, br = 0;
        for (int j = r - ring; j <= r + ring; ++j)
            for (int i = c - ring; i <= c + ring; ++i) {
                if (std::max(std::abs(i - c), std::abs(j - r)) != ring || !bp.HasCell(i, j)) continue;
                int d = (i - c) * (i - c) + (j - r) * (j - r);
                if (best < 0 || d < best) {
                    best = d;
                    bc = i;
                    br = j;
                }
            }
        if (best >= 0) return {bc, br};
    }
    return {c, r};
}
}  // namespace

void ClothBlueprint::Build(const std::vector<std::string>& mask, float s, float particleMass, float radius,
                           uint32_t filter) {
    ClearParticles();
    stretch.clear();
    bending.clear();
    triangles.clear();
    columns = static_cast<int>(mask[0].size());
    rows = static_cast<int>(mask.size());
    spacing = s;
    cells_.assign(static_cast<size_t>(columns * rows), -1);
    float w = particleMass > 0.0f ? 1.0f / particleMass : 0.0f;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            if (mask[j][i] != '#') continue;
            cells_[static_cast<size_t>(j * columns + i)] = ParticleCount();
            AddParticle(glm::vec3((static_cast<float>(i) - 0.5f * static_cast<float>(columns - 1)) * s, 0.0f,
                                  (0.5f * static_cast<float>(rows - 1) - static_cast<float>(j)) * s),
                        w, radius, filter);
        }
    float diag = s * 1.41421356f;
    auto link = [this](std::vector<DistanceConstraint>& out, int c0, int r0, int c1, int r1, float rest) {
        int a = Index(c0, r0), b = Index(c1, r1);
        if (a >= 0 && b >= 0) out.push_back({a, b, rest});
    };
    // Row by row from the top edge, so a cloth hung by its top is swept from where it is held.
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            if (!HasCell(i, j)) continue;
            link(stretch, i, j, i + 1, j, s);
            link(stretch, i, j, i, j + 1, s);
            if (HasCell(i + 1, j) && HasCell(i, j + 1) && HasCell(i + 1, j + 1)) {
                // One diagonal per cell is a triangle edge; the other one only resists bending
                // across it (two stiff diagonals make each cell a rigid plate that fights itself
                // wherever the cloth crumples).
                stretch.push_back({Index(i + 1, j), Index(i, j + 1), diag});
                bending.push_back({Index(i, j), Index(i + 1, j + 1), diag});
                // Counter-clockwise seen from +y: normals point up.
                triangles.insert(triangles.end(), {Index(i, j), Index(i + 1, j), Index(i, j + 1)});
                triangles.insert(triangles.end(), {Index(i + 1, j), Index(i + 1, j + 1), Index(i, j + 1)});
            }
            if (HasCell(i + 1, j)) link(bending, i, j, i + 2, j, 2.0f * s);
            if (HasCell(i, j + 1)) link(bending, i, j, i, j + 2, 2.0f * s);
        }
    int cr = columns - 1, br = rows - 1;
    const struct {
        const char* name;
        int c, r;
    } corners[] = {{"A1", cr, 0},      {"A2", 0, 0},      {"B1", cr, br},          {"B2", 0, br},
                   {"C1", cr, br / 2}, {"C2", 0, br / 2}, {"D1", (3 * cr) / 4, 0}, {"D2", cr / 4, 0}};
    for (const auto& k : corners) {
        auto [c, r] = NearestCell(*this, k.c, k.r);
        AddGroup(k.name, c, r, c, r);
    }
}

void ClothBlueprint::AddGroup(const std::string& name, int c0, int r0, int c1, int r1) {
    ParticleGroup g{name, {}};
    for (int j = std::max(r0, 0); j <= std::min(r1, rows - 1); ++j)
        for (int i = std::max(c0, 0); i <= std::min(c1, columns - 1); ++i)
            if (HasCell(i, j)) g.particleIndices.push_back(Index(i, j));
    groups.push_back(std::move(g));
}

namespace {
// Greedy colouring: each constraint takes the first colour that neither of its particles has
// used yet; the list is then ordered colour by colour (stable within a colour) and the end of each
// colour's run recorded. Constraints of one colour share no particle, so the solver projects them
// four at a time; the sweep stays Gauss-Seidel from colour to colour.
std::vector<DistanceConstraint> ColouredOrder(const std::vector<DistanceConstraint>& in, int particleCount,
                                              std::vector<int>& colourEnds) {
    std::vector<uint64_t> used(particleCount, 0);
    std::vector<int> colour(in.size(), 0);
    int colours = 1;
    bool overflow = false;
    for (size_t k = 0; k < in.size(); ++k) {
        uint64_t taken = used[in[k].p0] | used[in[k].p1];
        int c = 0;
        while (c < 63 && (taken >> c) & 1u) ++c;
        overflow = overflow || ((taken >> c) & 1u);
        colour[k] = c;
        used[in[k].p0] |= uint64_t(1) << c;
        used[in[k].p1] |= uint64_t(1) << c;
        colours = std::max(colours, c + 1);
    }
    std::vector<DistanceConstraint> out;
    out.reserve(in.size());
    colourEnds.clear();
    for (int c = 0; c < colours; ++c) {
        for (size_t k = 0; k < in.size(); ++k)
            if (colour[k] == c) out.push_back(in[k]);
        colourEnds.push_back(static_cast<int>(out.size()));
    }
    if (overflow) colourEnds.clear();  // the last colour took what did not fit: solved one by one
    return out;
}
}  // namespace

bool ClothSim::LoadBlueprint(Solver& solver, const ClothBlueprint& bp, const Pose& actorToSolver) {
    if (bp.ParticleCount() == 0) {
        solver.Report(Fault::InvalidIndex, "empty cloth blueprint");
        return false;
    }
    LoadParticles(solver, bp, actorToSolver, 0);
    ActorConstraints& c = Constraints();
    c.distanceCompliance = stretchCompliance;
    c.distances = ColouredOrder(bp.stretch, bp.ParticleCount(), c.distanceColours);
    for (DistanceConstraint& d : c.distances) d = {solverIndices_[d.p0], solverIndices_[d.p1], d.restLength};
    // Cloth bending: distances across one particle, with the bending compliance.
    c.bendCompliance = bendCompliance;
    c.bendingDistances = ColouredOrder(bp.bending, bp.ParticleCount(), c.bendingColours);
    for (DistanceConstraint& d : c.bendingDistances) d = {solverIndices_[d.p0], solverIndices_[d.p1], d.restLength};
    restPositions_ = bp.positions;
    triangles_ = bp.triangles;
    if (onBlueprintLoaded) onBlueprintLoaded(*this);
    return true;
}

void ClothSim::BuildTethers() {
    if (!solver_) return;
    std::vector<int> anchors;
    for (int k = 0; k < activeParticleCount_; ++k) {
        int i = solverIndices_[k];
        if (solver_->particles.invMasses[i] == 0.0f || solver_->IsParticleHeld(i)) anchors.push_back(k);
    }
    ActorConstraints& c = Constraints();
    c.tethers.clear();
    if (anchors.empty()) return;
    for (int k = 0; k < activeParticleCount_; ++k) {
        float best = std::numeric_limits<float>::max();
        int anchor = -1;
        for (int a : anchors) {
            float d = glm::length(restPositions_[k] - restPositions_[a]);
            if (d < best) {
                best = d;
                anchor = a;
            }
        }
        if (anchor >= 0 && anchor != k)
            c.tethers.push_back({solverIndices_[k], solverIndices_[anchor], best * tetherScale});
    }
}

}  // namespace particles
