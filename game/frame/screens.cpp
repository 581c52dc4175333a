/*
 * Runs what the player sees over a level: the start, clear and game-over panels, the hints, a hand
 * that follows the finger, and the stage strip. Awake binds the event handlers that OnEnable adds
 * and OnDisable removes, so Awake has to come first. The start tap raises TAPPED_START, which
 * UIGameplay answers with its buttons and hint while UIManager swaps panels; the cleared and
 * game-over events later switch both to their end state. Tween callbacks hold a Ref and test it
 * before use, because the component may be gone by then. The strip listens to no event and is
 * filled in Start.
 */
#include "game/frame/screens.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/tween/tween.h"
#include "game/frame/field_check.h"
#include "game/frame/game_state.h"

namespace VESK_COMMON {

namespace {

engine::Engine& Host() { return engine::Engine::Current(); }

void SetActive(const engine::Ref<engine::GameObject>& object, bool on) {
    if (engine::GameObject* g = object.Get()) g->SetActive(on);
}

template <typename C>
void SetActiveOf(const engine::Ref<C>& component, bool on) {
    if (C* c = component.Get()) c->gameObject().SetActive(on);
}

// The hand rises this far (canvas units of anchored y) in each loop of the start hint.
constexpr float kStartHandY = 500;
constexpr float kStartHandLoopSeconds = 2;
constexpr int kStartHandLoops = 6;

// The loss card's line holds about this many characters of its font across the card.
constexpr size_t kLossLineChars = 24;

// Breaks `text` at spaces into lines of at most `width` characters (a longer word keeps its own line).
std::string WrapWords(const std::string& text, size_t width) {
    std::string out, line;
    size_t start = 0;
    // The <= also covers a text that ends in a space. On the last word end is the text's size, so
    // start = end + 1 ends the loop.
    while (start <= text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the joining space. With width 24, "THE ROPE HIT A SHARP" has 20 characters and
        // THING would make it 26, so THING starts a new line. The empty() test keeps an overlong
        // first word from putting out a blank line.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            out += line + "\n";
            line.clear();
        }
        if (!word.empty()) line += (line.empty() ? "" : " ") + word;
        start = end + 1;
    }
    return out + line;
}

}  // namespace

void UIManager::Awake() {
    Instance = engine::Ref<UIManager>(this);
    onCleared = Action::Bind(this, &UIManager::LevelCleared);
    onGameOver = Action::Bind(this, &UIManager::GameOver);
    CheckSet(*this, tutorialHand, "UIManager.tutorialHand");
    CheckSet(*this, panelDialogueStart, "UIManager.panelDialogueStart");
    CheckSet(*this, panelClear, "UIManager.panelClear");
    CheckSet(*this, panelGameOver, "UIManager.panelGameOver");
    CheckSet(*this, panelGameplay, "UIManager.panelGameplay");
    CheckSet(*this, tutorialText, "UIManager.tutorialText");
    // Kept now because GameOver overwrites the text; it goes back to these words when no reason
    // was given.
    if (const engine::ui::Text* line = lossText.Get()) lossFallback = line->text;
    SetActiveOf(tutorialHand, false);
}

// The start slot stays empty because this class raises the start event itself, in OnTapStart,
// instead of listening for it.
void UIManager::OnEnable() { StartListeningLevel({}, onCleared, onGameOver); }

void UIManager::OnDisable() { StopListeningLevel({}, onCleared, onGameOver); }

void UIManager::Start() { SetActive(panelDialogueStart, true); }

void UIManager::OnTapStart() {
    // The raise comes first: its listeners still see the start panel.
    EventManager::TriggerEvent(EVENT_TYPE::TAPPED_START);
    SetActive(panelDialogueStart, false);
    SetActive(panelGameplay, true);
    if (showStartHand) ShowStartTouchHand();
}

void UIManager::ShowStartTouchHand() {
    SetActiveOf(tutorialText, true);
    SetActiveOf(tutorialHand, true);
    engine::ui::RectTransform* hand = tutorialHand.Get();
    // Without a hand there is no tween to end the hint, so the text stays until HideTutorial is
    // called some other way, such as by LevelCleared or GameOver.
    if (!hand) return;
    const engine::Ref<UIManager> self(this);
    engine::tween::AnchorPosYTo(*hand, kStartHandY, kStartHandLoopSeconds)
        .SetLoops(kStartHandLoops, engine::LoopType::Restart)
        .OnComplete([self] {
            if (UIManager* ui = self.Get()) ui->HideTutorial();
        });
}

void UIManager::HideTutorial() {
    SetActiveOf(tutorialHand, false);
    SetActiveOf(tutorialText, false);
    // Killed without completing, so a hand hidden early does not hide itself again.
    if (engine::ui::RectTransform* hand = tutorialHand.Get()) engine::tween::Kill(hand->transform(), false);
}

void UIManager::ShowTouchHand(engine::Vec3) {
    if (hasShowTouchHandToHangClothes) return;
    if (engine::GameObject* hint = tutorialText2.Get()) {
        hint->SetActive(true);
        const engine::Ref<UIManager> self(this);
        // Five half-second legs last about 2.5 seconds, growing and shrinking in turn. The count
        // is odd, so the hint ends enlarged at 1.2, and Complete then hides it.
        engine::tween::ScaleTo(hint->transform(), 1.2f, 0.5f).SetLoops(5, engine::LoopType::Yoyo).OnComplete([self] {
            if (UIManager* ui = self.Get()) ui->Complete();
        });
    } else {
        CheckSet(*this, tutorialText2, "UIManager.tutorialText2");
    }
    // Set even when the hint is missing, so later calls return at the top and the field is checked
    // only once.
    hasShowTouchHandToHangClothes = true;
}

void UIManager::Complete() { SetActive(tutorialText2, false); }

// The end cards stand alone: the start hint and the clothes hint go with the gameplay panel.
void UIManager::LevelCleared() {
    HideTutorial();
    Complete();
    SetActive(panelClear, true);
    SetActive(panelGameplay, false);
}

void UIManager::GameOver() {
    HideTutorial();
    Complete();
    if (engine::ui::Text* line = lossText.Get()) {
        const std::string& reason = EventManager::LossReason();
        line->text = reason.empty() ? lossFallback : WrapWords(reason, kLossLineChars);
    }
    SetActive(panelGameOver, true);
    SetActive(panelGameplay, false);
}

// Loads whatever level the stored number points to. The number is not advanced here, so it must
// already be the next one when the button is tapped.
void UIManager::OnTapPlayNext() {
    const GameManager* game = GameManager::Instance.Get();
    const std::string key = game ? game->keyLevelNumber : "levelNumber";
    Host().LoadScene(StoredLevelScene(key));
}

void UIManager::OnTapReplay() { Host().LoadScene(scene().buildIndex()); }

void TutorialManager::Awake() {
    Instance = engine::Ref<TutorialManager>(this);
    onStarted = Action::Bind(this, &TutorialManager::Started);
    onCleared = Action::Bind(this, &TutorialManager::Cleared);
    onGameOver = Action::Bind(this, &TutorialManager::GameOver);
    onTutorialHide = Action::Bind(this, &TutorialManager::HideTutorial);
}

void TutorialManager::OnEnable() {
    StartListeningLevel(onStarted, onCleared, onGameOver);
    EventManager::StartListening(EVENT_TYPE::TUTORIAL_HIDE, onTutorialHide);
}

void TutorialManager::OnDisable() {
    StopListeningLevel(onStarted, onCleared, onGameOver);
    EventManager::StopListening(EVENT_TYPE::TUTORIAL_HIDE, onTutorialHide);
}

void TutorialManager::Started() {}
void TutorialManager::Cleared() {}
void TutorialManager::GameOver() {}
void TutorialManager::HideTutorial() {}

void TouchHandScript::Update() {
    const auto& touches = Host().input().touches();
    const bool held = std::any_of(touches.begin(), touches.end(), [](const engine::Touch& t) {
        return t.phase == engine::TouchPhase::Moved || t.phase == engine::TouchPhase::Stationary;
    });
    // An empty list makes held false, so front() below has an element. The hand goes to the first
    // touch even when a different finger is the one that moves or rests.
    if (!held) return;
    const engine::Vec2 first = touches.front().position;
    transform().SetPosition({first.x, first.y, transform().position().z});
}

void UILevelProgressSettings::Awake() { Instance = engine::Ref<UILevelProgressSettings>(this); }

void UILevelProgressSettings::Start() { SetupUI(); }

namespace {

// Pairs of lists walk their common length; a length mismatch is reported once.
void WarnMismatch(const engine::Component& c, const char* a, size_t na, const char* b, size_t nb) {
    if (na == nb) return;
    engine::Log::Warning(WhereIs(c, std::string("UILevelProgressSettings.") + a) + " has " + std::to_string(na) +
                         " items but " + b + " has " + std::to_string(nb) +
                         "; the items without a partner are left as they are");
}

}  // namespace

std::vector<UILevelProgressSettings::STAGE_STATUS> UILevelProgressSettings::StagesFor(int level, size_t stages) {
    std::vector<STAGE_STATUS> out(stages, STAGE_STATUS::INCOMPLETE);
    // Zero stages would make the % below divide by zero, and a negative level would turn into a
    // huge size_t.
    if (stages == 0 || level < 0) return out;
    // With 5 stages, level 7 gives 7 % 5 = 2: stages 0 and 1 are complete, 2 is current, 3 and 4
    // are still to come.
    const size_t current = static_cast<size_t>(level) % stages;
    for (size_t i = 0; i < current; ++i) out[i] = STAGE_STATUS::COMPLETE;
    out[current] = STAGE_STATUS::CURRENT;
    return out;
}

std::vector<UILevelProgressSettings::STAGE_STATUS> UILevelProgressSettings::LinesFor(int level, size_t stages) {
    std::vector<STAGE_STATUS> out(stages > 0 ? stages - 1 : 0, STAGE_STATUS::INCOMPLETE);
    if (stages == 0 || level < 0) return out;
    const size_t current = static_cast<size_t>(level) % stages;
    for (size_t i = 0; i < current && i < out.size(); ++i) out[i] = STAGE_STATUS::COMPLETE;
    return out;
}

namespace {

// N of a scene named "_LevelN", or -1.
int LevelOfScene(const std::string& name) {
    const std::string prefix = "_Level";
    if (name.rfind(prefix, 0) != 0 || name.size() == prefix.size()) return -1;
    int n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        // The bound is tested before n grows, so n reaches 100000 * 10 + 9 at most, well inside an
        // int. "_Level12" gives 1, then 12; a character that is no digit, as in "_Level1b", gives
        // -1.
        if (name[i] < '0' || name[i] > '9' || n > 100000) return -1;
        n = n * 10 + (name[i] - '0');
    }
    return n;
}

}  // namespace

void UILevelProgressSettings::SetupUI() {
    if (followLevelNumber) {
        const int level = LevelOfScene(scene().name());
        if (level >= 0) {
            stagesStatus = StagesFor(level, stagesUI.size());
            stagesLineStatus = LinesFor(level, stagesUI.size());
            // Done before the warnings below, so a strip with another number of lines is fitted
            // silently: 5 stages give 4 statuses, cut to 3 when there are 3 line images.
            if (stageLinesUI.size() != stagesLineStatus.size())
                stagesLineStatus.resize(stageLinesUI.size(), STAGE_STATUS::INCOMPLETE);
            if (auto* text = levelText.Get()) text->SetText("LEVEL " + std::to_string(level + 1));
        }
    }
    WarnMismatch(*this, "allTicks", allTicks.size(), "ticksStatus", ticksStatus.size());
    WarnMismatch(*this, "allCrosses", allCrosses.size(), "crossesStatus", crossesStatus.size());
    WarnMismatch(*this, "stagesStatus", stagesStatus.size(), "stagesUI", stagesUI.size());
    WarnMismatch(*this, "stagesLineStatus", stagesLineStatus.size(), "stageLinesUI", stageLinesUI.size());
    for (size_t i = 0; i < std::min(allTicks.size(), ticksStatus.size()); ++i) SetActive(allTicks[i], ticksStatus[i]);
    for (size_t i = 0; i < std::min(allCrosses.size(), crossesStatus.size()); ++i)
        SetActive(allCrosses[i], crossesStatus[i]);
    auto colourOf = [this](STAGE_STATUS s) {
        switch (s) {
        case STAGE_STATUS::COMPLETE:
            return completedStageColor;
        case STAGE_STATUS::INCOMPLETE:
            return incompleteStageColor;
        case STAGE_STATUS::CURRENT:
            return activeStageColor;
        }
        return incompleteStageColor;
    };
    for (size_t i = 0; i < std::min(stagesStatus.size(), stagesUI.size()); ++i)
        if (auto* image = stagesUI[i].Get()) image->color = colourOf(stagesStatus[i]);
    for (size_t i = 0; i < std::min(stagesLineStatus.size(), stageLinesUI.size()); ++i)
        if (auto* image = stageLinesUI[i].Get()) image->color = colourOf(stagesLineStatus[i]);
}

}  // namespace VESK_COMMON

namespace {
// A second Host, because the classes below are global and plain lookup from there does not see the
// one in VESK_COMMON's unnamed namespace.
engine::Engine& Host() { return engine::Engine::Current(); }

// The hint card's centre above the screen's foot, in canvas units: clear of the bottom edge on
// every phone shape and below what a level puts in play.
constexpr float kHintBottomY = 160;

// Both vertical anchors go to 0, the parent's lower edge, so that the 160 is measured from that
// edge. The horizontal anchors and offset are kept, and a card without a RectTransform stays where
// it is.
void PlaceAtBottom(engine::GameObject& card) {
    auto* rect = card.GetComponent<engine::ui::RectTransform>();
    if (!rect) return;
    rect->SetAnchorMin({rect->anchorMin().x, 0});
    rect->SetAnchorMax({rect->anchorMax().x, 0});
    rect->SetAnchoredPosition({rect->anchoredPosition().x, kHintBottomY});
}
}  // namespace

void UIGameplay::Awake() {
    Instance = engine::Ref<UIGameplay>(this);
    onStarted = VESK_COMMON::Action::Bind(this, &UIGameplay::Started);
    onCleared = VESK_COMMON::Action::Bind(this, &UIGameplay::Cleared);
    onGameOver = VESK_COMMON::Action::Bind(this, &UIGameplay::GameOver);
    VESK_COMMON::CheckSet(*this, tutorialText, "UIGameplay.tutorialText");
}

void UIGameplay::OnEnable() { VESK_COMMON::StartListeningLevel(onStarted, onCleared, onGameOver); }

void UIGameplay::OnDisable() { VESK_COMMON::StopListeningLevel(onStarted, onCleared, onGameOver); }

// Compares exact object names over the whole scene, so objects that share a listed name are
// switched together. An empty list skips the walk.
void UIGameplay::ShowLevelButtons(bool on) {
    if (levelButtons.empty()) return;
    for (const auto& object : scene().objects()) {
        if (object->destroyed()) continue;
        if (std::find(levelButtons.begin(), levelButtons.end(), object->name()) != levelButtons.end())
            object->SetActive(on);
    }
}

void UIGameplay::Started() {
    // Comes before the text test, so the buttons appear even in a level without a hint text.
    ShowLevelButtons(true);
    engine::ui::Text* text = tutorialText.Get();
    if (!text) return;
    if (engine::GameObject* card = inGameText.Get()) {
        card->SetActive(true);
        if (hintAtBottom) PlaceAtBottom(*card);
    }
    text->gameObject().SetActive(true);
    text->SetText(tutorialTextValue);
    const engine::Ref<UIGameplay> self(this);
    // Ten half-second legs make about 5 seconds; the even count brings the text back to its
    // starting size before the fade.
    engine::tween::ScaleTo(text->transform(), 0.85f, 0.5f).SetLoops(10, engine::LoopType::Yoyo).OnComplete([self] {
        if (UIGameplay* ui = self.Get()) ui->CompletedTutorialJumpTween();
    });
}

void UIGameplay::Cleared() { ShowLevelButtons(false); }
void UIGameplay::GameOver() { ShowLevelButtons(false); }

// The fade takes 3 seconds, so the hint is gone about 8 seconds after the start tap. Only the
// alpha goes to 0; the objects are not switched off here.
void UIGameplay::CompletedTutorialJumpTween() {
    if (engine::ui::Text* text = tutorialText.Get()) engine::tween::FadeTo(*text, 0, 3);
    // The hint's card, when it has one, fades with it.
    if (engine::GameObject* card = inGameText.Get())
        if (auto* image = card->GetComponent<engine::ui::Image>()) engine::tween::FadeTo(*image, 0, 3);
}

void UIGameplay::OnTapReplay() { Host().LoadScene(scene().buildIndex()); }
