/*
 * Checks how the view is chosen at start: the first argument is cut out of a raw command line, the
 * program's file name is cut out of its path and compared with a list of names, and ShowUsedView
 * joins the two results. The first two steps run over tables of text, the last through a launch
 * object that returns whatever pair a case needs.
 */
#include "report/ViewChoice.h"

#include <gtest/gtest.h>

#include <string>

namespace spacelet {
namespace {

TEST(FirstArgumentOf, SplitsAsTheSystemDoes) {
    using namespace std::string_literals;
    const struct {
        // A std::string, since the case with a NUL has text after it that a plain C string would
        // lose.
        std::string line;
        std::string first;
    } cases[] = {
        {"spacelet.exe /u", "/u"},
        {"spacelet.exe \"/u\"", "/u"},
        {"\"C:\\Program Files\\Spacelet\\spacelet.exe\" /u", "/u"},
        {"spacelet.exe", ""},
        {"spacelet.exe   ", ""},
        {"spacelet.exe /u/u", "/u/u"},
        {"spacelet.exe /usage", "/usage"},
        {"spacelet.exe x /u", "x"},
        {"spacelet.exe\t/u", "/u"},
        {"spacelet.exe\x01/u", "/u"},   // every code from 1 to 32 separates
        {"spacelet.exe \"\" /u", "/u"}, // an empty pair where an argument begins is skipped
        {"spacelet.exe \"\"\"\" /u", "/u"},
        {"spacelet.exe /\"u\"", "/u"}, // quotes are dropped wherever they stand
        {"spacelet.exe \"/u", "/u"},   // an open quote runs to the end
        {"spacelet.exe \"/u x\"", "/u x"},
        {"spacelet.exe a\"\"b", "ab"},
        {"\"\" spacelet.exe /u", "/u"},     // the skipped pair before the program's name
        {"spacelet.exe /u\0 extra"s, "/u"}, // the line ends at its NUL
        {"spacelet.exe \xa0/u", "\xa0/u"},  // bytes above 127 are characters
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FirstArgumentOf(c.line), c.first) << c.line;
    }
}

TEST(IsUsedViewName, OnlyTheCaseOfAToZIsIgnored) {
    const struct {
        std::string path;
        bool used;
    } cases[] = {
        {"C:\\Tools\\FILLMARK.EXE", true},         {"C:\\Tools\\fillmark.exe", true},
        {"C:\\Tools\\FiLlMaRk.ExE", true},         {"D:FILLMARK.EXE", true}, // after a drive's colon
        {"\\\\server\\share\\Fillmark.exe", true}, {"C:\\fillmark.exe\\spacelet.exe", false},
        {"C:\\Tools\\FILLMARK.EXE ", false},       {"C:\\Tools\\FILLMARK", false},
        {"C:\\Tools\\FILLMARK.EX", false},         {"C:\\Tools\\FILLMARK\xc5.EXE", false},
        {"C:/Tools/fillmark.exe", false}, // a slash is no separator for this test
        {"C:\\Tools\\Spacelet.exe", false},
    };
    for (const auto& c : cases) {
        // FileNameOf cuts after the last of the given separators. With the slash not among them,
        // C:/Tools/fillmark.exe is cut at the colon and yields /Tools/fillmark.exe, which matches
        // no name.
        EXPECT_EQ(IsUsedViewName(FileNameOf(c.path, "\\:"), kWindowsUsedViewNames), c.used) << c.path;
    }
    EXPECT_TRUE(IsUsedViewName(FileNameOf("/usr/bin/fillmark", "/"), kUnixUsedViewNames));
    EXPECT_TRUE(IsUsedViewName(FileNameOf("./FillMark.exe", "/"), kUnixUsedViewNames));
    // The whole name has to match, so one letter more is enough to fail.
    EXPECT_FALSE(IsUsedViewName(FileNameOf("/usr/bin/fillmarks", "/"), kUnixUsedViewNames));
}

class Launch final : public LaunchInfo {
public:
    Launch(std::string first, std::string name) : first_(std::move(first)), name_(std::move(name)) {}
    std::string FirstArgument() const override { return first_; }
    std::string ExecutableFileName() const override { return name_; }
    std::span<const std::string_view> UsedViewNames() const override { return kWindowsUsedViewNames; }

private:
    std::string first_, name_;
};

// Either sign is enough. The switch is matched exactly, so /U alone fails, while the file name
// matches in upper or lower case; /U together with fillmark.exe shows that a wrong switch does not
// veto the name.
TEST(ShowUsedView, TheSwitchOrTheName) {
    EXPECT_TRUE(ShowUsedView(Launch("/u", "Spacelet.exe")));
    EXPECT_FALSE(ShowUsedView(Launch("/U", "Spacelet.exe")));
    EXPECT_FALSE(ShowUsedView(Launch("", "Spacelet.exe")));
    EXPECT_TRUE(ShowUsedView(Launch("/U", "fillmark.exe")));
    EXPECT_TRUE(ShowUsedView(Launch("", "FILLMARK.EXE")));
}

} // namespace
} // namespace spacelet
