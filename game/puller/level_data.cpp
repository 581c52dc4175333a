#include "game/puller/level_data.h"

#include "engine/content/content.h"
#include "engine/core/engine.h"
#include "engine/core/scene.h"
#include "engine/ui/button.h"
#include "game/puller/rope_puller.h"

const char* PullerStateName(PULLER_STATE state) { return engine::EnumName(state); }

void LevelData::Awake() { Instance = engine::Ref<LevelData>(this); }

void LevelData::CreatePuller(engine::Vec3 pos) {
    // An empty stock stops here, so the count cannot fall below 0 and the event for the last
    // puller is raised only by the call that takes it from 1 to 0.
    if (numOfPuller <= 0 || !pullerTemplate) return;
    engine::GameObject& puller = pullerTemplate->Instantiate(scene());
    puller.transform().SetPosition(pos);
    numOfPuller -= 1;
    if (InGameUI* ui = InGameUI::Instance.Get()) ui->UpdatePeopleCountText(numOfPuller);
    if (numOfPuller == 0) NoMorePullersLeft.Raise();
}

void InGameUI::Awake() { Instance = engine::Ref<InGameUI>(this); }

void InGameUI::Start() {
    if (LevelData* data = LevelData::Instance.Get()) UpdatePeopleCountText(data->numOfPuller);
}

namespace {

const engine::Color kSpentColour{0.62f, 0.62f, 0.62f, 1};

// Whether a puller of this colour can still throw or reel: a button whose
// pullers are all spent (fallen, torn, reeled in, stopped) does nothing.
bool ColourCanAct(const std::vector<RopePullerMain*>& pullers, ROPE_PULLER_COLOR colour) {
    for (RopePullerMain* puller : pullers)
        if (puller->ropePullerColor == colour && puller->CanStillAct()) return true;
    return false;
}

}  // namespace

// The colour buttons that a level shows stand centred in their row, in colour
// order, whichever of them the level has; the button of a colour that can no
// longer act is greyed out and takes no presses.
void InGameUI::LateUpdate() {
    constexpr float kSpacing = 340;
    std::vector<engine::ui::RectTransform*> shown;
    // The scene's pullers, searched for once a frame and only when a live button asks.
    std::vector<RopePullerMain*> pullers;
    bool pullersFound = false;
    for (size_t i = 0; i < btnTexts.size(); ++i) {
        engine::ui::Text* text = btnTexts[i].Get();
        engine::Transform* button = text ? text->transform().parent() : nullptr;
        if (!button || !button->gameObject().activeSelf()) continue;
        if (auto* rect = button->gameObject().GetComponent<engine::ui::RectTransform>()) shown.push_back(rect);
        auto* press = button->gameObject().GetComponent<engine::ui::Button>();
        if (!press || !press->interactable) continue;
        if (!pullersFound) {
            pullers = scene().FindObjectsOfType<RopePullerMain>();
            pullersFound = true;
        }
        if (ColourCanAct(pullers, static_cast<ROPE_PULLER_COLOR>(i))) continue;
        // Spent for good (no puller goes back to throwing): grey, so it is not
        // taken for a button of another colour, and labelled.
        press->interactable = false;
        if (auto* image = button->gameObject().GetComponent<engine::ui::Image>()) image->color = kSpentColour;
        text->SetText("OUT");
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const float x = (static_cast<float>(i) - static_cast<float>(shown.size() - 1) * 0.5f) * kSpacing;
        if (shown[i]->anchoredPosition().x != x) shown[i]->SetAnchoredPosition({x, shown[i]->anchoredPosition().y});
    }
}

ROPE_PULLER_COLOR InGameUI::ColorOf(const std::string& clr) {
    if (clr == "Green") return ROPE_PULLER_COLOR::GREEN;
    if (clr == "Blue") return ROPE_PULLER_COLOR::BLUE;
    // Any other text, a misspelt colour included, counts as red.
    return ROPE_PULLER_COLOR::RED;
}

void InGameUI::OnClickRopePullerBtn(const std::string& clr) {
    const ROPE_PULLER_COLOR colour = ColorOf(clr);
    // Set before the event because AfterCreateRope reads it to choose the label, and a listener
    // may call back at once.
    currentRopeColor = colour;
    OnClickedRopeBtn.Raise(colour, [self = engine::Ref<InGameUI>(this)] {
        if (InGameUI* ui = self.Get()) ui->AfterCreateRope();
    });
}

void InGameUI::OnUnClickRopePullerBtn(const std::string& clr) { OnUnClickedRopeBtn.Raise(ColorOf(clr)); }

void InGameUI::OnClickRetractRopes() { OnRetractRopes.Raise(); }

void InGameUI::OnClickCutRopes() { OnCutActiveRopes.Raise(); }

void InGameUI::UpdatePeopleCountText(int32_t count) {
    if (auto* t = peopleCountText.Get()) t->SetText("x" + std::to_string(count));
}

void InGameUI::AfterCreateRope() {
    // The colour's value is the index, so btnTexts must be linked in the order of the enum.
    const size_t i = static_cast<size_t>(currentRopeColor);
    if (i < btnTexts.size())
        if (auto* t = btnTexts[i].Get()) t->SetText("PULL ROPE");
}

void RopePullerManager::Awake() { Instance = engine::Ref<RopePullerManager>(this); }

void RopePullerManager::StartedRopePuller() { hasStartedRope = true; }

void RopePullerManager::CreateRopePuller(engine::Vec3 pos) {
    // Calls before StartedRopePuller are dropped, without an event.
    if (!hasStartedRope || !ropePullerTemplate) return;
    ropePullerTemplate->Instantiate(scene()).transform().SetPosition({pos.x, pos.y + 2, pos.z});
    OnAddedRope.Raise();
}
