// The program's own exceptions.
#pragma once

#include <atomic>
#include <exception>
#include <string_view>

namespace spacelet {

// An error and its message. The standard library's exception classes that carry a
// message bring their own string type with them, which would roughly double the
// Windows program's library code; this holds either a pointer to a message that lives
// as long as the program or one shared, reference-counted copy, so copying an Error
// never fails.
class Error : public std::exception {
public:
    // `literal` must outlive every copy of the error: a string literal.
    explicit Error(const char* literal) noexcept : literal_(literal) {}
    // Keeps a copy of `message`; throws std::bad_alloc when there is no memory for it.
    explicit Error(std::string_view message);
    Error(const Error& other) noexcept;
    Error& operator=(const Error& other) noexcept;
    ~Error() override;

    const char* what() const noexcept override;

private:
    // The shared copy: its count of users, followed in the same block by the message
    // and its terminator.
    struct Copy {
        std::atomic<unsigned> users;
        char* Text() { return reinterpret_cast<char*>(this + 1); }
    };
    void Release() noexcept;

    const char* literal_ = nullptr;
    Copy* copy_ = nullptr;
};

// A value outside what the receiving property accepts.
class InvalidArgument : public Error {
public:
    using Error::Error;
};

} // namespace spacelet
