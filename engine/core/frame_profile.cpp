/*
 * Gathers milliseconds per named phase for each frame and reduces them to a median and a worst
 * value. BeginFrame zeroes the running totals, Add sums into them and EndFrame stores one sample
 * per phase. The three vectors share one index per phase, and between frames every sample list
 * holds frames_ entries.
 */
#include "engine/core/frame_profile.h"

#include <algorithm>
#include <cstdio>

namespace engine {

namespace {

constexpr const char* kWholeFrame = "frame";

// Takes a copy because it sorts. An even count averages the middle pair: 1, 2, 4, 9 gives 3.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

}  // namespace

void FrameProfile::BeginFrame() {
    std::fill(current_.begin(), current_.end(), 0.0);
    frameStart_ = Clock::now();
    open_ = true;
}

int FrameProfile::Find(const std::string& phase) const {
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == phase) return static_cast<int>(i);
    return -1;
}

// A phase first seen when frames_ is 3 starts with three zeros, and EndFrame then adds its fourth
// sample.
int FrameProfile::Slot(const std::string& phase) {
    int i = Find(phase);
    if (i >= 0) return i;
    names_.push_back(phase);
    // A phase first seen now did not run in the frames before.
    samples_.emplace_back(static_cast<size_t>(frames_), 0.0);
    current_.push_back(0.0);
    return static_cast<int>(names_.size()) - 1;
}

void FrameProfile::Add(const std::string& phase, Clock::duration time) {
    if (!open_) return;
    // Repeated calls add up: two fixed steps of 2 ms and 3 ms leave 5 ms.
    current_[Slot(phase)] += std::chrono::duration<double, std::milli>(time).count();
}

void FrameProfile::EndFrame() {
    if (!open_) return;
    // Measured from BeginFrame, so it includes time that no phase claimed.
    current_[Slot(kWholeFrame)] = std::chrono::duration<double, std::milli>(Clock::now() - frameStart_).count();
    for (size_t i = 0; i < names_.size(); ++i) samples_[i].push_back(current_[i]);
    ++frames_;
    open_ = false;
}

double FrameProfile::MedianMs(const std::string& phase) const {
    const int i = Find(phase);
    return i < 0 ? 0 : Median(samples_[i]);
}

double FrameProfile::WorstMs(const std::string& phase) const {
    const int i = Find(phase);
    return i < 0 || samples_[i].empty() ? 0 : *std::max_element(samples_[i].begin(), samples_[i].end());
}

std::string FrameProfile::Report() const {
    std::string out = "profile: " + std::to_string(frames_) + " frames, ms per frame (median, worst)\n";
    auto line = [&](const std::string& name) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "  %-18s %9.3f %9.3f\n", name.c_str(), MedianMs(name), WorstMs(name));
        out += buf;
    };
    for (const std::string& n : names_)
        if (n != kWholeFrame) line(n);
    line(kWholeFrame);
    return out;
}

}  // namespace engine
