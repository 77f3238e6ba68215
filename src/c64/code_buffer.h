// CodeBuffer: memory for generated host code that is never writable and
// executable at once.
//
// One anonymous memory file is mapped twice: a read-write view that the
// translator writes into, and a read-execute view at another address that
// runs it. The two views share their pages, so code written through the one
// is at the same offset in the other; neither view ever changes its
// protection. Its size is fixed when it is made. ok() is false where the
// system has no such memory (the caller then interprets).
#pragma once

#include <cstddef>
#include <cstdint>

namespace resonote {

class CodeBuffer {
public:
    explicit CodeBuffer(std::size_t size);
    ~CodeBuffer();
    CodeBuffer(const CodeBuffer&) = delete;
    CodeBuffer& operator=(const CodeBuffer&) = delete;

    bool ok() const { return writable_ != nullptr; }
    std::size_t size() const { return size_; }
    std::uint8_t* writable() { return writable_; }
    const std::uint8_t* executable() const { return executable_; }

private:
    std::size_t size_ = 0;
    std::uint8_t* writable_ = nullptr;
    const std::uint8_t* executable_ = nullptr;
};

}  // namespace resonote
