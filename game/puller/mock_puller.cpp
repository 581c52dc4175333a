/*
 * Turns the figure about the vertical only, by aiming at the object's x and z at its own height,
 * then removes the arrow's tilt.
 */
#include "game/puller/mock_puller.h"

#include "game/puller/object_to_pull.h"

void MockPuller::Update() {
    ObjectToPullManager* registry = ObjectToPullManager::Instance.Get();
    ObjectToPull* object = registry ? registry->currentObjectToPull.Get() : nullptr;
    // Without a manager or a current object the figure keeps its heading.
    if (object) {
        const engine::Vec3 target = object->transform().position();
        transform().LookAt({target.x, transform().position().y, target.z}, engine::kUp);
    }
    if (engine::GameObject* arrow = arrowCanvas.Get()) {
        const engine::Vec3 e = arrow->transform().eulerAngles();
        arrow->transform().SetEulerAngles({0, e.y, e.z});
        arrow->transform().SetLocalPosition({0, 0.1f, 0});
    }
}
