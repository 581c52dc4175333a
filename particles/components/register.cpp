/*
 * Gives the type registry the particle components and, for each, the field names under which scene
 * data sets its members. A codec guards a field in two steps: Check looks at the JSON and returns
 * an empty text or the first problem, then Read converts it without testing again, so Read relies
 * on Check having passed. The codecs here cover cloth groups, soft-body groups and collision
 * filters; plain numbers mostly take limits from field_bounds.h. RegisterParticleTypes is the
 * single entry point that ties these together.
 */
#include <cstdint>
#include <limits>

#include "engine/content/registry.h"
#include "particles/components/actors.h"
#include "particles/components/field_bounds.h"
#include "particles/components/renderers.h"
#include "particles/components/skinned_renderer.h"
#include "particles/components/solver_components.h"

namespace engine {

// Cloth groups are written {"name": "Hook", "c0": 0, "r0": 0, "c1": 1, "r1": 0}.
template <>
struct Codec<ClothGroupRange> {
    // Stops at the first problem. With c1 given as 1.5 and r1 left out, the message names c1,
    // because the keys are tried in the order c0, r0, c1, r1.
    static std::string Check(const nlohmann::json& v, CheckContext&) {
        if (!v.is_object()) return "expected {\"name\", \"c0\", \"r0\", \"c1\", \"r1\"}, found " + codec::TypeName(v);
        if (!v.contains("name") || !v["name"].is_string()) return "a cloth group needs a \"name\" text";
        // The contains test has to come first: indexing a const JSON object by a key it lacks is
        // undefined in nlohmann::json.
        for (const char* key : {"c0", "r0", "c1", "r1"})
            if (!v.contains(key) || !v[key].is_number_integer())
                return std::string("a cloth group needs a whole number \"") + key + "\"";
        return "";
    }
    // The values go in by position, so this order must follow that of ClothGroupRange's members;
    // swapping two of the integers would still compile.
    static void Read(const nlohmann::json& v, ResolveContext&, ClothGroupRange& out) {
        out = {v["name"].get<std::string>(), v["c0"].get<int>(), v["r0"].get<int>(), v["c1"].get<int>(),
               v["r1"].get<int>()};
    }
};

// Soft-body groups are written {"name": "Top", "center": [0, 0.5, 0], "radius": 0.2}.
template <>
struct Codec<SoftbodyGroupRange> {
    // Tests presence and kind before handing a member to another codec, and puts the member's name
    // in front of that codec's message so the reader knows which part is wrong.
    static std::string Check(const nlohmann::json& v, CheckContext& ctx) {
        if (!v.is_object()) return "expected {\"name\", \"center\", \"radius\"}, found " + codec::TypeName(v);
        if (!v.contains("name") || !v["name"].is_string()) return "a soft-body group needs a \"name\" text";
        if (!v.contains("center")) return "a soft-body group needs a \"center\"";
        if (auto e = Codec<Vec3>::Check(v["center"], ctx); !e.empty()) return "center: " + e;
        if (!v.contains("radius") || !v["radius"].is_number()) return "a soft-body group needs a number \"radius\"";
        // The limits are applied only once radius is known to be a number.
        if (auto e = Within<bounds::kGroupRadius>::Check(v["radius"], ctx); !e.empty()) return "radius: " + e;
        return "";
    }
    // The center goes through the same Vec3 codec that Check used, so what is accepted and what is
    // read stay in step.
    static void Read(const nlohmann::json& v, ResolveContext& ctx, SoftbodyGroupRange& out) {
        out.name = v["name"].get<std::string>();
        Codec<Vec3>::Read(v["center"], ctx, out.center);
        out.radius = v["radius"].get<float>();
    }
};

namespace {

// Substeps and iterations multiply a solver's cost per frame; a level uses 4 to 8.
constexpr long long kMaxSolverRounds = 64;

// Collision filters are 32 bits that scene files write signed (-65535) or unsigned (4294901761).
// Collision filters are written as unsigned bits (0xFFFF0001) or as the signed
// 32-bit number the same bits make (-65535).
struct FilterCodec {
    // Accepts -2147483648 to 4294967295, the union of the signed and unsigned 32-bit ranges.
    static std::string Check(const Json& v, CheckContext&) {
        if (!v.is_number_integer()) return "expected a whole number, found " + codec::TypeName(v);
        // Each value is compared in the type it is stored as, since an unsigned one above the
        // int64 range would turn negative if read as signed. Both limits after the colon belong to
        // the signed case, which also admits positive numbers up to the unsigned maximum. So
        // 4294967296 and -2147483649 are both refused.
        if (v.is_number_unsigned() ? v.get<uint64_t>() > std::numeric_limits<uint32_t>::max()
                                   : v.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                                         v.get<int64_t>() > static_cast<int64_t>(std::numeric_limits<uint32_t>::max()))
            return "filter " + codec::Shown(v) + " does not fit in 32 bits";
        return "";
    }
    // Narrowing to uint32_t works modulo 2^32, which keeps the low 32 bits: -1 becomes 4294967295,
    // the same filter as when written unsigned.
    static void Read(const Json& v, ResolveContext&, uint32_t& out) {
        out =
            v.is_number_unsigned() ? static_cast<uint32_t>(v.get<uint64_t>()) : static_cast<uint32_t>(v.get<int64_t>());
    }
};

}  // namespace

// The quoted names are what scene data refers to, so renaming a C++ member is harmless while its
// text stays, but changing a text breaks the data that uses it.
void RegisterParticleTypes(TypeRegistry& registry) {
    // FieldWith names the codec that guards a field, while Field leaves the choice to the member's
    // type. Gravity takes WithinEach because its limits apply to each component.
    registry.Type<ParticleSolver>("ParticleSolver")
        .FieldWith<WithinEach<bounds::kGravity>>("gravity", &ParticleSolver::gravity)
        .FieldWith<Within<bounds::kDamping>>("damping", &ParticleSolver::damping)
        .FieldWith<Within<bounds::kSleepSpeed>>("sleepThreshold", &ParticleSolver::sleepThreshold)
        .FieldWith<WholeInRange<1, kMaxSolverRounds>>("distanceIterations", &ParticleSolver::distanceIterations)
        .FieldWith<WholeInRange<1, kMaxSolverRounds>>("pinIterations", &ParticleSolver::pinIterations)
        .Field("particleCollisions", &ParticleSolver::particleCollisions)
        .FieldWith<Within<bounds::kCollisionMargin>>("collisionMargin", &ParticleSolver::collisionMargin)
        .Method("PushSolverParameters", &ParticleSolver::PushSolverParameters);
    // The round limits hold one field at a time: 64 substeps together with 64 distance iterations
    // pass, which makes 4096 rounds.
    registry.Type<SolverUpdater>("SolverUpdater")
        .FieldWith<WholeInRange<1, kMaxSolverRounds>>("substeps", &SolverUpdater::substeps)
        .Field("solvers", &SolverUpdater::solvers);
    // The filter needs FilterCodec because the member is unsigned while scene files may hold a
    // negative number; RopeActor's filter is registered the same way.
    registry.Type<ParticleCollider>("ParticleCollider")
        .FieldWith<Within<bounds::kFriction>>("friction", &ParticleCollider::friction)
        .FieldWith<Within<bounds::kColliderThickness>>("thickness", &ParticleCollider::thickness)
        .Field("sensor", &ParticleCollider::sensor)
        .FieldWith<FilterCodec>("filter", &ParticleCollider::filter);
    registry.Type<ParticleBodyCoupling>("ParticleBodyCoupling")
        .Field("kinematicForParticles", &ParticleBodyCoupling::kinematicForParticles);

    registry.Type<RopeActor>("RopeActor")
        .Field("path", &RopeActor::path)
        .FieldWith<Within<bounds::kRopeResolution>>("resolution", &RopeActor::resolution)
        .FieldWith<Within<bounds::kRopeThickness>>("thickness", &RopeActor::thickness)
        .FieldWith<Within<bounds::kParticleMass>>("particleMass", &RopeActor::particleMass)
        .Field("pooledParticles", &RopeActor::pooledParticles)
        .FieldWith<FilterCodec>("filter", &RopeActor::filter);
    // Only the type name is registered here, with no fields.
    registry.Type<RodActor>("RodActor");
    registry.Type<RopeCursor>("RopeCursor")
        .FieldWith<Within<bounds::kShare>>("cursorMu", &RopeCursor::cursorMu)
        .Field("direction", &RopeCursor::direction);
    // A shape left out of this list gets no text name here, so extend it together with the enum.
    RegisterEnum<particles::GarmentShape>({{"Towel", particles::GarmentShape::Towel},
                                           {"Shirt", particles::GarmentShape::Shirt},
                                           {"Trousers", particles::GarmentShape::Trousers},
                                           {"Sock", particles::GarmentShape::Sock},
                                           {"Dress", particles::GarmentShape::Dress}});
    // Each entry of groups is described by the cloth group codec above. That codec sees only the
    // group's own JSON, so it does not compare the range with columns and rows.
    registry.Type<ClothActor>("ClothActor")
        .Field("garment", &ClothActor::garment)
        .Field("columns", &ClothActor::columns)
        .Field("rows", &ClothActor::rows)
        .FieldWith<Within<bounds::kClothSpacing>>("spacing", &ClothActor::spacing)
        .FieldWith<Within<bounds::kParticleMass>>("particleMass", &ClothActor::particleMass)
        .FieldWith<Within<bounds::kParticleRadius>>("particleRadius", &ClothActor::particleRadius)
        .Field("groups", &ClothActor::groups)
        .Method("BuildTethers", &ClothActor::BuildTethers);
    // Both stiffness values share kShare with the rope cursor's cursorMu, so changing that bound
    // affects all three; beta has its limits written in place.
    registry.Type<SoftbodyActor>("SoftbodyActor")
        .FieldWith<Within<bounds::kBodyRadius>>("radius", &SoftbodyActor::radius)
        .Field("subdivisions", &SoftbodyActor::subdivisions)
        .FieldWith<Within<bounds::kBodyMass>>("totalMass", &SoftbodyActor::totalMass)
        .FieldWith<Within<bounds::kParticleRadius>>("particleRadius", &SoftbodyActor::particleRadius)
        .FieldWith<Within<bounds::kShare>>("localStiffness", &SoftbodyActor::localStiffness)
        .FieldWith<Within<bounds::kShare>>("globalStiffness", &SoftbodyActor::globalStiffness)
        .FieldWith<engine::InRange<0, 1>>("beta", &SoftbodyActor::beta)
        .Field("groups", &SoftbodyActor::groups);
    registry.Type<ParticleStitcher>("ParticleStitcher")
        .Field("actor1", &ParticleStitcher::actor1)
        .Field("actor2", &ParticleStitcher::actor2)
        .FieldWith<Within<bounds::kCompliance>>("compliance", &ParticleStitcher::compliance);
    // Compliance uses the same bound as the stitcher's.
    registry.Type<ParticleAttachment>("ParticleAttachment")
        .Field("actor", &ParticleAttachment::actor)
        .Field("target", &ParticleAttachment::target)
        .Field("particleGroup", &ParticleAttachment::particleGroup)
        .FieldWith<Within<bounds::kCompliance>>("compliance", &ParticleAttachment::compliance);

    // No limits are set here because Refresh clamps decimation to 0..1 and smoothing to 0..4 on
    // use, so a smoothing of 9 acts as 4. The twist is passed on as it is.
    registry.Type<RopePathSmoother>("RopePathSmoother")
        .Field("decimation", &RopePathSmoother::decimation)
        .Field("smoothing", &RopePathSmoother::smoothing)
        .Field("twist", &RopePathSmoother::twist);
    // The look member is not registered, here or for the tube, so strand shading, reveal and
    // snap-back keep their defaults unless code sets them.
    registry.Type<RopeLineRenderer>("RopeLineRenderer")
        .Field("uvScale", &RopeLineRenderer::uvScale)
        .Field("thicknessScale", &RopeLineRenderer::thicknessScale);
    registry.Type<RopeExtrudedRenderer>("RopeExtrudedRenderer")
        .Field("thicknessScale", &RopeExtrudedRenderer::thicknessScale)
        .Field("uvScale", &RopeExtrudedRenderer::uvScale);
    registry.Type<ActorMeshRenderer>("ActorMeshRenderer");
    // Bind clamps subdivisions to 0..4. It also bakes in inflate, faceDirection and the eye
    // settings, so changing those after binding does not alter the skin; material is applied again
    // in each LateUpdate.
    registry.Type<SkinnedParticleRenderer>("SkinnedParticleRenderer")
        .Field("material", &SkinnedParticleRenderer::material)
        .Field("subdivisions", &SkinnedParticleRenderer::subdivisions)
        .Field("inflate", &SkinnedParticleRenderer::inflate)
        .Field("faceDirection", &SkinnedParticleRenderer::faceDirection)
        .Field("eyeColor", &SkinnedParticleRenderer::eyeColor)
        .Field("eyes", &SkinnedParticleRenderer::eyes);
}

}  // namespace engine
