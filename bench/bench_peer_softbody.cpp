// Side-by-side peer comparison: the same rope and cloth workloads on our particle solver, on
// Bullet's soft bodies and on a bare hand-written XPBD loop over our solver's own constraints,
// 60 simulated seconds at 0.02 s steps each. Ours and the bare loop run 8 substeps of one
// iteration; Bullet runs 8 internal steps of 0.0025 s with 2 position iterations.
//
// Workloads: "rope" (100 particles over 20 units from a post to a 1 kg box on the ground),
// "ropes50" (50 of them side by side), "cloth32" and "cloth64" (a 10 x 10 unit patch of n x n
// particles at y = 8, held by the two corners of one edge). A rope's end is tied to its box with
// no collision between the two on either side (Bullet: appendAnchor's
// disableCollisionBetweenLinkedBodies; ours: the box's filter leaves the rope's category out).
//
// The three sides take turns, run by run (--runs=N, 5 by default), so that a load that comes and
// goes on a shared machine hits all of them alike; every side gets the same number of timed runs.
// Pin the process to one core (taskset -c N). One line per workload:
//   peer <workload> ours_ms=<median> [<min> <max>] bullet_ms=... bare_ms=... speedup=<bullet/ours>
//        ours_per_bare=<ours/bare; the bare loop is ours too: our own constraints in array-of-
//        structures form, not a peer's loop, so this is no peer comparison> stretch_ours=<largest link length / rest length at the end>
//        stretch_bullet=... stretch_bare=... depth_ours=<deepest overlap of a particle with a static
//        collider at the end, in particle radii> state_ours=<hash of our final positions>
// where the times are milliseconds of the thread's processor time per simulated second. Options: --workload=NAME,
// --steps=N (3000 = 60 s), --runs=N, --sides=ours,bullet,bare (any subset).

#include <BulletSoftBody/btDefaultSoftBodySolver.h>
#include <BulletSoftBody/btSoftBodyHelpers.h>
#include <BulletSoftBody/btSoftBodyRigidBodyCollisionConfiguration.h>
#include <BulletSoftBody/btSoftRigidDynamicsWorld.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/peer_workloads.h"

namespace {

using namespace peer;

// The thread's own processor time: on a machine shared with other builds, the time slices that
// others take do not count against either side (a pinned core still runs other processes).
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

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

    BulletScene() {
        world.setGravity(btVector3(0, -kG, 0));
        btSoftBodyWorldInfo& info = world.getWorldInfo();
        info.m_gravity = btVector3(0, -kG, 0);
        info.m_sparsesdf.Initialize();
        AddRigid(&groundShape, 0.0f, btVector3(0, -1, 0));
    }
    ~BulletScene() {
        for (btSoftBody* s : softs) {
            world.removeSoftBody(s);
            delete s;
        }
        for (auto& b : bodies) world.removeRigidBody(b.get());
    }

    btRigidBody* AddRigid(btCollisionShape* shape, float mass, const btVector3& at) {
        btVector3 inertia(0, 0, 0);
        if (mass > 0.0f) shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), at)));
        btRigidBody::btRigidBodyConstructionInfo ci(mass, states.back().get(), shape, inertia);
        ci.m_friction = kBoxFriction;
        bodies.push_back(std::make_unique<btRigidBody>(ci));
        bodies.back()->setActivationState(DISABLE_DEACTIVATION);
        world.addRigidBody(bodies.back().get());
        return bodies.back().get();
    }

    void Configure(btSoftBody* s) {
        s->m_cfg.piterations = 2;
        s->m_cfg.kDF = 0.5f;
        s->m_cfg.kDP = 0.005f;
        s->m_materials[0]->m_kLST = 1.0f;
        s->setActivationState(DISABLE_DEACTIVATION);
        world.addSoftBody(s);
        softs.push_back(s);
    }

    void AddRope(float z) {
        btVector3 a(kPost.x, kPost.y, z), b(kBoxX, 1.0f, z);
        btSoftBody* rope = btSoftBodyHelpers::CreateRope(world.getWorldInfo(), a, b, kRopeParticles - 2, 1);
        rope->setTotalMass(kRopeMass * kRopeParticles);
        rope->setMass(0, 0.0f);  // pinned to the post
        btRigidBody* box = AddRigid(&boxShape, kBoxMass, btVector3(kBoxX, 0.5f, z));
        rope->appendAnchor(rope->m_nodes.size() - 1, box, true);  // no collision between the rope and its box
        Configure(rope);
    }

    void AddCloth(int n) {
        const float half = 0.5f * kClothSize, y = kClothHeight;
        btSoftBody* cloth =
            btSoftBodyHelpers::CreatePatch(world.getWorldInfo(), btVector3(-half, y, half), btVector3(half, y, half),
                                           btVector3(-half, y, -half), btVector3(half, y, -half), n, n, 1 + 2, true);
        cloth->setTotalMass(kClothParticleMass * static_cast<float>(n * n));
        cloth->setMass(0, 0.0f);
        cloth->setMass(n - 1, 0.0f);
        Configure(cloth);
    }

    void Step() { world.stepSimulation(kDt, 8, kDt / 8.0f); }

    float Stretch() const {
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

// ---- the bare loop ---------------------------------------------------------------------------

// Greedy colouring: each constraint takes the first colour that neither of its particles has used;
// the list is then ordered colour by colour, so consecutive constraints share no particle.
std::vector<particles::DistanceConstraint> Coloured(const std::vector<particles::DistanceConstraint>& in,
                                                    int particles) {
    std::vector<uint64_t> used(static_cast<size_t>(particles), 0);
    std::vector<int> colour(in.size(), 0);
    int colours = 1;
    for (size_t k = 0; k < in.size(); ++k) {
        uint64_t taken = used[in[k].p0] | used[in[k].p1];
        int c = 0;
        while (c < 63 && ((taken >> c) & 1u)) ++c;
        colour[k] = c;
        used[in[k].p0] |= uint64_t(1) << c;
        used[in[k].p1] |= uint64_t(1) << c;
        colours = std::max(colours, c + 1);
    }
    std::vector<particles::DistanceConstraint> out;
    for (int c = 0; c < colours; ++c)
        for (size_t k = 0; k < in.size(); ++k)
            if (colour[k] == c) out.push_back(in[k]);
    return out;
}

// A hand-written XPBD loop over the constraints that our solver holds for the same workload: the
// links in coloured order, cloth bending distances, tethers, the held particles made immovable,
// each box a heavy particle at its rope's end, and the ground plane with friction. No actors,
// no colliders, no checks: the floor for what the solver's frame costs around the same arithmetic.
struct BareScene {
    std::vector<glm::vec3> x, prev, v;
    std::vector<float> w, radius;
    std::vector<particles::DistanceConstraint> links, bends;
    std::vector<particles::TetherConstraint> tethers;
    float bendCompliance = 1e-3f;
    std::vector<int> ropeLinks;  // the first link of each rope's run in `stretchLinks`, for the stretch
    std::vector<particles::DistanceConstraint> stretchLinks;

    explicit BareScene(OursScene& ours) {
        const particles::ParticleData& p = ours.solver.particles;
        x = p.positions;
        prev = x;
        v.assign(x.size(), glm::vec3(0.0f));
        w = p.invMasses;
        radius = p.radii;
        std::vector<particles::DistanceConstraint> all;
        for (const auto& rope : ours.ropes) {
            const particles::ActorConstraints& c = rope->Constraints();
            all.insert(all.end(), c.distances.begin(), c.distances.end());
            stretchLinks.insert(stretchLinks.end(), c.distances.begin(), c.distances.end());
            for (const particles::PinBatch& b : c.pinBatches)
                for (int k = 0; k < b.activeConstraintCount; ++k) {
                    const particles::PinConstraint& pin = b.constraints[k];
                    const particles::SimCollider& col = ours.solver.GetCollider(pin.collider);
                    if (col.body < 0) {
                        w[pin.particle] = 0.0f;  // the post
                        continue;
                    }
                    // The box: a 1 kg particle at the pin's point, kept above the ground by its half height.
                    int box = static_cast<int>(x.size());
                    x.push_back(col.pose.TransformPoint(pin.offset));
                    prev.push_back(x.back());
                    v.emplace_back(0.0f);
                    w.push_back(1.0f / kBoxMass);
                    radius.push_back(1.0f);
                    all.push_back({pin.particle, box, 0.0f});
                }
        }
        if (ours.cloth) {
            const particles::ActorConstraints& c = ours.cloth->Constraints();
            all.insert(all.end(), c.distances.begin(), c.distances.end());
            stretchLinks = c.distances;
            bends = Coloured(c.bendingDistances, static_cast<int>(x.size()));
            bendCompliance = c.bendCompliance;
            tethers = c.tethers;
            for (const auto& hold : ours.holds)
                for (int k : hold->Group()->particleIndices) w[ours.cloth->SolverIndices()[k]] = 0.0f;
        }
        links = Coloured(all, static_cast<int>(x.size()));
    }

    void Step() {
        constexpr int substeps = 8;
        const float h = kDt / substeps;
        const float damp = 1.0f / (1.0f + kDamping * h);
        const glm::vec3 g(0.0f, -kG, 0.0f);
        const float bendAlpha = bendCompliance / (h * h);
        const int n = static_cast<int>(x.size());
        for (int s = 0; s < substeps; ++s) {
            for (int i = 0; i < n; ++i) {
                prev[i] = x[i];
                if (w[i] > 0.0f) {
                    v[i] = (v[i] + g * h) * damp;
                    x[i] += v[i] * h;
                }
            }
            for (const particles::DistanceConstraint& d : links)
                particles::SolveDistance(x[d.p0], x[d.p1], w[d.p0], w[d.p1], d.restLength, 0.0f);
            for (const particles::DistanceConstraint& d : bends)
                particles::SolveDistance(x[d.p0], x[d.p1], w[d.p0], w[d.p1], d.restLength, bendAlpha);
            for (const particles::TetherConstraint& t : tethers)
                if (w[t.particle] > 0.0f) particles::SolveTether(x[t.particle], x[t.anchor], t.maxDistance);
            for (int i = 0; i < n; ++i) {
                float depth = radius[i] - x[i].y;
                if (depth <= 0.0f || w[i] <= 0.0f) continue;
                x[i].y = radius[i];
                glm::vec2 slip(x[i].x - prev[i].x, x[i].z - prev[i].z);
                float len = glm::length(slip);
                if (len > 1e-9f) {
                    slip *= std::min(kBoxFriction * depth, len) / len;
                    x[i].x -= slip.x;
                    x[i].z -= slip.y;
                }
            }
            const float inv = 1.0f / h;
            for (int i = 0; i < n; ++i) v[i] = (x[i] - prev[i]) * inv;
        }
    }

    float Stretch() const {
        float worst = 0.0f;
        for (const particles::DistanceConstraint& d : stretchLinks)
            worst = std::max(worst, glm::length(x[d.p1] - x[d.p0]) / d.restLength);
        return worst;
    }
};

// Milliseconds of processor time per simulated second; the first step is left out (it can be
// expensive).
template <class Scene>
double Run(Scene& scene, int steps) {
    scene.Step();
    double start = ThreadSeconds();
    for (int s = 1; s < steps; ++s) scene.Step();
    return 1000.0 * (ThreadSeconds() - start) / (static_cast<double>(steps - 1) * kDt);
}

struct Side {
    std::vector<double> times;
    float stretch = 0.0f;
    uint64_t hash = 0;
    float depth = 0.0f;  ///< deepest overlap with a static collider at the end, in particle radii

    double Median() const {
        std::vector<double> t = times;
        std::sort(t.begin(), t.end());
        size_t n = t.size();
        return n == 0 ? 0.0 : (n % 2 ? t[n / 2] : 0.5 * (t[n / 2 - 1] + t[n / 2]));
    }
    double Min() const { return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end()); }
    double Max() const { return times.empty() ? 0.0 : *std::max_element(times.begin(), times.end()); }
};

void Print(const char* name, const Side& s) {
    std::printf(" %s_ms=%.2f [%.2f %.2f]", name, s.Median(), s.Min(), s.Max());
}

}  // namespace

int main(int argc, char** argv) {
    int steps = kSteps;
    int runs = 5;
    bool withOurs = true, withBullet = true, withBare = true;
    std::vector<std::string> workloads = {"rope", "cloth32", "cloth64", "ropes50"};
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--steps=", 8) == 0)
            steps = std::max(2, std::atoi(argv[i] + 8));
        else if (std::strncmp(argv[i], "--workload=", 11) == 0)
            workloads = {argv[i] + 11};
        else if (std::strncmp(argv[i], "--sides=", 8) == 0) {
            std::string sides = argv[i] + 8;
            withOurs = sides.find("ours") != std::string::npos;
            withBullet = sides.find("bullet") != std::string::npos;
            withBare = sides.find("bare") != std::string::npos;
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    for (const std::string& w : workloads) {
        Side ours, bullet, bare;
        for (int r = 0; r < runs; ++r) {
            if (withOurs) {
                auto scene = std::make_unique<OursScene>();
                Build(*scene, w);
                ours.times.push_back(Run(*scene, steps));
                ours.stretch = scene->Stretch();
                ours.hash = scene->ParticleHash();
                ours.depth = scene->solver.DeepestStaticPenetration().depth;
            }
            if (withBullet) {
                auto scene = std::make_unique<BulletScene>();
                Build(*scene, w);
                bullet.times.push_back(Run(*scene, steps));
                bullet.stretch = scene->Stretch();
            }
            if (withBare) {
                OursScene source;
                Build(source, w);
                auto scene = std::make_unique<BareScene>(source);
                bare.times.push_back(Run(*scene, steps));
                bare.stretch = scene->Stretch();
            }
        }
        std::printf("peer %s", w.c_str());
        if (withOurs) Print("ours", ours);
        if (withBullet) Print("bullet", bullet);
        if (withBare) Print("bare", bare);
        if (withOurs && withBullet) std::printf(" speedup=%.2f", bullet.Median() / ours.Median());
        // The bare loop is ours (our constraints, array-of-structures form), not a peer's.
        if (withOurs && withBare) std::printf(" ours_per_bare=%.2f", ours.Median() / bare.Median());
        if (withOurs) std::printf(" stretch_ours=%.4f", ours.stretch);
        if (withBullet) std::printf(" stretch_bullet=%.4f", bullet.stretch);
        if (withBare) std::printf(" stretch_bare=%.4f", bare.stretch);
        if (withOurs)
            std::printf(" depth_ours=%.3f state_ours=%016llx", ours.depth, static_cast<unsigned long long>(ours.hash));
        std::printf("\n");
        std::fflush(stdout);
    }
    return 0;
}
