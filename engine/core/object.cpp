/*
 * Ties an object's lifetime to a table slot: the constructor takes one and the destructor gives it
 * back for reuse.
 */
#include "engine/core/object.h"

namespace engine {

Object::Object() { HandleTable::Get().Add(this, handleIndex_, handleGeneration_); }

Object::~Object() { HandleTable::Get().Remove(handleIndex_); }

HandleTable& HandleTable::Get() {
    static HandleTable table;
    return table;
}

void HandleTable::Add(Object* object, uint32_t& index, uint32_t& generation) {
    if (free_.empty()) {
        slots_.push_back({});
        index = static_cast<uint32_t>(slots_.size() - 1);
    } else {
        index = free_.back();
        free_.pop_back();
    }
    slots_[index].object = object;
    generation = slots_[index].generation;
}

void HandleTable::Remove(uint32_t index) {
    Slot& s = slots_[index];
    s.object = nullptr;
    // If slot 3 is freed at generation 1, its next object gets generation 2, and a Ref still
    // holding 3 and 1 finds null.
    ++s.generation;
    if (s.generation == 0) s.generation = 1;  // zero means "never assigned"
    free_.push_back(index);
}

}  // namespace engine
