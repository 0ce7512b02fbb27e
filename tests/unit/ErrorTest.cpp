/*
 * Checks that an Error's message outlives both the string it was built from and the errors it was
 * copied from, and that InvalidArgument can be caught as std::exception.
 */
#include "base/Error.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace spacelet {
namespace {

TEST(Error, KeepsItsMessageThroughCopiesAndAfterTheSourceTextIsGone) {
    auto built = std::make_unique<std::string>("The drive says: ");
    *built += std::string(300, 'x'); // longer than any small-string buffer
    const std::string expected = *built;

    Error copied("placeholder");
    {
        const Error original{std::string_view(*built)};
        // Freed before any message is read, so an error that kept only a view would be caught.
        built.reset();
        const Error first(original);
        copied = first;
        const Error& same = copied;
        copied = same; // assigning an error to itself keeps its message
        EXPECT_EQ(expected, original.what());
        EXPECT_EQ(expected, first.what());
    }
    // By here original and first are destroyed too.
    EXPECT_EQ(expected, copied.what());

    copied = Error("a literal");
    EXPECT_STREQ("a literal", copied.what());
}

TEST(Error, IsCaughtAsAStandardException) {
    try {
        throw InvalidArgument(std::string_view("bad value"));
    } catch (const std::exception& error) {
        EXPECT_STREQ("bad value", error.what());
    }
}

} // namespace
} // namespace spacelet
