#pragma once
// Where a frame's time goes, phase by phase, over a run (the headless `--profile`): the engine
// times input, the scripts' FixedUpdate, each physics-step phase (particles, rigid bodies, physics
// callbacks) summed over the frame's fixed steps, Update, LateUpdate and rendering; the report
// gives each phase's median and worst time per frame, so a level designer sees what a level costs.

#include <chrono>
#include <string>
#include <vector>

namespace engine {

class FrameProfile {
public:
    using Clock = std::chrono::steady_clock;

    // Engine::Frame calls these: a frame opens, phases add their time, the frame closes.
    void BeginFrame();
    void Add(const std::string& phase, Clock::duration time);
    void EndFrame();

    int frames() const { return frames_; }
    // Milliseconds per frame of a phase: the median and the worst over the frames (0 when unknown).
    double MedianMs(const std::string& phase) const;
    double WorstMs(const std::string& phase) const;
    // One line per phase in the order they first ran, then the whole frame.
    std::string Report() const;

private:
    int Slot(const std::string& phase);
    int Find(const std::string& phase) const;

    std::vector<std::string> names_;
    std::vector<std::vector<double>> samples_;  // per phase, ms per frame (0 for frames it did not run)
    std::vector<double> current_;
    Clock::time_point frameStart_;
    int frames_ = 0;
    bool open_ = false;
};

}  // namespace engine
