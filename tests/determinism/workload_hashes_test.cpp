// The peer workloads' end state, bit for bit: each workload is stepped a fixed number of times and
// the hash of its particles and boxes must be the one pinned in hashes.json. The same program is
// built twice (the normal lanes, and the plain-array lanes a processor without SSE2 gets), and
// runs each workload with the eight-lane kernels on and off, so every lane path must give the
// pinned bits. `--print` writes the hashes as the table's "workloads" object instead.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bench/peer_workloads.h"
#include "particles/lanes.h"

namespace {

constexpr int kSteps = 500;  // 10 simulated seconds
const std::vector<std::string> kWorkloads = {"rope", "ropes50", "cloth32", "cloth64"};

std::string Hex(uint64_t h) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, h);
    return text;
}

std::string Hash(const std::string& workload) { return Hex(peer::RunOurs(workload, kSteps)->StateHash()); }

const char* LanePath() {
#if PARTICLES_LANES8
    return particles::lanes8::Enabled() ? "eight lanes (AVX)" : "four lanes (SSE2)";
#elif PARTICLES_LANES_SSE
    return "four lanes (SSE2)";
#else
    return "plain-array lanes";
#endif
}

nlohmann::json PinnedWorkloads() {
    std::ifstream in(TETHER_DETERMINISM_TABLE);
    if (!in) return {};
    nlohmann::json table = nlohmann::json::parse(in, nullptr, false);
    return table.is_object() && table.contains("workloads") ? table["workloads"] : nlohmann::json{};
}

class WorkloadHash : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
#if PARTICLES_LANES8
        saved_ = particles::lanes8::Allowed();
        particles::lanes8::Allowed() = GetParam();
#else
        if (GetParam()) GTEST_SKIP() << "no eight-lane kernels in this build";
#endif
    }
    void TearDown() override {
#if PARTICLES_LANES8
        particles::lanes8::Allowed() = saved_;
#endif
    }
    bool saved_ = true;
};

TEST_P(WorkloadHash, EveryWorkloadEndsWithItsPinnedBits) {
    const nlohmann::json pinned = PinnedWorkloads();
    ASSERT_TRUE(pinned.is_object()) << TETHER_DETERMINISM_TABLE << " has no \"workloads\" object";
    for (const std::string& w : kWorkloads) {
        ASSERT_TRUE(pinned.contains(w) && pinned[w].is_string()) << "no pinned hash for workload " << w;
        EXPECT_EQ(Hash(w), pinned[w].get<std::string>()) << "workload " << w << " moved on the " << LanePath()
                                                         << " path (tests/determinism/update_hashes.sh pins it again)";
    }
}

INSTANTIATE_TEST_SUITE_P(Lanes, WorkloadHash, testing::Values(true, false), [](const testing::TestParamInfo<bool>& p) {
    return p.param ? "EightLanesAllowed" : "FourLanes";
});

TEST(WorkloadHash, TheSameRunTwiceGivesTheSameBits) {
    EXPECT_EQ(Hash("rope"), Hash("rope"));
    EXPECT_EQ(Hash("cloth32"), Hash("cloth32"));
}

TEST(WorkloadHash, AStepMoreMovesTheHash) {
    // The hash sees the state: one more step of a falling cloth changes it.
    EXPECT_NE(Hex(peer::RunOurs("cloth32", kSteps)->StateHash()),
              Hex(peer::RunOurs("cloth32", kSteps + 1)->StateHash()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--print") == 0) {
        nlohmann::ordered_json out;
        for (const std::string& w : kWorkloads) out[w] = Hash(w);
        std::printf("%s\n", out.dump().c_str());
        return 0;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
