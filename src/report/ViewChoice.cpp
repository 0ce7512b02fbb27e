/*
 * Chooses between the used and free views from how the program was started. The switch is tested
 * first, and the executable's name counts only if that fails. Command-line parsing shares one
 * position that moves forward, so each argument is read from where the previous one stopped.
 */
#include "report/ViewChoice.h"

#include <algorithm>

namespace spacelet {

namespace {

bool IsSeparator(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

// Reads one argument starting at pos, moving pos past it.
std::string NextArgument(std::string_view line, size_t& pos) {
    for (;;) {
        while (pos < line.size() && IsSeparator(line[pos])) {
            ++pos;
        }
        // The outer loop repeats after each pair, so "" "" /u yields /u.
        if (pos + 1 < line.size() && line[pos] == '"' && line[pos + 1] == '"') {
            pos += 2;
        } else {
            break;
        }
    }
    std::string argument;
    while (pos < line.size() && !IsSeparator(line[pos])) {
        if (line[pos] == '"') {
            ++pos;
            // Separators inside quotes are kept, and text after the closing quote joins the same
            // argument: "a b"c gives a bc.
            while (pos < line.size() && line[pos] != '"') {
                argument += line[pos++];
            }
            if (pos < line.size()) {
                ++pos; // the closing quote
            }
        } else {
            argument += line[pos++];
        }
    }
    return argument;
}

char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

std::string FirstArgumentOf(std::string_view commandLine) {
    // Without a NUL, find returns npos, which min cuts to the full length.
    commandLine = commandLine.substr(0, std::min(commandLine.find('\0'), commandLine.size()));
    size_t pos = 0;
    NextArgument(commandLine, pos); // the program's own name
    return NextArgument(commandLine, pos);
}

std::string_view FileNameOf(std::string_view path, std::string_view separators) {
    const size_t last = path.find_last_of(separators);
    return last == std::string_view::npos ? path : path.substr(last + 1);
}

bool IsUsedViewName(std::string_view fileName, std::span<const std::string_view> names) {
    return std::any_of(names.begin(), names.end(), [fileName](std::string_view name) {
        // Only the file name is upper-cased, so an entry in names containing a to z can never
        // match.
        return std::equal(fileName.begin(), fileName.end(), name.begin(), name.end(),
                          [](char c, char wanted) { return UpperAscii(c) == wanted; });
    });
}

bool ShowUsedView(const LaunchInfo& launch) {
    return launch.FirstArgument() == "/u" ||
           IsUsedViewName(launch.ExecutableFileName(), launch.UsedViewNames());
}

} // namespace spacelet
