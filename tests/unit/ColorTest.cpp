/*
 * Checks that a colour's value is red plus green times 256 plus blue times 65536, so that {1, 2,
 * 3} must give 197121.
 */
#include "base/Color.h"

#include <gtest/gtest.h>

namespace spacelet {
namespace {

TEST(Rgb, TheColorValuePacksRedGreenAndBlueLowByteFirst) {
    const struct {
        Rgb colour;
        uint32_t value;
    } rows[] = {
        {{255, 100, 0}, 255u + 100u * 256u},
        {{0, 0, 156}, 156u * 65536u},
        {{1, 2, 3}, 1u + 2u * 256u + 3u * 65536u},
        {{255, 255, 255}, 0xFFFFFFu},
        {{0, 0, 0}, 0u},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.colour.ColorValue(), row.value) << row.value;
    }
}

} // namespace
} // namespace spacelet
