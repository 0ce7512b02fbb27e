/*
 * Keeps an error's message either as a pointer to a literal or in one heap block that copies of
 * the error share and the last of them frees.
 */
#include "base/Error.h"

#include <cstring>
#include <new>

namespace spacelet {

Error::Error(std::string_view message) {
    void* block = ::operator new(sizeof(Copy) + message.size() + 1);
    copy_ = new (block) Copy{{1}};
    std::memcpy(copy_->Text(), message.data(), message.size());
    copy_->Text()[message.size()] = '\0';
}

Error::Error(const Error& other) noexcept
    : std::exception(other), literal_(other.literal_), copy_(other.copy_) {
    if (copy_ != nullptr) {
        copy_->users.fetch_add(1, std::memory_order_relaxed);
    }
}

Error& Error::operator=(const Error& other) noexcept {
    Copy* const copy = other.copy_;
    const char* const literal = other.literal_;
    if (copy != nullptr) {
        // Counting up before Release keeps a block that both sides share alive: with one user,
        // self-assignment goes from 1 to 2 and back to 1.
        copy->users.fetch_add(1, std::memory_order_relaxed);
    }
    Release(); // other may be this error: its parts are read above
    literal_ = literal;
    copy_ = copy;
    return *this;
}

Error::~Error() {
    Release();
}

void Error::Release() noexcept {
    // Acquire-release ordering makes the other users' reads of the text finish before the last one
    // frees it.
    if (copy_ != nullptr && copy_->users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        copy_->~Copy();
        ::operator delete(copy_);
    }
    copy_ = nullptr;
}

const char* Error::what() const noexcept {
    return copy_ != nullptr ? copy_->Text() : literal_;
}

} // namespace spacelet
