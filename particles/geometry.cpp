/*
 * Turns simulated particles into render geometry. A rope's particles become world-space polylines,
 * which are decimated, smoothed and given a moving frame at each point; the ribbon and tube
 * builders then read those frames. The frames stay as they were until the next update, so the
 * smoother has to be updated after the particles move and before a mesh is built or a section is
 * sampled. Actor meshes skip the smoother and take their vertices straight from the particle
 * positions. Each builder clears its output buffers first, so one buffer holds one mesh.
 */
#include "particles/geometry.h"

#include <algorithm>
#include <cmath>

namespace particles {

namespace {
// Takes an axis that is not close to t and removes its part along t. Expects t of unit length, as
// the subtraction is a projection only then. The switch at 0.9 keeps the remainder well away from
// zero: t = (0, 1, 0) would cancel the y axis completely, so x is used.
glm::vec3 Perpendicular(const glm::vec3& t) {
    glm::vec3 a = std::fabs(t.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
    glm::vec3 n = a - t * glm::dot(a, t);
    float len = glm::length(n);
    return len > 1e-9f ? n / len : glm::vec3(0, 1, 0);
}
}  // namespace

// The vectors keep their capacity, so refilling the same buffers for a mesh of similar size need
// not allocate.
void MeshBuffers::Clear() {
    positions.clear();
    normals.clear();
    uvs.clear();
    colors.clear();
    indices.clear();
}

// Rebuilds the polylines from the element list. Without a solver the lists stay empty, and the
// call below then drops the old chunks too.
void PathSmoother::Update(const RopeSim& rope) {
    points_.clear();
    radii_.clear();
    const Solver* s = rope.GetSolver();
    if (s) {
        const std::vector<RopeElement>& els = rope.Elements();
        for (size_t e = 0; e < els.size(); ++e) {
            // An element that does not start at the particle where the previous one ended opens a
            // new polyline. Elements 0-1, 1-2, 5-6 give the chunks {0, 1, 2} and {5, 6}, so no
            // geometry spans the gap.
            if (e == 0 || els[e - 1].particle2 != els[e].particle1) {
                points_.emplace_back();
                radii_.emplace_back();
                points_.back().push_back(s->SolverToWorldPoint(s->particles.positions[els[e].particle1]));
                radii_.back().push_back(s->particles.radii[els[e].particle1]);
            }
            points_.back().push_back(s->SolverToWorldPoint(s->particles.positions[els[e].particle2]));
            radii_.back().push_back(s->particles.radii[els[e].particle2]);
        }
    }
    UpdateFromPoints(points_, radii_);
}

void PathSmoother::UpdateFromPoints(const std::vector<std::vector<glm::vec3>>& points,
                                    const std::vector<std::vector<float>>& radii) {
    chunks_.clear();
    // Full decimation tolerates a bend of 10 degrees, 0.5 one of 5 degrees. A smaller angle has a
    // larger cosine, hence the "greater than" test below.
    float cosLimit = std::cos(glm::radians(std::clamp(decimation, 0.0f, 1.0f) * 10.0f));
    for (size_t c = 0; c < points.size(); ++c) {
        // Decimation: drop interior points where the direction barely changes.
        std::vector<glm::vec3> p;
        std::vector<float> r;
        for (size_t k = 0; k < points[c].size(); ++k) {
            float radius = k < radii[c].size() ? radii[c][k] : 0.0f;
            if (decimation > 0.0f && p.size() >= 2) {
                // The first vector spans the whole run merged so far, not just its last piece, so
                // a slow curve adds up against it until a point is kept.
                glm::vec3 a = p.back() - p[p.size() - 2], b = points[c][k] - p.back();
                float la = glm::length(a), lb = glm::length(b);
                if (la > 1e-9f && lb > 1e-9f && glm::dot(a, b) / (la * lb) > cosLimit) {
                    p.back() = points[c][k];  // extend the straight run instead of adding a point
                    r.back() = radius;
                    continue;
                }
            }
            p.push_back(points[c][k]);
            r.push_back(radius);
        }
        // Chaikin smoothing: each segment is replaced by points at 1/4 and 3/4; ends kept.
        for (int s = 0; s < std::clamp(smoothing, 0, 4) && p.size() >= 3; ++s) {
            std::vector<glm::vec3> q{p.front()};
            std::vector<float> qr{r.front()};
            // A pass turns n points into 2n (3 become 6, then 12), so the cap of four passes
            // limits growth to 16 times.
            for (size_t k = 0; k + 1 < p.size(); ++k) {
                q.push_back(p[k] * 0.75f + p[k + 1] * 0.25f);
                q.push_back(p[k] * 0.25f + p[k + 1] * 0.75f);
                qr.push_back(r[k] * 0.75f + r[k + 1] * 0.25f);
                qr.push_back(r[k] * 0.25f + r[k + 1] * 0.75f);
            }
            q.push_back(p.back());
            qr.push_back(r.back());
            p = std::move(q);
            r = std::move(qr);
        }
        // Frames by parallel transport of the normal, then twist about the tangent.
        std::vector<RopeFrame> frames(p.size());
        float dist = 0.0f;
        glm::vec3 normal(0.0f);
        for (size_t k = 0; k < p.size(); ++k) {
            // Central difference inside the chunk, one-sided at its ends, where the clamped index
            // falls back to the point itself.
            glm::vec3 d = p[std::min(k + 1, p.size() - 1)] - p[k > 0 ? k - 1 : 0];
            float len = glm::length(d);
            // Coincident neighbours give no direction: the previous tangent is reused, or +z at
            // the start, which also covers a chunk of one point.
            glm::vec3 t = len > 1e-9f ? d / len : (k > 0 ? frames[k - 1].tangent : glm::vec3(0, 0, 1));
            if (k > 0) dist += glm::length(p[k] - p[k - 1]);
            if (k == 0)
                normal = Perpendicular(t);
            else {
                // Carrying the last normal over and only removing its part along the new tangent
                // keeps the frame from spinning between neighbouring points.
                normal -= t * glm::dot(normal, t);
                float nl = glm::length(normal);
                normal = nl > 1e-6f ? normal / nl : Perpendicular(t);
            }
            // Twist is in degrees per unit of length: 90 at distance 2 turns the frame by 180. It
            // goes into a copy, because turning the carried normal would add the twist again at
            // each point.
            glm::vec3 n = glm::angleAxis(glm::radians(twist * dist), t) * normal;
            frames[k] = RopeFrame{p[k], t, n, glm::cross(t, n), r[k], dist};
        }
        // Empty chunks are never stored; the length and section queries call back() on each chunk
        // without checking.
        if (!frames.empty()) chunks_.push_back(std::move(frames));
    }
}

// Distance restarts at zero in each chunk, so the last frame holds the chunk's length and gaps
// between chunks count for nothing.
float PathSmoother::SmoothLength() const {
    float l = 0.0f;
    for (const std::vector<RopeFrame>& c : chunks_) l += c.back().distance;
    return l;
}

// Maps mu to a length over all chunks. With chunks of length 2 and 3, mu = 0.6 gives 3, which is 1
// into the second chunk. The returned distance is local to that chunk, and without chunks the
// result is a default frame.
RopeFrame PathSmoother::GetSectionAt(float mu) const {
    float target = std::clamp(mu, 0.0f, 1.0f) * SmoothLength();
    for (size_t c = 0; c < chunks_.size(); ++c) {
        const std::vector<RopeFrame>& f = chunks_[c];
        float len = f.back().distance;
        if (target > len && c + 1 < chunks_.size()) {
            target -= len;
            continue;
        }
        for (size_t k = 1; k < f.size(); ++k)
            if (f[k].distance >= target) {
                float span = f[k].distance - f[k - 1].distance;
                float t = span > 1e-9f ? (target - f[k - 1].distance) / span : 0.0f;
                // Tangent, normal and binormal come unblended from the earlier frame; only
                // position and thickness are interpolated.
                RopeFrame r = f[k - 1];
                r.position = f[k - 1].position + (f[k].position - f[k - 1].position) * t;
                r.thickness = f[k - 1].thickness + (f[k].thickness - f[k - 1].thickness) * t;
                r.distance = target;
                return r;
            }
        // Reached when rounding leaves the target just past the end, or when the chunk has a
        // single frame.
        return f.back();
    }
    return RopeFrame{};
}

// Unit radius, so the frame's thickness sets the size. The first vertex is not repeated at the
// end; the extrusion closes the ring itself.
RopeSection RopeSection::Circle(int segments) {
    RopeSection s;
    segments = std::max(segments, 3);
    for (int k = 0; k < segments; ++k) {
        float a = 6.28318531f * static_cast<float>(k) / static_cast<float>(segments);
        s.vertices.emplace_back(std::cos(a), std::sin(a));
    }
    return s;
}

// Builds a flat ribbon turned towards viewPosition, which must be in the same space as the frames.
// It has to be rebuilt when the viewer moves.
void BuildRopeLine(const PathSmoother& path, const glm::vec3& viewPosition, float thicknessScale, glm::vec2 uvScale,
                   glm::vec4 color, MeshBuffers& out) {
    out.Clear();
    for (const std::vector<RopeFrame>& chunk : path.Chunks()) {
        uint32_t base = static_cast<uint32_t>(out.positions.size());
        for (const RopeFrame& f : chunk) {
            glm::vec3 toView = viewPosition - f.position;
            glm::vec3 side = glm::cross(f.tangent, toView);
            float sl = glm::length(side);
            // Looking straight along the rope makes the cross product vanish, so the frame's
            // binormal gives the width direction.
            side = sl > 1e-9f ? side / sl : f.binormal;
            glm::vec3 n = glm::cross(side, f.tangent);
            float w = f.thickness * thicknessScale;
            for (int s = 0; s < 2; ++s) {
                out.positions.push_back(f.position + side * (s == 0 ? -w : w));
                out.normals.push_back(n);
                out.uvs.emplace_back(static_cast<float>(s) * uvScale.x, f.distance * uvScale.y);
                out.colors.push_back(color);
            }
        }
        for (uint32_t k = 0; k + 1 < chunk.size(); ++k) {
            // Frame k owns vertices a and a + 1, the next frame a + 2 and a + 3. Counting from the
            // chunk's base keeps separate chunks unconnected.
            uint32_t a = base + 2 * k;
            out.indices.insert(out.indices.end(), {a, a + 2, a + 1, a + 1, a + 2, a + 3});
        }
    }
}

// Sweeps the section along each chunk and joins neighbouring rings with quads; the ends stay open.
// A section of fewer than three vertices leaves the output empty.
void BuildRopeExtruded(const PathSmoother& path, const RopeSection& section, float thicknessScale, glm::vec2 uvScale,
                       glm::vec4 color, MeshBuffers& out) {
    out.Clear();
    uint32_t ring = static_cast<uint32_t>(section.vertices.size()) + 1;  // seam vertex repeated
    if (section.vertices.size() < 3) return;
    for (const std::vector<RopeFrame>& chunk : path.Chunks()) {
        uint32_t base = static_cast<uint32_t>(out.positions.size());
        for (const RopeFrame& f : chunk) {
            float w = f.thickness * thicknessScale;
            for (uint32_t v = 0; v < ring; ++v) {
                glm::vec2 s = section.vertices[v % section.vertices.size()];
                glm::vec3 offset = f.normal * s.x + f.binormal * s.y;
                float ol = glm::length(offset);
                out.positions.push_back(f.position + offset * w);
                out.normals.push_back(ol > 1e-9f ? offset / ol : f.normal);
                // The repeated vertex lets u reach its full value at the seam: four section
                // vertices give u = 0, 0.25, 0.5, 0.75, 1 before scaling, with the first and last
                // at the same position.
                out.uvs.emplace_back(static_cast<float>(v) / static_cast<float>(ring - 1) * uvScale.x,
                                     f.distance * uvScale.y);
                out.colors.push_back(color);
            }
        }
        for (uint32_t k = 0; k + 1 < chunk.size(); ++k)
            for (uint32_t v = 0; v + 1 < ring; ++v) {
                uint32_t a = base + k * ring + v, b = a + ring;
                out.indices.insert(out.indices.end(), {a, b, a + 1, a + 1, b, b + 1});
            }
    }
}

// Triangle entries index the actor's own particles, from 0 to n - 1, and so match the vertex order
// directly.
void BuildActorMesh(const Actor& actor, const std::vector<int>& triangles, MeshBuffers& out) {
    out.Clear();
    int n = static_cast<int>(actor.SolverIndices().size());
    for (int k = 0; k < n; ++k) {
        out.positions.push_back(actor.GetParticlePosition(k));
        out.uvs.emplace_back(0.0f);
        out.colors.emplace_back(1.0f);
    }
    out.normals.assign(n, glm::vec3(0.0f));
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        int a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
        // A triangle with an index out of range is dropped whole, adding neither indices nor
        // normals.
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;
        // The cross product's length is twice the area: area-weighted vertex normals.
        glm::vec3 nrm = glm::cross(out.positions[b] - out.positions[a], out.positions[c] - out.positions[a]);
        out.normals[a] += nrm;
        out.normals[b] += nrm;
        out.normals[c] += nrm;
        out.indices.insert(out.indices.end(),
                           {static_cast<uint32_t>(a), static_cast<uint32_t>(b), static_cast<uint32_t>(c)});
    }
    for (glm::vec3& nrm : out.normals) {
        float l = glm::length(nrm);
        // A vertex without a triangle, or with only degenerate ones, still has a zero sum and gets
        // the up vector instead of a division by zero.
        nrm = l > 1e-12f ? nrm / l : glm::vec3(0, 1, 0);
    }
}

}  // namespace particles
