#pragma once
// Drawing geometry from particles, as plain vertex arrays for the renderer: the rope path smoother
// (decimation, smoothing, twist, frames along the rope), a camera-facing line strip, a tube
// extruded from a 2D section, and triangle meshes of cloth and soft bodies. All in world space.

#include <vector>

#include "particles/actor.h"
#include "particles/rope.h"

namespace particles {

struct MeshBuffers {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<glm::vec4> colors;
    std::vector<uint32_t> indices;  ///< triangles

    void Clear();
};

/// A frame along the smoothed rope.
struct RopeFrame {
    glm::vec3 position{0.0f};
    glm::vec3 tangent{0.0f, 0.0f, 1.0f};
    glm::vec3 normal{0.0f, 1.0f, 0.0f};
    glm::vec3 binormal{1.0f, 0.0f, 0.0f};
    float thickness = 0.0f;  ///< particle radius here
    float distance = 0.0f;   ///< arc length from the start of the chunk
};

/// Turns a rope's particles into smooth frames, one chunk per rope piece.
class PathSmoother {
public:
    float decimation = 0.0f;  ///< [0, 1]: points where the rope turns by less than decimation x 10 degrees are dropped
    int smoothing = 0;        ///< Chaikin corner-cutting passes (0 to 4)
    float twist = 0.0f;       ///< degrees of twist of the frames per unit of length

    /// Rebuilds the frames from the rope's elements (world space).
    void Update(const RopeSim& rope);
    /// Rebuilds from explicit chunks of points and radii (world space).
    void UpdateFromPoints(const std::vector<std::vector<glm::vec3>>& points,
                          const std::vector<std::vector<float>>& radii);

    const std::vector<std::vector<RopeFrame>>& Chunks() const { return chunks_; }
    float SmoothLength() const;
    /// The frame at fraction mu of the total smoothed length (across chunks).
    RopeFrame GetSectionAt(float mu) const;

private:
    std::vector<std::vector<RopeFrame>> chunks_;
    std::vector<std::vector<glm::vec3>> points_;
    std::vector<std::vector<float>> radii_;
};

/// A closed 2D polygon extruded along the rope; unit size (scaled by the particle radius).
struct RopeSection {
    std::vector<glm::vec2> vertices;
    static RopeSection Circle(int segments);
};

/// Ribbon facing `viewPosition`, width 2 x radius x thicknessScale; uv = (across, along) x uvScale.
void BuildRopeLine(const PathSmoother& path, const glm::vec3& viewPosition, float thicknessScale, glm::vec2 uvScale,
                   glm::vec4 color, MeshBuffers& out);
/// Tube extruded from `section` along the frames, scaled by radius x thicknessScale.
void BuildRopeExtruded(const PathSmoother& path, const RopeSection& section, float thicknessScale, glm::vec2 uvScale,
                       glm::vec4 color, MeshBuffers& out);
/// Triangle mesh over an actor's particles (cloth, soft body): positions, area-weighted normals.
void BuildActorMesh(const Actor& actor, const std::vector<int>& triangles, MeshBuffers& out);

}  // namespace particles
