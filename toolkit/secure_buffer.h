#pragma once

#include <cstddef>

namespace veltora::toolkit {

// Memory for secret bytes while they are in use: whole pages of their own, which core dumps leave
// out (MADV_DONTDUMP), wiped before they are given back. A process that may not dump at all
// still gets a debugger's or a crash reporter's copy of its memory; these pages stay out of it.
class SecureBuffer final {
public:
    // At least `size` bytes, zeroed; throws std::bad_alloc when no pages are left, and
    // std::system_error when the kernel will not keep them out of dumps.
    explicit SecureBuffer(std::size_t size);
    ~SecureBuffer();
    SecureBuffer(const SecureBuffer&) = delete;
    SecureBuffer& operator=(const SecureBuffer&) = delete;

    unsigned char* data() { return m_data; }
    const unsigned char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

    // Zeroes every byte; the pages stay for the next use.
    void wipe();

private:
    unsigned char* m_data{nullptr};
    std::size_t m_size{0};
};

}  // namespace veltora::toolkit
