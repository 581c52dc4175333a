#pragma once
// Numbers the fingers of a platform's touch events as a phone does: each new touch takes the
// lowest free number from `kTouchIdBase` up (clear of the pointer's finger 0) and keeps it
// until it lifts. The window (SDL finger ids) and the browser (touch identifiers) share it.

#include <map>

namespace app {

template <class PlatformId>
class FingerIds {
public:
    static constexpr int kTouchIdBase = 10;

    // The finger of a touch; a touch seen for the first time gets one only when it `began`
    // (a move or lift of an unknown touch gives -1).
    int Find(PlatformId touch, bool began) {
        if (auto it = fingers_.find(touch); it != fingers_.end()) return it->second;
        if (!began) return -1;
        int id = kTouchIdBase;
        while (Taken(id)) ++id;
        fingers_[touch] = id;
        return id;
    }
    void Release(PlatformId touch) { fingers_.erase(touch); }

private:
    bool Taken(int candidate) const {
        for (const auto& [_, used] : fingers_)
            if (used == candidate) return true;
        return false;
    }

    std::map<PlatformId, int> fingers_;
};

}  // namespace app
