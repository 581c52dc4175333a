#pragma once
// The level's publish/subscribe channel for the four level-wide events. The
// bus is a behaviour of the level scene, so each scene brings its own and its
// subscriptions vanish with it; the static handle reads empty afterwards.

#include <map>
#include <optional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/event.h"
#include "engine/core/game_object.h"

enum class EVENT_TYPE : int32_t { TAPPED_START = 0, LEVEL_CLEAR = 1, GAME_OVER = 2, TUTORIAL_HIDE = 3 };

const char* EventTypeName(EVENT_TYPE type);

namespace VESK_COMMON {

using Action = engine::Listener<>;
using ObjectPairAction = engine::Listener<engine::GameObject*, engine::GameObject*>;
using ActionEvent = engine::Event<>;
using ObjectPairEvent = engine::Event<engine::GameObject*, engine::GameObject*>;

class EventManager : public engine::Behaviour {
public:
    std::optional<std::map<EVENT_TYPE, ActionEvent>> eventDictionary;
    std::optional<std::map<EVENT_TYPE, ObjectPairEvent>> pairEventDictionary;
    static inline engine::Ref<EventManager> eventManager;

    // The bus in use: found in the scene on first use; null (with a logged error) when there is none.
    static EventManager* Instance();

    static void StartListening(EVENT_TYPE eventName, const Action& listener);
    static void StopListening(EVENT_TYPE evenyName, const Action& listener);
    static void TriggerEvent(EVENT_TYPE eventName);

    static void StartListening(EVENT_TYPE eventName, const ObjectPairAction& listener);
    static void StopListening(EVENT_TYPE evenyName, const ObjectPairAction& listener);
    static void TriggerPairEvent(EVENT_TYPE eventName, engine::GameObject* g1, engine::GameObject* g2);

    // Ends the level as lost and keeps why, in the player's words ("The crate hit the rocks."),
    // for the loss card. The first reason of a level stands; a later loss keeps it.
    static void LoseLevel(const std::string& reason);
    // Why the running level was lost; empty while nothing has said so.
    static const std::string& LossReason();

private:
    std::string lossReason;

    void Init();
};

// The listening convention's three level listeners, subscribed together for
// TAPPED_START, LEVEL_CLEAR and GAME_OVER in that order (empty ones are skipped).
void StartListeningLevel(const Action& onStarted, const Action& onCleared, const Action& onGameOver);
void StopListeningLevel(const Action& onStarted, const Action& onCleared, const Action& onGameOver);

}  // namespace VESK_COMMON
