/*
 * Checks that a vibration request reaches the installed callback with its milliseconds clamped,
 * and that the trace records it even while no callback is installed.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/haptics.h"
#include "support/test_engine.h"

namespace {

std::vector<int> felt;
void Record(int ms) { felt.push_back(ms); }

TEST(Haptics, AVibrationReachesTheInstalledVibratorClampedAndIsTracedWithOrWithoutOne) {
    testing_support::TestEngine e;
    felt.clear();
    engine::Vibrate(50);  // no vibrator: only the trace line
    engine::SetVibrator(&Record);
    engine::Vibrate(0);
    engine::Vibrate(40);
    engine::Vibrate(5000);
    engine::SetVibrator(nullptr);
    engine::Vibrate(30);
    // 0 is raised to 1 and 5000 cut to 1000.
    EXPECT_EQ(felt, (std::vector<int>{1, 40, 1000}));
    std::vector<int> traced;
    for (const auto& v : e->trace().EventsOf("vibrate")) traced.push_back(v["ms"].get<int>());
    // The trace holds the clamped values too.
    EXPECT_EQ(traced, (std::vector<int>{50, 1, 40, 1000, 30}));
}

}  // namespace
