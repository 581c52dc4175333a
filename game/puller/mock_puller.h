#pragma once
// The placement preview: a puller figure that turns towards the object to
// pull and keeps its direction arrow level.

#include "engine/core/component.h"
#include "engine/core/game_object.h"

class MockPuller : public engine::Behaviour {
public:
    engine::Ref<engine::GameObject> arrowCanvas;

    void Update() override;
};
