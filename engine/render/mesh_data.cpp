/*
 * Builds triangle meshes from three kinds of piece: flat squares, bands of rings turned around the
 * y axis, and discs. Each piece appends to a MeshData and offsets its indices by the positions
 * already there, so one mesh can hold several pieces. A box is six squares, a sphere or capsule a
 * single band from pole to pole, a cylinder a band closed by two discs. The last two functions
 * take plain vertex arrays instead: one reports the first inconsistency it meets, the other finds
 * the enclosing axis-aligned box.
 */
#include "engine/render/mesh_data.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/constants.hpp>

namespace engine::render {

namespace {

// Appends the square centred at `center` spanned by ±u and ±v; cross(u, v) is its normal.
void AddFace(MeshData& mesh, glm::vec3 center, glm::vec3 u, glm::vec3 v) {
    // u and v must be non-zero and not parallel, or the cross product is zero and has no direction
    // to normalize.
    const glm::vec3 normal = glm::normalize(glm::cross(u, v));
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    // The corners run around the square so that triangles 0,1,2 and 0,2,3 both wind along cross(u,
    // v); swapping u and v flips normal and winding together. Every face gets its own four
    // vertices, which keeps the edges of a box sharp.
    for (glm::vec3 corner : {center - u - v, center + u - v, center + u + v, center - u + v}) {
        mesh.positions.push_back(corner);
        mesh.normals.push_back(normal);
    }
    for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
}

// One ring of a surface of revolution around y: ring radius, height and the normal's
// radial and vertical parts.
struct Ring {
    // The normal is kept apart from the radius because a pole has radius 0 yet still needs a
    // direction. Its two parts need not have unit length, as AddLathe normalizes them.
    float radius, y, normalRadial, normalY;
};

// Joins rings ordered from top to bottom into a closed band of `segments` quads each.
void AddLathe(MeshData& mesh, const std::vector<Ring>& rings, int segments) {
    const auto base = static_cast<std::uint32_t>(mesh.positions.size());
    // The last column repeats the first one's angle a full turn later, so quad j can use column j
    // + 1 without wrapping: 32 segments give 33 vertices per ring.
    const auto columns = static_cast<std::uint32_t>(segments + 1);
    for (const Ring& ring : rings) {
        for (int j = 0; j <= segments; ++j) {
            const float phi = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(segments);
            const float c = std::cos(phi), s = std::sin(phi);
            mesh.positions.emplace_back(ring.radius * c, ring.y, ring.radius * s);
            mesh.normals.push_back(
                glm::normalize(glm::vec3(ring.normalRadial * c, ring.normalY, ring.normalRadial * s)));
        }
    }
    for (std::uint32_t k = 0; k + 1 < rings.size(); ++k) {
        for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
            // a and b lie on the upper ring, c and d below them. Rings passed from bottom to top
            // would turn the triangles inward while the normals still pointed outward.
            const std::uint32_t a = base + k * columns + j, b = a + 1, c = a + columns, d = c + 1;
            // Skip the triangle that collapses at a pole.
            if (rings[k].radius > 0.0f) mesh.indices.insert(mesh.indices.end(), {a, b, c});
            if (rings[k + 1].radius > 0.0f) mesh.indices.insert(mesh.indices.end(), {b, d, c});
        }
    }
}

// Flat disc at height y facing +y (up) or -y.
void AddDisc(MeshData& mesh, float radius, float y, bool up, int segments) {
    const auto center = static_cast<std::uint32_t>(mesh.positions.size());
    const glm::vec3 normal(0.0f, up ? 1.0f : -1.0f, 0.0f);
    mesh.positions.emplace_back(0.0f, y, 0.0f);
    mesh.normals.push_back(normal);
    for (int j = 0; j <= segments; ++j) {
        const float phi = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(segments);
        mesh.positions.emplace_back(radius * std::cos(phi), y, radius * std::sin(phi));
        mesh.normals.push_back(normal);
    }
    for (std::uint32_t j = 0; j < static_cast<std::uint32_t>(segments); ++j) {
        const std::uint32_t p = center + 1 + j, q = p + 1;
        // The angle grows from +x towards +z, which is clockwise seen from above, so the upward
        // disc swaps p and q to wind along its normal.
        if (up)
            mesh.indices.insert(mesh.indices.end(), {center, q, p});
        else
            mesh.indices.insert(mesh.indices.end(), {center, p, q});
    }
}

// Rings of a hemisphere-capped shape from the top pole to the bottom pole; `halfGap` lifts
// the upper half and lowers the lower half (0 gives a sphere).
std::vector<Ring> CappedRings(float radius, float halfGap, int rings) {
    std::vector<Ring> out;
    // Odd counts round down to keep both halves equal: 5 gives 4 bands. The callers pass at least
    // 2, since half = 0 would divide by zero below.
    const int half = rings / 2;
    for (int i = 0; i <= half; ++i) {
        const float theta = glm::pi<float>() * static_cast<float>(i) / static_cast<float>(2 * half);
        out.push_back({radius * std::sin(theta), halfGap + radius * std::cos(theta), std::sin(theta), std::cos(theta)});
    }
    // With a gap the equator appears twice, once per half, and the band between the copies is the
    // straight wall. Without one the second copy would only add flat, empty quads. For 16 rings
    // this makes 18 entries for a capsule and 17 for a sphere.
    for (int i = halfGap > 0.0f ? half : half + 1; i <= 2 * half; ++i) {
        const float theta = glm::pi<float>() * static_cast<float>(i) / static_cast<float>(2 * half);
        out.push_back(
            {radius * std::sin(theta), -halfGap + radius * std::cos(theta), std::sin(theta), std::cos(theta)});
    }
    // In float, sin(pi) is not exactly 0, so the poles are set by hand; AddLathe compares the
    // radius with 0 to drop collapsed triangles.
    out.front().radius = 0.0f;
    out.back().radius = 0.0f;
    return out;
}

}  // namespace

const char* PrimitiveName(Primitive shape) {
    switch (shape) {
    case Primitive::Cube:
        return "Cube";
    case Primitive::Sphere:
        return "Sphere";
    case Primitive::Capsule:
        return "Capsule";
    case Primitive::Cylinder:
        return "Cylinder";
    case Primitive::Plane:
        return "Plane";
    case Primitive::Quad:
        return "Quad";
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return "?";
}

MeshData MakePrimitive(Primitive shape) {
    switch (shape) {
    case Primitive::Cube:
        return MakeBox(glm::vec3(1.0f));
    case Primitive::Sphere:
        return MakeSphere(0.5f, 32, 16);
    case Primitive::Capsule:
        return MakeCapsule(0.5f, 2.0f, 32, 16);
    case Primitive::Cylinder:
        return MakeCylinder(0.5f, 2.0f, 32);
    case Primitive::Plane:
        return MakeSquare(glm::vec3(0, 1, 0), 10.0f);
    case Primitive::Quad:
        return MakeSquare(glm::vec3(0, 0, -1), 1.0f);
    }
    // An unknown shape gives an empty mesh, which ValidateMesh reports as "no positions".
    return {};
}

MeshData MakeBox(glm::vec3 size) {
    MeshData mesh;
    const glm::vec3 h = size * 0.5f;
    const glm::vec3 x(h.x, 0, 0), y(0, h.y, 0), z(0, 0, h.z);
    // In each call the cross product of the last two arguments points the same way as the centre,
    // so the face looks outward; keep that order when editing.
    AddFace(mesh, x, y, z);
    AddFace(mesh, -x, z, y);
    AddFace(mesh, y, z, x);
    AddFace(mesh, -y, x, z);
    AddFace(mesh, z, x, y);
    AddFace(mesh, -z, y, x);
    return mesh;
}

MeshData MakeSphere(float radius, int segments, int rings) {
    MeshData mesh;
    AddLathe(mesh, CappedRings(radius, 0.0f, std::max(rings, 2)), std::max(segments, 3));
    return mesh;
}

MeshData MakeCapsule(float radius, float height, int segments, int rings) {
    MeshData mesh;
    // The height includes both caps: radius 0.5 and height 2 leave a half gap of 0.5 and poles at
    // y = 1 and -1. A height below the diameter gives a full sphere.
    const float halfGap = std::max(height * 0.5f - radius, 0.0f);
    AddLathe(mesh, CappedRings(radius, halfGap, std::max(rings, 2)), std::max(segments, 3));
    return mesh;
}

MeshData MakeCylinder(float radius, float height, int segments) {
    MeshData mesh;
    segments = std::max(segments, 3);
    const float h = height * 0.5f;
    // The wall's normals are horizontal and the discs bring their own rim vertices with vertical
    // normals, so the rims shade as hard edges.
    AddLathe(mesh, {{radius, h, 1.0f, 0.0f}, {radius, -h, 1.0f, 0.0f}}, segments);
    AddDisc(mesh, radius, h, true, segments);
    AddDisc(mesh, radius, -h, false, segments);
    return mesh;
}

MeshData MakeSquare(glm::vec3 normal, float size) {
    MeshData mesh;
    normal = glm::normalize(normal);
    // Any vector not parallel to the normal gives the two in-plane axes.
    const glm::vec3 helper = std::abs(normal.y) < 0.9f ? glm::vec3(0, 1, 0) : glm::vec3(0, 0, 1);
    const glm::vec3 u = glm::normalize(glm::cross(helper, normal)) * (size * 0.5f);
    // The normal has unit length and is perpendicular to u, so v is as long as u and cross(u, v)
    // points along the normal.
    const glm::vec3 v = glm::cross(normal, u);
    AddFace(mesh, glm::vec3(0.0f), u, v);
    return mesh;
}

std::string ValidateMesh(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals,
                         const std::vector<std::uint32_t>& indices) {
    if (positions.empty()) return "no positions";
    if (normals.size() != positions.size())
        return std::to_string(normals.size()) + " normals for " + std::to_string(positions.size()) + " positions";
    // An empty index list passes this test and the loop below.
    if (indices.size() % 3 != 0) return std::to_string(indices.size()) + " indices is not a whole number of triangles";
    for (size_t i = 0; i < indices.size(); ++i) {
        if (indices[i] >= positions.size())
            return "index " + std::to_string(i) + " is " + std::to_string(indices[i]) + ", past the " +
                   std::to_string(positions.size()) + " positions";
    }
    for (size_t i = 0; i < positions.size(); ++i) {
        const glm::vec3& p = positions[i];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return "position " + std::to_string(i) + " is not finite";
    }
    return {};
}

MeshBounds ComputeBounds(const std::vector<glm::vec3>& positions) {
    if (positions.empty()) return {};
    // Starting from the first point instead of zero keeps the origin out of the box: x values 2
    // and 5 give 2..5, not 0..5.
    MeshBounds b{positions[0], positions[0]};
    for (const glm::vec3& p : positions) {
        b.min = glm::min(b.min, p);
        b.max = glm::max(b.max, p);
    }
    return b;
}

}  // namespace engine::render
