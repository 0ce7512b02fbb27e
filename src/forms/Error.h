// The program's own exceptions.
#pragma once

#include <exception>

namespace spacelet {

// An error with a fixed message. It holds only a pointer to text that lives as long as
// the program (a string literal), so throwing one allocates nothing besides the
// exception itself and needs none of the standard library's string-holding exception
// classes, which would roughly double the size of the Windows program's library code.
class Error : public std::exception {
public:
    explicit Error(const char* message) noexcept : message_(message) {}
    const char* what() const noexcept override { return message_; }

private:
    const char* message_;
};

// A value outside what the receiving property accepts.
class InvalidArgument : public Error {
public:
    using Error::Error;
};

} // namespace spacelet
