// Every single-precision ratio from 0 to 1 through the two-decimal rounding, against
// the same steps done by the x87 FPU.
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

#include "X87Reference.h"
#include "report/DiskFigures.h"

namespace spacelet {
namespace {

TEST(ExhaustiveRatio, EveryRatioFrom0To1MatchesX87) {
    if (!testing::HaveX87LongDouble()) {
        GTEST_SKIP() << "long double is not the x87 80-bit format here";
    }
    constexpr uint32_t last = 0x3F800000u; // 1.0f
    const unsigned workers = std::max(1u, std::thread::hardware_concurrency());
    std::atomic<uint64_t> mismatches{0};
    std::atomic<uint32_t> firstBad{~0u};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < workers; ++t) {
        threads.emplace_back([&, t] {
            // The bit patterns of non-negative floats rise in the same order as their values, so
            // counting from 0 to last visits each ratio once. Worker t takes every workers-th
            // pattern: with 4 workers, worker 1 checks 1, 5, 9 and so on.
            for (uint64_t bits = t; bits <= last; bits += workers) {
                const float q = std::bit_cast<float>(static_cast<uint32_t>(bits));
                const testing::RatioReference ref = testing::X87Ratio(q);
                const Percentages p = PercentagesOfRatio(q);
                if (p.FreePercent != testing::SaturatingRound(ref.Scaled) ||
                    p.UsedPercent != testing::SaturatingRound(ref.Rest) || p.FreePercent != ref.K ||
                    p.UsedPercent != 100 - ref.K) {
                    // The increment returns the old count, so just one thread sees 0 and stores
                    // its pattern. That is the first mismatch counted, not necessarily the lowest
                    // ratio.
                    if (mismatches++ == 0) {
                        firstBad = static_cast<uint32_t>(bits);
                    }
                }
            }
        });
    }
    // The threads use this function's locals by reference, so they must end before the totals are
    // read.
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0u) << "first mismatch at float bits 0x" << std::hex << firstBad.load();
}

} // namespace
} // namespace spacelet
