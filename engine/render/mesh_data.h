#pragma once
// Triangle meshes on the CPU and the built-in primitive shapes. Winding: for every triangle
// (a, b, c), cross(b - a, c - a) points out of the surface along the normals.

#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine::render {

struct MeshData {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;      // one per position, unit length
    std::vector<std::uint32_t> indices;  // three per triangle
};

struct MeshBounds {
    glm::vec3 min{0.0f}, max{0.0f};
};

// Shapes of the usual engine sizes: cube of side 1, sphere of diameter 1, capsule and cylinder of height 2
// and diameter 1 along y, plane of 10 x 10 facing +y, quad of 1 x 1 facing -z.
enum class Primitive { Cube, Sphere, Capsule, Cylinder, Plane, Quad };
inline constexpr int kPrimitiveCount = 6;
const char* PrimitiveName(Primitive shape);

MeshData MakePrimitive(Primitive shape);
MeshData MakeBox(glm::vec3 size);
MeshData MakeSphere(float radius, int segments, int rings);
MeshData MakeCapsule(float radius, float height, int segments, int rings);
MeshData MakeCylinder(float radius, float height, int segments);
// Square in the plane through the origin with normal `normal`, side `size`.
MeshData MakeSquare(glm::vec3 normal, float size);

// Empty when the mesh is usable; otherwise what is wrong, naming the first bad element.
std::string ValidateMesh(const std::vector<glm::vec3>& positions, const std::vector<glm::vec3>& normals,
                         const std::vector<std::uint32_t>& indices);
MeshBounds ComputeBounds(const std::vector<glm::vec3>& positions);

}  // namespace engine::render
