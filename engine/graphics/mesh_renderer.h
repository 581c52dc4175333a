#pragma once
// Components that put geometry into the rendered frame: a built-in primitive
// (MeshRenderer), a polyline (LineRenderer) and a mesh that other code rebuilds
// (DynamicMeshRenderer, used by rope, cloth and soft-body renderers, built when drawn).

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_frame.h"

namespace engine {

// The renderer's built-in shapes, by the names scene files use.
enum class PrimitiveMesh { Cube, Sphere, Capsule, Cylinder, Plane, Quad };

// Axis-aligned box given by its centre and full size.
struct AxisBounds {
    Vec3 center{0, 0, 0};
    Vec3 size{0, 0, 0};
    Vec3 min() const { return center - size * 0.5f; }
    Vec3 max() const { return center + size * 0.5f; }
    bool Contains(Vec3 p) const;
};

// Bounds of a primitive in its own space: cube and sphere 1 across, capsule and
// cylinder 1 across and 2 tall, plane 10 x 10 (flat), quad 1 x 1 (flat).
AxisBounds PrimitiveLocalBounds(PrimitiveMesh mesh);
// World bounds of a local box carried by `localToWorld`.
AxisBounds TransformBounds(const AxisBounds& local, const Mat4& localToWorld);

class MeshRenderer : public Behaviour {
public:
    PrimitiveMesh mesh = PrimitiveMesh::Cube;
    Color color{1, 1, 1, 1};
    bool unlit = false;
    bool castShadows = true;
    render::Surface surface = render::Surface::Plain;  // drawn pattern over the colour

    void Awake() override;
    // World axis-aligned bounds of the mesh under the transform's world matrix.
    AxisBounds bounds() const;
};

class LineRenderer : public Behaviour {
public:
    std::vector<Vec3> positions;
    bool useWorldSpace = true;  // false: positions are in the object's own space
    float width = 4;            // virtual-screen pixels
    Color color{1, 1, 1, 1};

    void Awake() override;
    int positionCount() const { return static_cast<int>(positions.size()); }
    void SetPositionCount(int count);
    void SetPosition(int index, Vec3 position);
    Vec3 GetPosition(int index) const;
    void SetPositions(std::vector<Vec3> points) { positions = std::move(points); }
    // The polyline in world space.
    std::vector<Vec3> WorldPositions() const;
};

// Holds a mesh that its owner refills each frame; drawn two-sided.
class DynamicMeshRenderer : public Behaviour {
public:
    Color color{1, 1, 1, 1};
    bool unlit = false;
    bool castShadows = true;
    bool useWorldSpace = true;  // false: the mesh's positions are in the object's own space

    // The mesh; with a source set, it is built by the source first (at most once a frame).
    render::DynamicMesh& mesh() {
        Refresh();
        return mesh_;
    }
    const render::DynamicMesh& mesh() const {
        Refresh();
        return mesh_;
    }
    // The mesh as the frame draws it: model matrix and material applied.
    render::DynamicMesh Drawn() const;

    // Code that makes the mesh (the rope and cloth renderers) hands it over as a source: the mesh
    // is then built when something reads it (the frame that draws it, a test), not every frame,
    // so a headless frame without a picture builds no mesh. Empty: the mesh is written directly.
    using MeshSource = std::function<void(render::DynamicMesh&)>;
    void SetMeshSource(MeshSource source) {
        source_ = std::move(source);
        builtFrame_ = -1;
    }

private:
    void Refresh() const;

    mutable render::DynamicMesh mesh_;
    MeshSource source_;
    mutable int64_t builtFrame_ = -1;
    mutable bool building_ = false;
};

}  // namespace engine
