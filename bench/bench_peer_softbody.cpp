// Side-by-side peer comparison: the same rope and cloth workloads on our particle solver and on
// Bullet's soft bodies, 60 simulated seconds at 0.02 s steps each. Ours runs 8 substeps of one
// iteration; Bullet runs 8 internal steps of 0.0025 s with 2 position iterations. One line per
// workload (options: --workload=NAME, --steps=N, --repeats=N, --ours-only). Each figure is the
// fastest of at least --repeats runs, and of as many as fit in 2 s for short workloads.
//   peer <workload> ours=<wall s per simulated s> bullet=<same> speedup=<bullet/ours>
//        stretch_ours=<largest link length / rest length at the end> stretch_bullet=<same>

#include <btBulletDynamicsCommon.h>
#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "particles/cloth.h"
#include "particles/rope.h"
#include "particles/solver.h"
#include "particles/stitcher.h"

namespace {

constexpr float kDt = 0.02f;
constexpr int kSteps = 3000; // 60 s
constexpr float kG = 9.81f;
constexpr float kRopeLength = 20.0f;
constexpr int kRopeParticles = 100;
constexpr float kRopeMass = 0.1f;  // per particle, as the rope generators give
constexpr float kBoxMass = 1.0f;
constexpr float kBoxFriction = 0.5f;

// The rope workload's layout: a post 5 units up, a 1 kg box on the ground whose top is 20 units
// from the post, so the rope starts straight between them and settles onto the ground.
const glm::vec3 kPost(0.0f, 5.0f, 0.0f);
const float kBoxX = std::sqrt(kRopeLength * kRopeLength - 16.0f);

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// ---- ours ------------------------------------------------------------------------------------

// A box body integrated by the bench on the ground plane y = 0 (rotation locked while grounded),
// exchanging its state with the solver through the coupling slot as the engine wrapper will.
struct BenchBox {
    glm::vec3 position{0.0f};
    glm::vec3 velocity{0.0f};
    int body = -1;
    int collider = -1;

    void Register(particles::Solver& s)
    {
        body = s.AddBody();
        particles::Collider c;
        c.shape = particles::ColliderShape::Box(glm::vec3(0.5f));
        c.body = body;
        c.filter = particles::MakeFilter(0xFFFE, 0x0002);
        c.pose.position = position;
        collider = s.AddCollider(c);
    }
    void Sync(particles::Solver& s)
    {
        particles::CouplingBody& b = s.GetBody(body);
        b.inverseMass = 1.0f / kBoxMass;
        b.inverseInertiaWorld = glm::mat3(0.0f);
        b.centerOfMass = position;
        b.linearVelocity = velocity;
        b.acceleration = glm::vec3(0.0f, -kG, 0.0f);
        s.GetCollider(collider).pose.position = position;
    }
    void Integrate(particles::Solver& s)
    {
        velocity += s.GetBody(body).deltaLinearVelocity + glm::vec3(0.0f, -kG, 0.0f) * kDt;
        if (position.y + velocity.y * kDt - 0.5f <= 0.0f) {
            velocity.y = std::max(velocity.y, -(position.y - 0.5f) / kDt);
            glm::vec2 vt(velocity.x, velocity.z);
            float speed = glm::length(vt), dv = kBoxFriction * kG * kDt;
            vt = speed > dv ? vt * (1.0f - dv / speed) : glm::vec2(0.0f);
            velocity.x = vt.x;
            velocity.z = vt.y;
        }
        position += velocity * kDt;
    }
};

struct OursScene {
    particles::Solver solver;
    std::vector<std::unique_ptr<particles::RopeActor>> ropes;
    std::vector<BenchBox> boxes;
    std::unique_ptr<particles::ClothActor> cloth;
    std::vector<std::unique_ptr<particles::ParticleAttachment>> holds;
    particles::RopeBlueprint ropeBlueprint;
    particles::ClothBlueprint clothBlueprint;

    OursScene()
    {
        solver.parameters.damping = 0.1f;
        solver.parameters.sleepThreshold = 0.001f;
        particles::Collider ground;
        ground.shape = particles::ColliderShape::Plane();
        ground.friction = 0.5f;
        ground.staticFriction = 0.5f;
        solver.AddCollider(ground);
    }

    void AddRope(float z)
    {
        glm::vec3 a = kPost + glm::vec3(0.0f, 0.0f, z), b(kBoxX, 1.0f, z);
        particles::RopeBlueprint& bp = ropeBlueprint;
        bp.path.Clear();
        particles::ControlPoint pa;
        pa.position = a;
        pa.outTangent = (b - a) * 0.25f;
        pa.inTangent = -pa.outTangent;
        pa.mass = kRopeMass;
        particles::ControlPoint pb = pa;
        pb.position = b;
        bp.path.AddControlPoint(pa);
        bp.path.AddControlPoint(pb);
        bp.resolution = static_cast<float>(kRopeParticles) / kRopeLength - 1e-4f;
        bp.thickness = 0.05f;
        bp.pooledParticles = 0;
        bp.Generate();
        auto rope = std::make_unique<particles::RopeActor>();
        rope->LoadBlueprint(solver, bp);
        BenchBox box;
        box.position = glm::vec3(kBoxX, 0.5f, z);
        box.Register(solver);
        particles::Collider post;
        post.shape = particles::ColliderShape::Sphere(0.01f);
        post.filter = 0;
        post.pose.position = a;
        int postIndex = solver.AddCollider(post);
        particles::PinConstraintBatch pins;
        pins.AddConstraint(rope->SolverIndices()[0], postIndex, glm::vec3(0.0f), glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
        pins.AddConstraint(rope->SolverIndices()[rope->ActiveParticleCount() - 1], box.collider, glm::vec3(0.0f, 0.5f, 0.0f),
                           glm::quat(1, 0, 0, 0), 0.0f, 999.0f);
        pins.activeConstraintCount = 2;
        rope->AddPinBatch(pins);
        ropes.push_back(std::move(rope));
        boxes.push_back(box);
    }

    void AddCloth(int n)
    {
        // n x n particles, 0.05 apart, horizontal 1 unit above the ground, held by two corners.
        clothBlueprint.Generate(n, n, 0.05f, 0.005f, 0.01f);
        cloth = std::make_unique<particles::ClothActor>();
        cloth->LoadBlueprint(solver, clothBlueprint, particles::Pose{glm::vec3(0.0f, 1.0f, 0.0f), glm::quat(1, 0, 0, 0)});
        for (const char* corner : {"A1", "A2"}) {
            const particles::ParticleGroup* g = cloth->GetGroup(corner);
            auto hold = std::make_unique<particles::ParticleAttachment>();
            hold->Bind(*cloth, *g, particles::Pose{cloth->GetParticlePosition(g->particleIndices[0]), glm::quat(1, 0, 0, 0)});
            holds.push_back(std::move(hold));
        }
        cloth->BuildTethers();
    }

    void Step()
    {
        for (BenchBox& b : boxes)
            b.Sync(solver);
        solver.Step(kDt, 8);
        for (BenchBox& b : boxes)
            b.Integrate(solver);
    }

    float Stretch() const
    {
        const std::vector<glm::vec3>& x = solver.particles.positions;
        float worst = 0.0f;
        for (const auto& r : ropes)
            for (const particles::RopeElement& e : r->Elements())
                worst = std::max(worst, glm::length(x[e.particle2] - x[e.particle1]) / e.restLength);
        if (cloth)
            for (const particles::DistanceConstraint& d : const_cast<particles::ClothActor&>(*cloth).Constraints().distances)
                worst = std::max(worst, glm::length(x[d.p1] - x[d.p0]) / d.restLength);
        return worst;
    }
};

// ---- Bullet ----------------------------------------------------------------------------------

struct BulletScene {
    btSoftBodyRigidBodyCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver constraintSolver;
    btDefaultSoftBodySolver softSolver;
    btSoftRigidDynamicsWorld world{&dispatcher, &broadphase, &constraintSolver, &config, &softSolver};
    btBoxShape groundShape{btVector3(100, 1, 100)};
    btBoxShape boxShape{btVector3(0.5f, 0.5f, 0.5f)};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<btSoftBody*> softs;

    BulletScene()
    {
        world.setGravity(btVector3(0, -kG, 0));
        btSoftBodyWorldInfo& info = world.getWorldInfo();
        info.m_gravity = btVector3(0, -kG, 0);
        info.m_sparsesdf.Initialize();
        AddRigid(&groundShape, 0.0f, btVector3(0, -1, 0));
    }
    ~BulletScene()
    {
        for (btSoftBody* s : softs) {
            world.removeSoftBody(s);
            delete s;
        }
        for (auto& b : bodies)
            world.removeRigidBody(b.get());
    }

    btRigidBody* AddRigid(btCollisionShape* shape, float mass, const btVector3& at)
    {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f)
            shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        btRigidBody::btRigidBodyConstructionInfo ci(mass, states.back().get(), shape, inertia);
        ci.m_friction = kBoxFriction;
        bodies.push_back(std::make_unique<btRigidBody>(ci));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    void Configure(btSoftBody* s)
    {
        s->m_cfg.piterations = 2;
        s->m_cfg.kDF = 0.5f;
        s->m_cfg.kDP = 0.005f;
        s->m_materials[0]->m_kLST = 1.0f;
        s->setActivationState(DISABLE_DEACTIVATION);
        world.addSoftBody(s);
        softs.push_back(s);
    }

    void AddRope(float z)
    {
        btVector3 a(kPost.x, kPost.y, z), b(kBoxX, 1.0f, z);
        btSoftBody* rope = btSoftBodyHelpers::CreateRope(world.getWorldInfo(), a, b, kRopeParticles - 2, 1);
        rope->setTotalMass(kRopeMass * kRopeParticles);
        rope->setMass(0, 0.0f); // pinned to the post
        btRigidBody* box = AddRigid(&boxShape, kBoxMass, btVector3(kBoxX, 0.5f, z));
        rope->appendAnchor(rope->m_nodes.size() - 1, box);
        Configure(rope);
    }

    void AddCloth(int n)
    {
        float half = 0.5f * 0.05f * static_cast<float>(n - 1);
        btSoftBody* cloth = btSoftBodyHelpers::CreatePatch(world.getWorldInfo(), btVector3(-half, 1, half),
                                                           btVector3(half, 1, half), btVector3(-half, 1, -half),
                                                           btVector3(half, 1, -half), n, n, 1 + 2, true);
        cloth->setTotalMass(0.005f * static_cast<float>(n * n));
        cloth->setMass(0, 0.0f);
        cloth->setMass(n - 1, 0.0f);
        Configure(cloth);
    }

    void Step() { world.stepSimulation(kDt, 8, kDt / 8.0f); }

    float Stretch() const
    {
        float worst = 0.0f;
        for (btSoftBody* s : softs)
            for (int i = 0; i < s->m_links.size(); ++i) {
                const btSoftBody::Link& l = s->m_links[i];
                if (l.m_rl > 0.0f)
                    worst = std::max(worst, static_cast<float>((l.m_n[0]->m_x - l.m_n[1]->m_x).length() / l.m_rl));
            }
        return worst;
    }
};

template <class Scene>
void Build(Scene& scene, const std::string& workload)
{
    if (workload == "rope")
        scene.AddRope(0.0f);
    else if (workload == "ropes50")
        for (int k = 0; k < 50; ++k)
            scene.AddRope(1.5f * static_cast<float>(k));
    else if (workload == "cloth32")
        scene.AddCloth(32);
    else if (workload == "cloth64")
        scene.AddCloth(64);
}

template <class Scene>
double Run(Scene& scene, int steps)
{
    scene.Step(); // the first step can be expensive and skew the figure
    auto start = Clock::now();
    for (int s = 1; s < steps; ++s)
        scene.Step();
    return Seconds(start, Clock::now()) / (static_cast<double>(steps - 1) * kDt);
}

} // namespace

int main(int argc, char** argv)
{
    int steps = kSteps;
    int repeats = 1; // at least this many runs per side; short workloads repeat for 2 s of wall time
    bool oursOnly = false;
    std::vector<std::string> workloads = {"rope", "cloth32", "cloth64", "ropes50"};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--ours-only") == 0)
            oursOnly = true;
        else if (std::strncmp(argv[i], "--repeats=", 10) == 0)
            repeats = std::max(1, std::atoi(argv[i] + 10));
        else if (std::strncmp(argv[i], "--steps=", 8) == 0)
            steps = std::max(2, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--workload=", 11) == 0)
            workloads = {argv[i] + 11};
    }
    for (const std::string& w : workloads) {
        double oursTime = 1e30, bulletTime = 1e30;
        float oursStretch = 0.0f, bulletStretch = 0.0f;
        // The figure is the fastest run: the machine may be shared, and noise only adds time.
        double spent = 0.0;
        for (int r = 0; r < repeats || (spent < 2.0 && r < 20); ++r) {
            auto ours = std::make_unique<OursScene>();
            Build(*ours, w);
            double t = Run(*ours, steps);
            spent += t * steps * kDt;
            oursTime = std::min(oursTime, t);
            oursStretch = ours->Stretch();
        }
        if (oursOnly) {
            std::printf("peer %s ours=%.5f stretch_ours=%.4f\n", w.c_str(), oursTime, oursStretch);
            continue;
        }
        spent = 0.0;
        for (int r = 0; r < repeats || (spent < 2.0 && r < 20); ++r) {
            auto bullet = std::make_unique<BulletScene>();
            Build(*bullet, w);
            double t = Run(*bullet, steps);
            spent += t * steps * kDt;
            bulletTime = std::min(bulletTime, t);
            bulletStretch = bullet->Stretch();
        }
        std::printf("peer %s ours=%.5f bullet=%.5f speedup=%.2f stretch_ours=%.4f stretch_bullet=%.4f\n", w.c_str(),
                    oursTime, bulletTime, bulletTime / oursTime, oursStretch, bulletStretch);
        std::fflush(stdout);
    }
    return 0;
}
