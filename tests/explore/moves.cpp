#include "explore/moves.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/camera/camera.h"
#include "engine/core/input.h"
#include "engine/core/scene.h"
#include "engine/physics/physics.h"
#include "engine/ui/button.h"
#include "engine/ui/ui_draw.h"
#include "game/clothes/clothes_list.h"
#include "game/clothes/clothesline.h"
#include "game/clothes/hang_positioner.h"
#include "game/clothes/mock_positioner.h"
#include "game/controls/controls_script.h"
#include "game/controls/drag_along_plane.h"
#include "game/controls/path_draw.h"
#include "game/puller/puller_placement.h"
#include "game/puller/rope_puller.h"
#include "game/puller/rope_puller_variants.h"
#include "game/rope/rope_cutter.h"
#include "particles/components/actors.h"
#include "particles/components/solver_components.h"

namespace explore {

namespace {

// The frame's own buttons (start, pause, next level, the level map, replay) are no moves of the
// level, and neither is anything on the screens the pause opens.
const char* const kFrameButtons[] = {"StartButton", "PauseButton", "NextButton", "MapButton", "ReplayButton"};
const char* const kFrameScreens[] = {"PausePanel", "SettingsPanel", "MapPanel"};

bool OnFrameScreen(const engine::GameObject& object) {
    for (const engine::Transform* t = &object.transform(); t; t = t->parent())
        if (std::find(std::begin(kFrameScreens), std::end(kFrameScreens), t->gameObject().name()) !=
            std::end(kFrameScreens))
            return true;
    return false;
}
// Ground points are tried on a grid of this spacing (screen pixels), from kGridOrigin.
constexpr float kGridStep = 150;
constexpr engine::Vec2 kGridOrigin{150, 170};
// A drag's finger travels for kDragFrames, then holds still for kHoldFrames before it lifts.
constexpr int kDragFrames = 40;
constexpr int kHoldFrames = 40;
constexpr int kTapFrames = 2;
constexpr int kSwipeFrames = 6;
constexpr float kSwipeLength = 400;
// A garment is held by its middle: the finger lets go below the line by about half the garment's
// height for its top to meet it; a small garment and a tall one want different heights.
constexpr float kBelowLine[] = {70, 110};

std::string Number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", static_cast<double>(v));
    return text;
}

double Round1(float v) { return std::round(static_cast<double>(v) * 10) / 10; }

// A finger's event: the first finger, as a phone's touch (it drives the pointer too).
nlohmann::json Finger(const char* phase, engine::Vec2 p) {
    return {{"touch", phase}, {"id", 0}, {"x", Round1(p.x)}, {"y", Round1(p.y)}};
}

bool OnScreen(engine::Vec2 p, engine::Vec2 screen) {
    return p.x >= 0 && p.y >= 0 && p.x <= screen.x && p.y <= screen.y;
}

// Where the main camera shows a world point; empty behind the camera.
std::optional<engine::Vec2> ScreenOf(engine::Vec3 world) {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return std::nullopt;
    const engine::Vec3 p = camera->WorldToScreenPoint(world);
    if (p.z <= 0) return std::nullopt;
    return engine::Vec2(p.x, p.y);
}

// The `index`-th live, active object called `name`, in scene order.
engine::GameObject* ObjectNamed(engine::Scene& scene, const std::string& name, int index) {
    int seen = 0;
    for (const auto& o : scene.objects())
        if (!o->destroyed() && o->activeInHierarchy() && o->name() == name && seen++ == index) return o.get();
    return nullptr;
}

// Each live, active object with a component of type T, with its occurrence index among objects of its name.
template <class T>
void AddObjectsOf(engine::Scene& scene, Move::Kind kind, std::vector<Move>& moves) {
    for (T* c : scene.FindObjectsOfType<T>()) {
        engine::GameObject& o = c->gameObject();
        int index = 0;
        for (const auto& other : scene.objects()) {
            if (other.get() == &o) break;
            if (!other->destroyed() && other->activeInHierarchy() && other->name() == o.name()) ++index;
        }
        Move m;
        m.kind = kind;
        m.name = o.name();
        m.index = index;
        moves.push_back(m);
    }
}

// Where the garments waiting in the clothes list show (each is picked by a press on it), left to right.
std::vector<engine::Vec2> GarmentSlots(engine::Scene& scene, engine::Vec2 screen) {
    std::vector<engine::Vec2> slots;
    for (ClothesSelectAndDrag* garment : scene.FindObjectsOfType<ClothesSelectAndDrag>()) {
        if (garment->hasReachedMaxZ || !garment->enabled()) continue;
        if (auto p = ScreenOf(garment->transform().position()); p && OnScreen(*p, screen)) slots.push_back(*p);
    }
    std::sort(slots.begin(), slots.end(), [](engine::Vec2 a, engine::Vec2 b) { return a.x < b.x; });
    return slots;
}

// The clothesline's particles as the camera shows them, end to end.
std::vector<engine::Vec2> LineOnScreen() {
    std::vector<engine::Vec2> line;
    RopeClothesline* clothesline = RopeClothesline::Instance.Get();
    engine::RopeActor* rope = clothesline ? clothesline->clothesLineRope.Get() : nullptr;
    if (!rope || !rope->isLoaded()) return line;
    for (int i = 0; i < rope->activeParticleCount(); ++i)
        if (auto p = ScreenOf(rope->GetParticlePosition(i))) line.push_back(*p);
    return line;
}

// The newest rope of the scene that is not the clothesline.
engine::RopeActor* NewestRope(engine::Scene& scene) {
    RopeClothesline* clothesline = RopeClothesline::Instance.Get();
    const engine::RopeActor* line = clothesline ? clothesline->clothesLineRope.Get() : nullptr;
    engine::RopeActor* newest = nullptr;
    for (engine::RopeActor* rope : scene.FindObjectsOfType<engine::RopeActor>())
        if (rope != line && rope->isLoaded() && rope->activeParticleCount() >= 2) newest = rope;
    return newest;
}

// `count` targets on a coarse grid of the screen where the camera's ray meets something.
std::vector<engine::Vec2> SceneryTargets(engine::Vec2 screen, int count) {
    std::vector<engine::Vec2> targets;
    engine::Camera* camera = engine::Camera::main();
    if (!camera || count < 1) return targets;
    const int columns = 3, rows = 4;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const engine::Vec2 p{screen.x * (0.5f + static_cast<float>(c)) / columns,
                                 screen.y * (0.2f + 0.6f * static_cast<float>(r) / (rows - 1))};
            engine::RaycastHit hit;
            if (engine::Physics::Raycast(camera->ScreenPointToRay(p), hit)) targets.push_back(p);
        }
    // Spread the chosen ones over the grid.
    std::vector<engine::Vec2> chosen;
    for (int i = 0; i < count && !targets.empty(); ++i) {
        const size_t at = targets.size() * static_cast<size_t>(i) / static_cast<size_t>(count);
        if (chosen.empty() || chosen.back() != targets[at]) chosen.push_back(targets[at]);
    }
    return chosen;
}

}  // namespace

std::string Move::Label() const {
    const std::string at = Number(to.x) + "," + Number(to.y);
    const std::string object = name + (index > 0 ? "#" + std::to_string(index) : "");
    switch (kind) {
    case Kind::Button:
        return name;
    case Kind::TapObject:
        return "tap " + object;
    case Kind::TapPoint:
        return "tap " + at;
    case Kind::SwipeRope:
        return "swipe rope";
    case Kind::DragGarment:
        return "garment " + std::to_string(index) + " to " + at;
    case Kind::DragObject:
        return "drag " + object + " to " + at;
    case Kind::DrawPath:
        return "path " + object + " to " + at;
    case Kind::Swipe:
        return std::string(direction < 0 ? "swipe left" : "swipe right") + (hold > 0 ? " held" : "");
    }
    return "?";
}

nlohmann::json Move::ToJson() const {
    return {{"kind", static_cast<int>(kind)}, {"name", name}, {"index", index}, {"x", to.x}, {"y", to.y},
            {"direction", direction},         {"hold", hold}};
}

Move Move::FromJson(const nlohmann::json& j) {
    Move m;
    m.kind = static_cast<Kind>(j.at("kind").get<int>());
    m.name = j.at("name").get<std::string>();
    m.index = j.at("index").get<int>();
    m.to = {j.at("x").get<float>(), j.at("y").get<float>()};
    m.direction = j.at("direction").get<int>();
    m.hold = j.at("hold").get<int>();
    return m;
}

std::vector<Move> FindMoves(engine::Scene& scene, engine::Vec2 screen, int spots) {
    std::vector<Move> moves;
    // Every button of the level's own panels, shown now or later.
    std::vector<std::string> buttons;
    for (engine::ui::Button* b : scene.FindObjectsOfType<engine::ui::Button>(true)) {
        const std::string& name = b->gameObject().name();
        if (std::find(std::begin(kFrameButtons), std::end(kFrameButtons), name) != std::end(kFrameButtons)) continue;
        if (OnFrameScreen(b->gameObject())) continue;
        if (std::find(buttons.begin(), buttons.end(), name) != buttons.end()) continue;
        buttons.push_back(name);
        Move m;
        m.name = name;
        moves.push_back(m);
    }
    // Tappable objects: the wall-rope levels' walls, pullers that throw on a tap, the swipe line's garments.
    for (engine::GameObject* wall : scene.FindObjectsWithTag("Wall")) {
        Move m;
        m.kind = Move::Kind::TapObject;
        m.name = wall->name();
        m.index = 0;
        for (const auto& other : scene.objects()) {
            if (other.get() == wall) break;
            if (!other->destroyed() && other->activeInHierarchy() && other->name() == wall->name()) ++m.index;
        }
        moves.push_back(m);
    }
    AddObjectsOf<RopePuller>(scene, Move::Kind::TapObject, moves);
    AddObjectsOf<RopePullerNew>(scene, Move::Kind::TapObject, moves);
    AddObjectsOf<ClothingSelector>(scene, Move::Kind::TapObject, moves);
    // Ground where a tap places a puller.
    if (auto* controls = VESK_CONTROLS::ControlsScript::Instance.Get(); controls && controls->enabled()) {
        engine::Camera* camera = engine::Camera::main();
        // A tap on the pause button would hold the level still, not place a puller.
        engine::GameObject* pauseButton = scene.Find("PauseButton");
        engine::render::Rect pause{0, 0, 0, 0};
        if (pauseButton)
            if (const auto r = engine::ui::ScreenRectOf(*pauseButton)) pause = *r;
        for (float y = kGridOrigin.y; camera && y < screen.y; y += kGridStep)
            for (float x = kGridOrigin.x; x < screen.x; x += kGridStep) {
                if (pause.Contains({x, y})) continue;
                engine::RaycastHit hit;
                if (!engine::Physics::Raycast(camera->ScreenPointToRay(engine::Vec2(x, y)), hit, engine::kInfinity,
                                              controls->mask.value) ||
                    !hit.gameObject || !hit.gameObject->CompareTag("Ground"))
                    continue;
                Move m;
                m.kind = Move::Kind::TapPoint;
                m.to = {x, y};
                moves.push_back(m);
            }
    }
    if (!scene.FindObjectsOfType<RopeCutter>().empty()) {
        Move m;
        m.kind = Move::Kind::SwipeRope;
        moves.push_back(m);
    }
    // Each shown slot of the clothes list dragged to points spread along the line.
    if (!scene.FindObjectsOfType<ClothesSelectAndDrag>(true).empty()) {
        const std::vector<engine::Vec2> line = LineOnScreen();
        const size_t slots = GarmentSlots(scene, screen).size();
        for (size_t s = 0; s < slots && line.size() >= 2; ++s)
            for (int k = 0; k < spots; ++k)
                for (float below : kBelowLine) {
                    const float along = (static_cast<float>(k) + 0.5f) / static_cast<float>(spots);
                    Move m;
                    m.kind = Move::Kind::DragGarment;
                    m.index = static_cast<int>(s);
                    m.to = line[static_cast<size_t>(along * static_cast<float>(line.size() - 1))];
                    m.to = {std::round(m.to.x), std::round(m.to.y - below)};
                    moves.push_back(m);
                }
    }
    // A dragged object and a drawn path go to a few points of the scenery.
    const std::vector<engine::Vec2> targets = SceneryTargets(screen, spots);
    std::vector<Move> movers;
    AddObjectsOf<VESK_CONTROLS::DragAlongPlane>(scene, Move::Kind::DragObject, movers);
    AddObjectsOf<VESK_CONTROLS::PathMover>(scene, Move::Kind::DrawPath, movers);
    for (const Move& mover : movers)
        for (engine::Vec2 t : targets) {
            Move m = mover;
            m.to = t;
            moves.push_back(m);
        }
    // The swipe-driven line: swipes left and right, and held ones where the garment slides while held.
    if (MockClothingMoveControl::Instance.Get()) {
        const bool slides = !scene.FindObjectsOfType<MockClothesLineAttach>(true).empty();
        for (int hold : {0, 240})
            for (int direction : {-1, 1}) {
                if (hold > 0 && !slides) continue;
                Move m;
                m.kind = Move::Kind::Swipe;
                m.direction = direction;
                m.hold = hold;
                moves.push_back(m);
            }
    }
    // One move per label (an object with two tappable components is one tap).
    std::vector<Move> unique;
    for (const Move& m : moves)
        if (std::none_of(unique.begin(), unique.end(), [&](const Move& u) { return u.Label() == m.Label(); }))
            unique.push_back(m);
    return unique;
}

std::vector<Event> PlanMove(const Move& move, engine::Scene& scene, engine::Vec2 screen, int64_t frame) {
    std::vector<Event> events;
    auto add = [&](int64_t at, nlohmann::json e) { events.push_back({at, std::move(e)}); };
    auto tap = [&](engine::Vec2 p) {
        add(frame, Finger("began", p));
        add(frame + kTapFrames, Finger("ended", p));
    };
    // A finger that goes down at `from`, travels to `to` over `frames`, holds `hold` frames and lifts.
    auto stroke = [&](engine::Vec2 from, engine::Vec2 to, int frames, int hold) {
        add(frame, Finger("began", from));
        for (int i = 1; i <= frames; ++i)
            add(frame + i, Finger("moved", from + (to - from) * (static_cast<float>(i) / static_cast<float>(frames))));
        add(frame + frames + std::max(hold, 1), Finger("ended", to));
    };
    switch (move.kind) {
    case Move::Kind::Button:
        if (!engine::ui::ScreenCentreOf(scene, move.name)) break;
        add(frame, {{"ui", move.name}, {"action", "press"}});
        add(frame + 1, {{"ui", move.name}, {"action", "release"}});
        break;
    case Move::Kind::TapObject:
        if (engine::GameObject* o = ObjectNamed(scene, move.name, move.index))
            if (auto p = ScreenOf(o->transform().position()); p && OnScreen(*p, screen)) tap(*p);
        break;
    case Move::Kind::TapPoint:
        tap(move.to);
        break;
    case Move::Kind::SwipeRope:
        if (engine::RopeActor* rope = NewestRope(scene)) {
            const int n = rope->activeParticleCount();
            auto a = ScreenOf(rope->GetParticlePosition(0)), b = ScreenOf(rope->GetParticlePosition(n - 1)),
                 mid = ScreenOf(rope->GetParticlePosition(n / 2));
            if (!a || !b || !mid || !OnScreen(*mid, screen)) break;
            // Across the rope: perpendicular to its ends' line on screen.
            engine::Vec2 along = *b - *a;
            if (glm::length(along) < 1) along = {0, 1};
            const engine::Vec2 across = glm::normalize(engine::Vec2(-along.y, along.x)) * (kSwipeLength / 2);
            stroke(*mid - across, *mid + across, kSwipeFrames, 1);
        }
        break;
    case Move::Kind::DragGarment: {
        const std::vector<engine::Vec2> slots = GarmentSlots(scene, screen);
        if (move.index < static_cast<int>(slots.size()))
            stroke(slots[static_cast<size_t>(move.index)], move.to, kDragFrames, kHoldFrames);
        break;
    }
    case Move::Kind::DragObject:
    case Move::Kind::DrawPath:
        if (engine::GameObject* o = ObjectNamed(scene, move.name, move.index))
            if (auto p = ScreenOf(o->transform().position()); p && OnScreen(*p, screen))
                stroke(*p, move.to, kDragFrames, move.kind == Move::Kind::DragObject ? kHoldFrames : 1);
        break;
    case Move::Kind::Swipe: {
        const engine::Vec2 centre{screen.x / 2, screen.y * 0.57f};
        const engine::Vec2 step{static_cast<float>(move.direction) * kSwipeLength / 2, 0};
        stroke(centre, centre + step, kSwipeFrames, move.hold);
        break;
    }
    }
    for (Event& e : events) e.json["frame"] = e.frame;
    return events;
}

namespace {

// The finisher's pace: a carry from spot to spot, the frames the pegs must show before the finger
// lifts, the wait after a let-go, a tap or a Hang, and the watch after each swipe.
constexpr int kCarryFrames = 15;
constexpr int kShownFrames = 3;
constexpr int kSettle = 30;
constexpr int kWatchFrames = 40;
constexpr int kSlideHold = 20;
// Spots along the line, and how far below the line the finger holds the garment (its grab
// point lies below its top edge by up to about half a garment).
constexpr int kLineSpots = 5;
constexpr float kFingerBelow[] = {40, 80, 120, 160};

template <class T>
T* Find(engine::Scene& scene, const void* which) {
    for (T* c : scene.FindObjectsOfType<T>(true))
        if (c == which) return c;
    return nullptr;
}

// A garment waiting to be dragged: in the list (its drag behaviour still on) or let go on the field.
bool WaitsForDrag(ClothesHangPositioner& p) {
    if (!p.gameObject().activeInHierarchy()) return false;
    if (auto* d = p.GetComponent<ClothesSelectAndDrag>()) return d->enabled();
    if (auto* d = p.GetComponent<MouseDrag3D>()) return d->enabled();
    return false;
}

}  // namespace

std::vector<Event> Finisher::Next(engine::Scene& scene, engine::Vec2 screen, int64_t frame) {
    std::vector<Event> events;
    auto add = [&](int64_t at, nlohmann::json e) {
        e["frame"] = at;
        events.push_back({at, std::move(e)});
    };
    auto button = [&](const char* name) {
        if (!engine::ui::ScreenCentreOf(scene, name)) return false;
        add(frame, {{"ui", name}, {"action", "press"}});
        add(frame + 1, {{"ui", name}, {"action", "release"}});
        return true;
    };
    auto settle = [&] {
        stage_ = Stage::Settle;
        since_ = frame;
    };
    auto passOver = [&] {
        passedOver_.push_back(garment_);
        garment_ = nullptr;
    };
    auto passed = [&](const void* g) {
        return std::find(passedOver_.begin(), passedOver_.end(), g) != passedOver_.end();
    };
    if (done_) return events;
    ClothesHangPositioner* dragged = Find<ClothesHangPositioner>(scene, garment_);
    switch (stage_) {
    case Stage::Settle:
        if (frame - since_ >= kSettle) stage_ = Stage::Pick;
        return events;
    case Stage::Pick: {
        // The swipe-driven line: the garment on it, else the next list entry.
        if (MockClothingMoveControl* control = MockClothingMoveControl::Instance.Get()) {
            engine::GameObject* selected = control->currentSelected.Get();
            if (selected && selected->activeInHierarchy() && selected->GetComponent<MockClothesPositioner>()) {
                garment_ = selected->GetComponent<MockClothesPositioner>();
                stage_ = Stage::Watch;
                since_ = frame;
                reversals_ = turns_ = 0;
                lastX_ = -1;
                return events;
            }
            for (ClothingSelector* entry : scene.FindObjectsOfType<ClothingSelector>()) {
                if (entry->finished) continue;
                auto p = ScreenOf(entry->transform().position());
                if (!p || !OnScreen(*p, screen)) continue;
                add(frame, Finger("began", *p));
                add(frame + kTapFrames, Finger("ended", *p));
                settle();
                return events;
            }
            done_ = true;
            return events;
        }
        // The drag-driven line: the leftmost garment waiting that no spot has refused yet.
        ClothesHangPositioner* next = nullptr;
        engine::Vec2 at{0, 0};
        for (ClothesHangPositioner* p : scene.FindObjectsOfType<ClothesHangPositioner>()) {
            if (!WaitsForDrag(*p) || passed(p)) continue;
            auto s = ScreenOf(p->transform().position());
            if (!s || !OnScreen(*s, screen)) continue;
            if (!next || s->x < at.x) next = p, at = *s;
        }
        const std::vector<engine::Vec2> line = LineOnScreen();
        if (!next || line.size() < 2) {
            done_ = true;
            return events;
        }
        garment_ = next;
        // The free stretches the line offers it: the particles some pose of it hangs around
        // (up to kLineSpots of them, spread out); none, and the line's spots spread along it.
        std::vector<size_t> centres;
        {
            const auto poses =
                next->mockClothings.empty() ? pose_choice::CollectPoses(next->transform()) : next->mockClothings;
            for (size_t c = 1; c + 1 < line.size(); ++c) {
                bool fits = false;
                for (const auto& ref : poses)
                    if (const MockClothing* pose = ref.Get(); pose && !fits)
                        pose->CheckParticlesOnEitherSide(
                            static_cast<int32_t>(c), [&](const std::vector<int32_t>&) { fits = true; }, [] {});
                if (fits) centres.push_back(c);
            }
            std::vector<size_t> chosen;
            for (int k = 0; k < kLineSpots && !centres.empty(); ++k) {
                const size_t c = centres[centres.size() * static_cast<size_t>(2 * k + 1) / (2 * kLineSpots)];
                if (chosen.empty() || chosen.back() != c) chosen.push_back(c);
            }
            centres = chosen;
            if (centres.empty())
                for (int k = 0; k < kLineSpots; ++k)
                    centres.push_back(static_cast<size_t>((static_cast<float>(k) + 0.5f) / kLineSpots *
                                                          static_cast<float>(line.size() - 1)));
        }
        spots_.clear();
        for (float below : kFingerBelow)
            for (size_t c : centres) spots_.push_back({std::round(line[c].x), std::round(line[c].y - below)});
        holdFrames_ = static_cast<int>(next->mockClothings.size() * next->turnInterval * 60.0f) + 10;
        finger_ = from_ = at;
        shown_ = 0;
        add(frame, Finger("began", at));
        stage_ = Stage::Carry;
        since_ = frame;
        return events;
    }
    case Stage::Carry:
    case Stage::Hold: {
        if (!dragged) {
            // Gone while held (hung, or the level ended): let go.
            add(frame, Finger("ended", finger_));
            settle();
            return events;
        }
        shown_ = dragged->activeAttachParticleIndexes.empty() ? 0 : shown_ + 1;
        if (shown_ >= kShownFrames) {
            add(frame, Finger("ended", finger_));
            settle();
            return events;
        }
        if (stage_ == Stage::Carry) {
            const float t = std::min(1.0f, static_cast<float>(frame - since_) / kCarryFrames);
            finger_ = from_ + (spots_.front() - from_) * t;
            add(frame, Finger("moved", finger_));
            if (t >= 1) stage_ = Stage::Hold, since_ = frame;
            return events;
        }
        if (frame - since_ < holdFrames_) return events;
        spots_.erase(spots_.begin());
        if (spots_.empty()) {
            add(frame, Finger("ended", finger_));
            passOver();
            settle();
            return events;
        }
        from_ = finger_;
        stage_ = Stage::Carry;
        since_ = frame;
        return events;
    }
    case Stage::Watch:
    case Stage::Swipe: {
        auto* positioner = Find<MockClothesPositioner>(scene, garment_);
        if (!positioner || !positioner->gameObject().activeInHierarchy()) {
            settle();
            return events;
        }
        if (!positioner->activeAttachParticleIndexes.empty() && !positioner->spotTaken) {
            if (!button("HangButton")) done_ = true;
            settle();
            return events;
        }
        if (frame - since_ < kWatchFrames) return events;
        const auto p = ScreenOf(positioner->transform().position());
        const float x = p ? p->x : 0;
        if (lastX_ >= 0 && std::abs(x - lastX_) < 2) {
            // Against an end of the line: back the other way; both ends met twice, turn it.
            direction_ = -direction_;
            if (++reversals_ >= 3) {
                reversals_ = 0;
                if (++turns_ > static_cast<int>(positioner->mockClothings.size()) || !button("TurnButton")) {
                    done_ = true;
                    return events;
                }
                since_ = frame + 2;
                lastX_ = -1;
                return events;
            }
        }
        lastX_ = x;
        const bool slides = positioner->GetComponent<MockClothesLineAttach>() != nullptr;
        const int hold = slides ? kSlideHold : 1;
        const engine::Vec2 centre{screen.x / 2, screen.y * 0.57f};
        const engine::Vec2 end = centre + engine::Vec2(static_cast<float>(direction_) * kSwipeLength / 2, 0);
        add(frame, Finger("began", centre));
        for (int i = 1; i <= kSwipeFrames; ++i)
            add(frame + i, Finger("moved", centre + (end - centre) * (static_cast<float>(i) / kSwipeFrames)));
        add(frame + kSwipeFrames + hold, Finger("ended", end));
        since_ = frame + kSwipeFrames + hold;
        return events;
    }
    }
    return events;
}

void FeedEvent(const nlohmann::json& e, engine::Scene* scene, engine::Input& input) {
    const engine::Vec2 p{e.value("x", 0.0f), e.value("y", 0.0f)};
    if (e.contains("touch")) {
        const std::string phase = e["touch"];
        input.FeedTouch(e.value("id", 0),
                        phase == "began"   ? engine::TouchPhase::Began
                        : phase == "ended" ? engine::TouchPhase::Ended
                                           : engine::TouchPhase::Moved,
                        p);
    } else if (e.contains("ui")) {
        std::optional<engine::Vec2> at;
        if (scene) at = engine::ui::ScreenCentreOf(*scene, e["ui"].get<std::string>());
        if (e["action"] == "press" && at) input.FeedPointer(engine::PointerAction::Down, *at);
        if (e["action"] == "release") input.FeedPointer(engine::PointerAction::Up, at ? *at : input.mousePosition());
    }
}

}  // namespace explore
