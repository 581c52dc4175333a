/*
 * Finds the named particle groups of a cloth and keeps what the hanging code needs from them.
 * ClothingActorSetup looks up the eight lettered groups whenever it is enabled and answers which
 * group a corner stands for. Clothing does this in Start for four corners, pairs them with the
 * attachments that hold those groups, and follows the corner particles in Update. ClothingSetup
 * gives a matched attachment its target object and hands the garment to the draggers beneath it.
 * The group pointers lead into the actor's own list, so they hold only as long as that list does.
 */
#include "game/clothes/clothing.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/scene.h"
#include "game/clothes/clothes_list.h"
#include "game/clothes/clothesline.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

using engine::Listener;

// The first group with the name wins, and null means the cloth has no such point. The result
// points into the actor's list and is not owned by the caller.
GroupRef ClothingActorSetup::GetGroupByName(const std::string& name, const engine::ParticleActor& actor) {
    for (const particles::ParticleGroup& g : actor.groups())
        if (g.name == name) return &g;
    return nullptr;
}

engine::ParticleActor* ClothingActorSetup::actor() const { return GetComponent<engine::ParticleActor>(); }

// The lookup is repeated on each enabling, so switching the garment off and on renews the
// pointers. Without an actor the eight fields become null rather than keeping old addresses.
void ClothingActorSetup::OnEnable() {
    engine::ParticleActor* a = actor();
    // Fields and names are paired by position, so both arrays must keep the same order and the
    // loop bound must match their length.
    GroupRef* fields[] = {&A1, &A2, &B1, &B2, &C1, &C2, &D1, &D2};
    const char* names[] = {"A1", "A2", "B1", "B2", "C1", "C2", "D1", "D2"};
    for (int i = 0; i < 8; ++i) *fields[i] = a ? GetGroupByName(names[i], *a) : nullptr;
    if (a) a->SetFilter(clothFilter);
}

GroupRef ClothingActorSetup::GroupOf(CLOTHING_ATTACH_CORNER corner) const {
    switch (corner) {
    case CLOTHING_ATTACH_CORNER::A1:
        return A1;
    case CLOTHING_ATTACH_CORNER::A2:
        return A2;
    case CLOTHING_ATTACH_CORNER::B1:
        return B1;
    case CLOTHING_ATTACH_CORNER::B2:
        return B2;
    case CLOTHING_ATTACH_CORNER::C1:
        return C1;
    case CLOTHING_ATTACH_CORNER::C2:
        return C2;
    case CLOTHING_ATTACH_CORNER::D1:
        return D1;
    case CLOTHING_ATTACH_CORNER::D2:
        return D2;
    default:
        return nullptr;
    }
}

// The four corners take their groups from the lettered names: A1 is top right, A2 top left, B1
// bottom right and B2 bottom left. The groups must be found before the loop over the attachments,
// which compares against them.
void Clothing::Start() {
    engine::ParticleActor* actor = GetComponent<engine::ParticleActor>();
    if (!actor) return;
    topRightGroup = ClothingActorSetup::GetGroupByName("A1", *actor);
    topLeftGroup = ClothingActorSetup::GetGroupByName("A2", *actor);
    bottomRightGroup = ClothingActorSetup::GetGroupByName("B1", *actor);
    bottomLeftGroup = ClothingActorSetup::GetGroupByName("B2", *actor);
    const CLOTHING_ATTACH_CORNER corners[] = {CLOTHING_ATTACH_CORNER::TOP_RIGHT, CLOTHING_ATTACH_CORNER::TOP_LEFT,
                                              CLOTHING_ATTACH_CORNER::BOTTOM_RIGHT,
                                              CLOTHING_ATTACH_CORNER::BOTTOM_LEFT};
    // The search covers the whole scene. An attachment belongs to a corner when its group is the
    // very object the actor lists, compared by address and not by name.
    for (engine::ParticleAttachment* a : scene().FindObjectsOfType<engine::ParticleAttachment>()) {
        if (!a->isActiveAndEnabled()) continue;
        const particles::ParticleGroup* g = a->group();
        // The null test on g matters: an attachment without a group would otherwise equal a corner
        // that this cloth lacks.
        for (CLOTHING_ATTACH_CORNER c : corners)
            if (g && g == GroupOf(c)) {
                if (ClothingSetup* setup = clothingSetup.Get())
                    setup->SetParticleAttachmentTarget(*a, c, *this, GetParticlePosition(g, *actor));
                *AttachmentOf(c) = engine::Ref<engine::ParticleAttachment>(a);
            }
    }
}

// Only corners listed in activeAttachCorners are refreshed; the others keep their last values.
// Until the actor is loaded there are no particles to read, so nothing is touched.
void Clothing::Update() {
    engine::ParticleActor* actor = GetComponent<engine::ParticleActor>();
    if (!actor || !actor->isLoaded()) return;
    for (CLOTHING_ATTACH_CORNER c : activeAttachCorners) {
        GroupRef g = GroupOf(c);
        if (!g) continue;
        switch (c) {
        case CLOTHING_ATTACH_CORNER::TOP_RIGHT:
            positionTopRightParticle = GetParticlePosition(g, *actor);
            rotTopRightParticle = GetParticleRot(g, *actor);
            break;
        case CLOTHING_ATTACH_CORNER::TOP_LEFT:
            positionTopLeftParticle = GetParticlePosition(g, *actor);
            rotTopLeftParticle = GetParticleRot(g, *actor);
            break;
        case CLOTHING_ATTACH_CORNER::BOTTOM_RIGHT:
            positionBottomRightParticle = GetParticlePosition(g, *actor);
            break;
        case CLOTHING_ATTACH_CORNER::BOTTOM_LEFT:
            positionBottomLeftParticle = GetParticlePosition(g, *actor);
            break;
        default:
            break;
        }
    }
}

GroupRef Clothing::GroupOf(CLOTHING_ATTACH_CORNER corner) const {
    switch (corner) {
    case CLOTHING_ATTACH_CORNER::TOP_RIGHT:
        return topRightGroup;
    case CLOTHING_ATTACH_CORNER::TOP_LEFT:
        return topLeftGroup;
    case CLOTHING_ATTACH_CORNER::BOTTOM_RIGHT:
        return bottomRightGroup;
    case CLOTHING_ATTACH_CORNER::BOTTOM_LEFT:
        return bottomLeftGroup;
    default:
        return nullptr;
    }
}

// Returns the address of the field itself so that Start can store an attachment through it. The
// enable and disable methods read through the same address and must allow for null.
engine::Ref<engine::ParticleAttachment>* Clothing::AttachmentOf(CLOTHING_ATTACH_CORNER corner) {
    switch (corner) {
    case CLOTHING_ATTACH_CORNER::TOP_RIGHT:
        return &topRightPA;
    case CLOTHING_ATTACH_CORNER::TOP_LEFT:
        return &topLeftPA;
    case CLOTHING_ATTACH_CORNER::BOTTOM_RIGHT:
        return &bottomRightPA;
    case CLOTHING_ATTACH_CORNER::BOTTOM_LEFT:
        return &bottomLeftPA;
    default:
        return nullptr;
    }
}

// The first particle of the group stands for the whole group. A missing or empty group, or an
// actor not yet loaded, gives the origin, which a caller cannot tell from a real particle lying
// there.
engine::Vec3 Clothing::GetParticlePosition(GroupRef group, const engine::ParticleActor& actor) const {
    if (!group || group->particleIndices.empty() || !actor.isLoaded()) return {0, 0, 0};
    return actor.GetParticlePosition(group->particleIndices[0]);
}

// Same fallback rule as GetParticlePosition, with the identity rotation (w comes first) in place
// of the origin.
engine::Quat Clothing::GetParticleRot(GroupRef group, const engine::ParticleActor& actor) const {
    if (!group || group->particleIndices.empty() || !actor.isLoaded()) return {1, 0, 0, 0};
    return actor.GetParticleOrientation(group->particleIndices[0]);
}

// A corner outside activeAttachCorners is ignored, even if Start found an attachment for it.
void Clothing::EnableParticleAttachment(CLOTHING_ATTACH_CORNER attachCorner) {
    if (std::find(activeAttachCorners.begin(), activeAttachCorners.end(), attachCorner) == activeAttachCorners.end())
        return;
    if (auto* ref = AttachmentOf(attachCorner))
        if (engine::ParticleAttachment* a = ref->Get()) a->SetEnabled(true);
}

void Clothing::DisableParticleAttachment(CLOTHING_ATTACH_CORNER attachCorner) {
    if (std::find(activeAttachCorners.begin(), activeAttachCorners.end(), attachCorner) == activeAttachCorners.end())
        return;
    if (auto* ref = AttachmentOf(attachCorner))
        if (engine::ParticleAttachment* a = ref->Get()) a->SetEnabled(false);
}

// The first call only notes its particle. The second, with both ends known, fills the stretch
// between them and reserves one particle beyond each end. Ends 4 and 7 give n = 3: 5 and 6 are
// added and reserved, and 3 and 8 are reserved without joining this garment's own list.
void Clothing::AddParticleIndexToUsedList(int32_t index) {
    ClotheslineParticlesStatus* status = ClotheslineParticlesStatus::Instance.Get();
    auto reserve = [status](int32_t i) {
        if (status) status->AddParticleUnavilable(i);
    };
    ropeParticleIndexesUsed.push_back(index);
    reserve(index);
    if (ropeParticleIndexesUsed.size() < 2) return;
    const int32_t u0 = ropeParticleIndexesUsed[0], u1 = ropeParticleIndexesUsed[1];
    // Taking lo and hi lets the two ends arrive in either order. For neighbours such as 4 and 5, n
    // is 1 and the loop below does not run, so just the two ends are reserved.
    const int32_t n = std::abs(u0 - u1), lo = std::min(u0, u1), hi = std::max(u0, u1);
    for (int32_t i = 1; i <= n - 1; ++i) {
        ropeParticleIndexesUsed.push_back(lo + i);
        reserve(lo + i);
        reserve(hi + 1);
        reserve(lo - 1);
    }
    // The force behaviour of the small physics kit, where the clothing has one, by its registered name.
    for (const auto& c : gameObject().components())
        if (c->isBehaviour() && c->typeName() == "ActorApplyForce")
            static_cast<engine::Behaviour&>(*c).SetEnabled(true);
}

// Measured from the first used particle alone: with 10 in use, 8 to 12 are too near while 7 and 13
// are not. With none in use nothing is too near.
bool Clothing::IsParticleTooNear(int32_t index) const {
    return !ropeParticleIndexesUsed.empty() && std::abs(ropeParticleIndexesUsed[0] - index) < 3;
}

void ClothingSetup::OnEnable() {
    ScrollUIPanel::OnChangeClothing.Subscribe(
        Listener<engine::GameObject*>::Bind(this, &ClothingSetup::SelectedClothing));
}

// The listener must be bound to the same object and method as in OnEnable, since that pair is what
// identifies the subscription to remove.
void ClothingSetup::OnDisable() {
    ScrollUIPanel::OnChangeClothing.Unsubscribe(
        Listener<engine::GameObject*>::Bind(this, &ClothingSetup::SelectedClothing));
}

void ClothingSetup::SelectedClothing(engine::GameObject*) {}

void ClothingSetup::SetParticleAttachmentTarget(engine::ParticleAttachment& attachment,
                                                CLOTHING_ATTACH_CORNER attachCorner, Clothing& clothingSoftbody,
                                                engine::Vec3) {
    engine::Ref<engine::GameObject>* target = nullptr;
    switch (attachCorner) {
    case CLOTHING_ATTACH_CORNER::TOP_RIGHT:
        target = &attacherTopRight;
        break;
    case CLOTHING_ATTACH_CORNER::TOP_LEFT:
        target = &attacherTopLeft;
        break;
    case CLOTHING_ATTACH_CORNER::BOTTOM_RIGHT:
        target = &attacherBottomRight;
        break;
    case CLOTHING_ATTACH_CORNER::BOTTOM_LEFT:
        target = &attacherBottomLeft;
        break;
    default:
        break;
    }
    if (target) attachment.SetTarget(target->Get());
    // Walks this object and everything below it with an explicit stack, so draggers at any depth
    // get the garment. The walk runs on each call, so a garment with several matched corners
    // reaches the same draggers several times.
    std::vector<engine::Transform*> stack{&transform()};
    while (!stack.empty()) {
        engine::Transform* t = stack.back();
        stack.pop_back();
        for (ClothesDragger* d : t->gameObject().GetComponents<ClothesDragger>())
            d->SetUp(&clothingSoftbody.gameObject());
        for (engine::Transform* c : t->children()) stack.push_back(c);
    }
}
