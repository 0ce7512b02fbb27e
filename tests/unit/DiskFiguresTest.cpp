#include "report/DiskFigures.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "X87Reference.h"

namespace spacelet {
namespace {

// A reading of four byte counts (total, free, total, free); a failed query (-1) gives
// the reason given for its place, or "Input/output error".
VolumeReading ReadingOf(std::array<int64_t, 4> bytes, std::array<std::string, 4> reasons = {}) {
    VolumeReading reading;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const std::string reason = reasons[i].empty() ? "Input/output error" : reasons[i];
        reading[i] = {bytes[i], bytes[i] < 0 ? reason : std::string()};
    }
    return reading;
}

// Both readings the same.
DiskFigures Measure(int64_t totalBytes, int64_t freeBytes) {
    return MeasureDisk(ReadingOf({totalBytes, freeBytes, totalBytes, freeBytes}));
}

TEST(MeasureDisk, WorkedExamples) {
    const struct {
        int64_t totalKB, freeKB, usedKB;
        float q;
        int32_t freePercent, usedPercent;
    } rows[] = {
        {640, 384, 256, 0.60000002f, 60, 40}, {768, 512, 256, 0.66666669f, 67, 33},
        {999, 250, 749, 0.25025025f, 25, 75}, {200, 9, 191, 0.045000002f, 5, 95},
        {800, 100, 700, 0.125f, 12, 88},      {800, 101, 699, 0.12625f, 13, 87},
        {800, 300, 500, 0.375f, 37, 63},      {800, 700, 100, 0.875f, 87, 13},
        {999, 999, 0, 1.0f, 100, 0},          {999, 0, 999, 0.0f, 0, 100},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.totalKB << " KiB, " << row.freeKB << " free");
        EXPECT_FLOAT_EQ(FreeRatio(row.freeKB, row.totalKB), row.q);
        const DiskFigures f = Measure(row.totalKB * 1024, row.freeKB * 1024);
        EXPECT_EQ(f.TotalKB, row.totalKB);
        EXPECT_EQ(f.FreeKB, row.freeKB);
        EXPECT_EQ(f.UsedKB, row.usedKB);
        EXPECT_EQ(f.FreePercent, row.freePercent);
        EXPECT_EQ(f.UsedPercent, row.usedPercent);
        EXPECT_EQ(f.TotalMB, row.totalKB / 1024.0);
        EXPECT_EQ(f.FreeMB, row.freeKB / 1024.0);
        EXPECT_EQ(f.UsedMB, row.usedKB / 1024.0);
    }
}

TEST(MeasureDisk, UsesEachHalfOfTheReadingForItsPart) {
    // First half: 2000 KiB with 1000 free; second: 800 with 100 free.
    const DiskFigures f = MeasureDisk(ReadingOf({2000 * 1024, 1000 * 1024, 800 * 1024, 100 * 1024}));
    EXPECT_EQ(f.TotalKB, 2000);
    EXPECT_EQ(f.FreeKB, 1000);
    EXPECT_EQ(f.FreePercent, 12);
    EXPECT_EQ(f.UsedPercent, 88);
}

TEST(MeasureDisk, ByteRemaindersAreDroppedBeforeTheRatio) {
    // 1 GiB and 512 bytes free of 8 GiB is exactly 2^20 of 2^23 KiB: 0.125.
    const DiskFigures f = Measure(int64_t{8} << 30, (int64_t{1} << 30) + 512);
    EXPECT_EQ(f.FreeKB, 1 << 20);
    EXPECT_EQ(f.FreePercent, 12);
    EXPECT_EQ(f.UsedPercent, 88);
    EXPECT_EQ(Measure(1024 * 5 + 1023, 1023).TotalKB, 5);
    EXPECT_EQ(Measure(1024 * 5 + 1023, 1023).FreeKB, 0);
}

TEST(MeasureDisk, LargeCountsEnterTheRatioWith24Bits) {
    // 2^24 + 1 KiB counts as 2^24; so 2^23 free of it is exactly one half.
    EXPECT_EQ(FreeRatio(1 << 23, (1 << 24) + 1), 0.5f);
}

TEST(MeasureDisk, FailedQueries) {
    // A failed free query reads as no free space, in either reading.
    const VolumeReading firstFreeFails = ReadingOf({800 * 1024, -1, 800 * 1024, 400 * 1024});
    const DiskFigures a = MeasureDisk(firstFreeFails);
    EXPECT_EQ(a.FreeKB, 0);
    EXPECT_EQ(a.UsedKB, 800);
    EXPECT_EQ(a.FreePercent, 50);

    const VolumeReading secondFreeFails = ReadingOf({800 * 1024, 400 * 1024, 800 * 1024, -1});
    const DiskFigures b = MeasureDisk(secondFreeFails);
    EXPECT_EQ(b.FreePercent, 0);
    EXPECT_EQ(b.UsedPercent, 100);

    // A failed total in the second reading, or a volume under 1 KiB: no figures.
    const VolumeReading secondTotalFails = ReadingOf({800 * 1024, 400 * 1024, -1, 400 * 1024});
    EXPECT_THROW(MeasureDisk(secondTotalFails), MeasureError);
    EXPECT_THROW(Measure(1023, 0), MeasureError);
    EXPECT_THROW(Measure(1023, 5000), MeasureError);
    // A failed total in the first reading alone still measures.
    const VolumeReading firstTotalFails = ReadingOf({-1, 400 * 1024, 800 * 1024, 400 * 1024});
    EXPECT_EQ(MeasureDisk(firstTotalFails).TotalKB, 0);
}

TEST(MeasureDisk, TheErrorSaysWhyNoRatioCouldBeFormed) {
    const struct {
        int64_t secondTotal;
        std::string reason;
        std::string message;
    } rows[] = {
        {-1, "Input/output error", "The size of the current drive cannot be read: Input/output error."},
        {-1, "", "The size of the current drive cannot be read: the system gives no reason."},
        {1023, "Input/output error",
         "The current drive is too small to show how full it is: it holds less than 1 KB."},
        {0, "", "The current drive is too small to show how full it is: it holds less than 1 KB."},
    };
    for (const auto& row : rows) {
        VolumeReading reading = ReadingOf({800 * 1024, 400 * 1024, row.secondTotal, 0});
        reading[2].Failure = row.reason;
        try {
            MeasureDisk(reading);
            ADD_FAILURE() << "no error for a total of " << row.secondTotal;
        } catch (const MeasureError& error) {
            EXPECT_EQ(std::string(error.what()), row.message);
        }
    }
}

TEST(MeasureDisk, TheErrorGivesTheFailedTotalsReasonWhateverElseFailed) {
    // The free query after it failed too, for another reason: the total's failure is
    // what left no ratio, so its reason is the one given.
    const VolumeReading reading = ReadingOf(
        {-1, -1, -1, -1}, {"Permission denied", "No such device", "Input/output error", "Stale file handle"});
    try {
        MeasureDisk(reading);
        ADD_FAILURE() << "no error for a failed total";
    } catch (const MeasureError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "The size of the current drive cannot be read: Input/output error.");
    }
}

TEST(MeasureDisk, VolumesOf2TiBAndMoreShowTheirTrueSize) {
    const int64_t tib = int64_t{1} << 40;
    const DiskFigures f = Measure(16 * tib, 4 * tib);
    EXPECT_EQ(f.TotalKB, int64_t{16} << 30);
    EXPECT_EQ(f.TotalMB, 16.0 * 1024 * 1024);
    EXPECT_EQ(f.FreeMB, 4.0 * 1024 * 1024);
    EXPECT_EQ(f.UsedMB, 12.0 * 1024 * 1024);
    EXPECT_EQ(f.FreePercent, 25);
    const DiskFigures most =
        Measure(std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max() / 2);
    EXPECT_EQ(most.TotalKB, std::numeric_limits<int64_t>::max() / 1024);
    EXPECT_EQ(MbIntegerForm(most.TotalMB), int64_t{1} << 43);
    EXPECT_EQ(most.FreePercent, 50);
}

TEST(MeasureDisk, NonsenseReadingsGiveDefinedFigures) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    const int64_t min = std::numeric_limits<int64_t>::min();
    // Free far above total: the ratio is huge and the percentages saturate.
    const DiskFigures above = Measure(1024, max);
    EXPECT_EQ(above.FreePercent, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(above.UsedPercent, std::numeric_limits<int32_t>::min());
    const DiskFigures negative = Measure(min, max);
    // A ratio of -1: the half is added before truncating toward zero, so -99.5 gives -99.
    EXPECT_EQ(negative.FreePercent, -99);
    EXPECT_EQ(negative.UsedPercent, 199);
    EXPECT_EQ(negative.UsedKB, min / 1024 - max / 1024);
    // Twice as much free as total: 200 and -100.
    const DiskFigures twice = Measure(1000 * 1024, 2000 * 1024);
    EXPECT_EQ(twice.FreePercent, 200);
    EXPECT_EQ(twice.UsedPercent, -100);
}

TEST(MeasureDisk, ExactHalvesGoDownAndEverythingElseToTheNearest) {
    for (const float q : {0.125f, 0.375f, 0.625f, 0.875f}) {
        const Percentages p = PercentagesOfRatio(q);
        EXPECT_EQ(p.FreePercent, static_cast<int>(q * 100));
        EXPECT_EQ(p.UsedPercent, 100 - static_cast<int>(q * 100));
    }
    // The neighbours of each exact half round to the nearest whole number.
    EXPECT_EQ(PercentagesOfRatio(std::nextafter(0.125f, 1.0f)).FreePercent, 13);
    EXPECT_EQ(PercentagesOfRatio(std::nextafter(0.125f, 0.0f)).FreePercent, 12);
    EXPECT_EQ(PercentagesOfRatio(0.5f).FreePercent, 50);
}

TEST(MbIntegerForm, TiesGoToEven) {
    const struct {
        double mb;
        int64_t shown;
    } cases[] = {{0.25, 0}, {0.5, 0}, {0.75, 1}, {1.5, 2}, {2.5, 2}, {3.5, 4}, {187.5, 188}, {250.5, 250}};
    for (const auto& c : cases) {
        EXPECT_EQ(MbIntegerForm(c.mb), c.shown) << c.mb;
    }
    // 2.5 MiB with 1.5 free: the free and used forms add up to more than the total's.
    const DiskFigures f = Measure(2560 * 1024, 1536 * 1024);
    EXPECT_EQ(MbIntegerForm(f.TotalMB), 2);
    EXPECT_EQ(MbIntegerForm(f.FreeMB), 2);
    EXPECT_EQ(MbIntegerForm(f.UsedMB), 1);
}

// Ratios far outside 0..1 against the x87 reference (the exhaustive run covers 0..1).
TEST(PercentagesOfRatio, MatchesX87BeyondTheUsualRange) {
    if (!testing::HaveX87LongDouble()) {
        GTEST_SKIP() << "long double is not the x87 80-bit format here";
    }
    for (float q = -3e9f; q < 3e9f; q = q < 0 ? q * 0.9371f + 0.1f : q * 1.0713f + 0.37f) {
        const testing::RatioReference ref = testing::X87Ratio(q);
        const Percentages p = PercentagesOfRatio(q);
        ASSERT_EQ(p.FreePercent, testing::SaturatingRound(ref.Scaled)) << q;
        ASSERT_EQ(p.UsedPercent, testing::SaturatingRound(ref.Rest)) << q;
    }
}

} // namespace
} // namespace spacelet
