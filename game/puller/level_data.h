/*
 * Declares three behaviours that other code reaches through a static Instance and static events,
 * without needing a reference from the scene. Because the events belong to the classes, a listener
 * has to remove itself when it is disabled, as ObjectToPull does with InGameUI::OnRetractRopes.
 * That event is the link from the interface to the physics: raising it makes the pulled body
 * dynamic.
 */
#pragma once
// A rope-puller level's tuning values and puller stock, its in-game buttons,
// and a second spawner of pullers that only scene bindings drive.

#include <functional>
#include <string>
#include <vector>

#include "engine/content/codecs.h"
#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "game/puller/puller_types.h"

class LevelData : public engine::Behaviour {
public:
    static inline engine::Ref<LevelData> Instance;
    static inline engine::StaticEvent<> NoMorePullersLeft;

    engine::Vec3 pullerOffsetAfterFall{0, 0, 0};
    float ropeTearValue = 0;
    float ropeTearValueIfMoreThanOneAttached = 0;
    int32_t numOfPuller = 1;
    engine::TemplateRef pullerTemplate;
    bool isRopeCuttingNeededLevel = false;
    float normalTensionValue = 1.5f;
    float ropeCutWaitTimeOnStretchedToLimit = 1;
    std::string tutorialText = "TAP TO ADD A ROPE PULLER";
    float scalePullerIconCanvas = 0.6f;

    void Awake() override;
    // Places a puller from the stock at a world point.
    void CreatePuller(engine::Vec3 pos);
};

class InGameUI : public engine::Behaviour {
public:
    using Callback = std::function<void()>;

    static inline engine::Ref<InGameUI> Instance;
    static inline engine::StaticEvent<> OnRetractRopes;
    // A listener must accept a callback beside the colour here, while the release event passes the
    // colour alone.
    static inline engine::StaticEvent<ROPE_PULLER_COLOR, Callback> OnClickedRopeBtn;
    static inline engine::StaticEvent<ROPE_PULLER_COLOR> OnUnClickedRopeBtn;
    static inline engine::StaticEvent<> OnCutActiveRopes;

    std::vector<engine::Ref<engine::ui::Text>> btnTexts;
    engine::Ref<engine::ui::Text> peopleCountText;
    ROPE_PULLER_COLOR currentRopeColor = ROPE_PULLER_COLOR::RED;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

    void OnClickRopePullerBtn(const std::string& clr);
    void OnUnClickRopePullerBtn(const std::string& clr);
    void OnClickRetractRopes();
    void OnClickCutRopes();
    void UpdatePeopleCountText(int32_t count);
    void AfterCreateRope();

    // "Red", "Green", "Blue" by exact comparison; anything else is red.
    static ROPE_PULLER_COLOR ColorOf(const std::string& clr);
};

class RopePullerManager : public engine::Behaviour {
public:
    // Separate from the events of the same name in RopeHolder and RopePuller, which carry a Vec3.
    // ObjectToPull listens to those two and not to this one.
    static inline engine::StaticEvent<> OnAddedRope;
    static inline engine::Ref<RopePullerManager> Instance;

    engine::TemplateRef ropePullerTemplate;
    bool hasStartedRope = false;

    void Awake() override;
    void StartedRopePuller();
    // Left out of the type registry, so only C++ code can call it; StartedRopePuller is the method
    // a scene binding can name.
    void CreateRopePuller(engine::Vec3 pos);
};
