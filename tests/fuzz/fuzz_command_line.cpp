// The command-line splitter and the used-view name test against a reference written
// as a state machine over the bytes, one byte at a time.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ExactRound.h"
#include "report/ViewChoice.h"

namespace {

using spacelet::fuzz::Check;

// Every argument of a command line, the program's own name first.
std::vector<std::string> SplitReference(std::string_view line) {
    enum class State {
        Between,  // where an argument would begin
        OneQuote, // a quote where an argument would begin: "" skips, else a stretch opens
        Plain,    // inside an argument, outside quotes
        Quoted,   // inside a quoted stretch
    };
    std::vector<std::string> arguments;
    std::string current;
    State state = State::Between;
    for (const char c : line) {
        const auto code = static_cast<unsigned char>(c);
        if (code == 0) {
            break; // the line ends at its first NUL
        }
        const bool separator = code <= 32;
        const bool quote = c == '"';
        switch (state) {
        case State::Between:
            if (quote) {
                state = State::OneQuote;
            } else if (!separator) {
                current += c;
                state = State::Plain;
            }
            break;
        case State::OneQuote:
            if (quote) {
                state = State::Between; // the empty pair is skipped
            } else {
                current += c; // separators included: the stretch is open
                state = State::Quoted;
            }
            break;
        case State::Plain:
            if (quote) {
                state = State::Quoted;
            } else if (separator) {
                arguments.push_back(current);
                current.clear();
                state = State::Between;
            } else {
                current += c;
            }
            break;
        case State::Quoted:
            if (quote) {
                state = State::Plain;
            } else {
                current += c;
            }
            break;
        }
    }
    if (state != State::Between) {
        arguments.push_back(current); // a lone quote at the end is an empty argument
    }
    return arguments;
}

std::string FirstArgumentReference(std::string_view line) {
    const std::vector<std::string> arguments = SplitReference(line);
    return arguments.size() >= 2 ? arguments[1] : std::string();
}

bool SameIgnoringCaseOfLetters(std::string_view fileName, std::string_view name) {
    if (fileName.size() != name.size()) {
        return false;
    }
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(fileName[i]);
        if (c >= 'a' && c <= 'z') {
            c = static_cast<unsigned char>(c & ~0x20u);
        }
        if (c != static_cast<unsigned char>(name[i])) {
            return false;
        }
    }
    return true;
}

bool UsedViewNameReference(std::string_view fileName, std::span<const std::string_view> names) {
    for (const std::string_view name : names) {
        if (SameIgnoringCaseOfLetters(fileName, name)) {
            return true;
        }
    }
    return false;
}

std::string_view FileNameReference(std::string_view path, std::string_view separators) {
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (separators.find(path[i]) != std::string_view::npos) {
            start = i + 1;
        }
    }
    return path.substr(start);
}

void CheckName(std::string_view fileName, std::span<const std::string_view> names) {
    Check(spacelet::IsUsedViewName(fileName, names) == UsedViewNameReference(fileName, names));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    const std::string first = spacelet::FirstArgumentOf(input);
    Check(first == FirstArgumentReference(input));
    // Whatever the line, the argument holds no NUL and no double quote.
    Check(first.find('\0') == std::string::npos);
    Check(first.find('"') == std::string::npos);

    // The input as a file name, against both built-in lists.
    CheckName(input, spacelet::kWindowsUsedViewNames);
    CheckName(input, spacelet::kUnixUsedViewNames);
    // Its first half against its second as a one-name list, so that matches are common.
    const std::string_view front = input.substr(0, size / 2);
    const std::string_view back = input.substr(size / 2);
    const std::string_view list[] = {back, "FILLMARK.EXE"};
    CheckName(front, list);

    // The executable's name as the shells take it from a path.
    Check(spacelet::FileNameOf(input, "\\:") == FileNameReference(input, "\\:"));
    Check(spacelet::FileNameOf(input, "/") == FileNameReference(input, "/"));
    return 0;
}
