// The standard library's throw helpers that the program's containers and allocations
// call, defined here so that the linker does not take the library's own object for
// them. That object throws its errors as the standard's string-holding exception
// classes and so brings in all of them, with the string type they hold their message
// in: about a sixth of the program. These throw the same kinds of error with the same
// messages; the program catches only std::exception and "...", so every catch behaves
// as before. Should the program come to call a helper that is not here, the linker
// takes the library's object again and fails on the helpers defined twice, rather than
// silently growing.
#include <bits/functexcept.h>

#include <cstdarg>
#include <cstddef>
#include <new>

#include "base/Error.h"

namespace {

// An error whose message is formed when it is thrown, held in the exception itself.
class FormattedError : public std::exception {
public:
    // Fills in the format's "%s" (a string), "%zu" (a size) and "%%"; the library's
    // messages use no other conversion. A message too long is cut at the buffer's end.
    FormattedError(const char* format, va_list args) noexcept {
        std::size_t out = 0;
        const auto put = [&](char c) {
            if (out + 1 < sizeof text_) {
                text_[out++] = c;
            }
        };
        for (const char* at = format; *at != '\0'; ++at) {
            if (at[0] == '%' && at[1] == 's') {
                for (const char* text = va_arg(args, const char*); *text != '\0'; ++text) {
                    put(*text);
                }
                ++at;
            } else if (at[0] == '%' && at[1] == 'z' && at[2] == 'u') {
                char digits[24];
                int count = 0;
                std::size_t value = va_arg(args, std::size_t);
                do {
                    digits[count++] = static_cast<char>('0' + value % 10);
                    value /= 10;
                } while (value != 0);
                while (count > 0) {
                    put(digits[--count]);
                }
                at += 2;
            } else if (at[0] == '%' && at[1] == '%') {
                put('%');
                ++at;
            } else {
                put(*at);
            }
        }
        text_[out] = '\0';
    }
    const char* what() const noexcept override { return text_; }

private:
    char text_[256];
};

} // namespace

namespace std {

void __throw_bad_alloc() {
    throw bad_alloc();
}

void __throw_bad_array_new_length() {
    throw bad_array_new_length();
}

void __throw_length_error(const char* message) {
    throw spacelet::Error(message);
}

void __throw_logic_error(const char* message) {
    throw spacelet::Error(message);
}

void __throw_out_of_range(const char* message) {
    throw spacelet::Error(message);
}

void __throw_out_of_range_fmt(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const FormattedError error(format, args);
    va_end(args);
    throw error;
}

void __throw_invalid_argument(const char* message) {
    throw spacelet::InvalidArgument(message);
}

} // namespace std
