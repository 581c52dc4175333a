#pragma once
// Drawing particle actors: a rope's smoothed path, its camera-facing line and
// its extruded tube, and triangle meshes of cloth and soft bodies. Each is the
// mesh source of the DynamicMeshRenderer on the same object (added on demand):
// the geometry is built when that mesh is read, by a frame that draws it (or a
// test), at most once a frame, so frames that draw nothing build nothing. The
// scene's renderer draws it like any other mesh; that renderer's colour is the
// rope's material colour. A rope that carries both a line and a tube shows the
// tube (they share the one mesh).

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/render/render_frame.h"
#include "particles/geometry.h"

namespace engine {

class RopeActor;
class ParticleActor;
class DynamicMeshRenderer;
class GameObject;

// The rope's particles as smooth frames; the line and tube renderers read it.
class RopePathSmoother : public Behaviour {
public:
    float decimation = 0;
    int smoothing = 1;
    float twist = 0;

    // Rebuilds from the rope on the same object (world space), at most once a frame.
    void Refresh();
    // The smoothed path of this frame (refreshed first when it is the frame's first read).
    const particles::PathSmoother& path() {
        Refresh();
        return path_;
    }

private:
    particles::PathSmoother path_;
    int64_t refreshedFrame_ = -1;
};

// How a rope is drawn beyond its shape, the same for the line and the tube (draw-only: the
// rope's particles never change for it). Strands: three twisted strands, shaded and with their
// normals tilted along the rope so the light catches the twist. Reveal: a rope made with
// revealSeconds > 0 grows from its start (the thrower's end) to its far end over that time, so
// a throw reads as a flight. Snap-back: once torn, each piece shrinks back into its held end
// over snapBackSeconds and is then no longer drawn.
struct RopeLook {
    float strandShade = 0.28f;  // 0: a plain rope; 1: black grooves between the strands
    float strandPitch = 0.45f;  // length of rope per full turn of a strand
    float revealSeconds = 0;    // 0: whole at once
    float snapBackSeconds = 0;  // 0: torn pieces stay drawn
};

class RopeLineRenderer : public Behaviour {
public:
    Vec2 uvScale{1, 1};
    float thicknessScale = 1;
    RopeLook look;

    void Awake() override;  // brings a RopePathSmoother and a DynamicMeshRenderer with it
    // Writes the ribbon facing Camera::main() into `mesh` (world space).
    void Build(render::DynamicMesh& mesh);

private:
    particles::MeshBuffers scratch_;
    double bornTime_ = 0;
    double tornTime_ = -1;
};

class RopeExtrudedRenderer : public Behaviour {
public:
    particles::RopeSection section = particles::RopeSection::Circle(8);
    float thicknessScale = 1;
    Vec2 uvScale{1, 1};
    RopeLook look;

    void Awake() override;  // brings a RopePathSmoother and a DynamicMeshRenderer with it
    // Writes the tube into `mesh` (world space).
    void Build(render::DynamicMesh& mesh);

private:
    particles::MeshBuffers scratch_;
    double bornTime_ = 0;
    double tornTime_ = -1;
};

// The material of a rope, cloth or soft body: the DynamicMeshRenderer on its object.
DynamicMeshRenderer& ActorMaterial(GameObject& actorObject);

// Triangle mesh over a cloth or soft body's particles.
class ActorMeshRenderer : public Behaviour {
public:
    void Awake() override;  // brings a DynamicMeshRenderer with it
    // Writes the actor's triangles into `mesh` (world space); empty while it is not loaded.
    void Build(render::DynamicMesh& mesh);

private:
    particles::MeshBuffers scratch_;
};

}  // namespace engine
