/*
 * Maps private anonymous pages, has them left out of core dumps, and zeroes them before unmapping.
 */
#include "toolkit/secure_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>

namespace veltora::toolkit {

namespace {

std::size_t wholePages(std::size_t size) {
    const auto page = std::size_t(::sysconf(_SC_PAGESIZE));
    // With 4096-byte pages, 1 and 4096 both give 4096 and 4097 gives 8192. Zero becomes one page
    // because mmap refuses a zero length.
    return size == 0 ? page : (size + page - 1) / page * page;
}

}  // namespace

SecureBuffer::SecureBuffer(std::size_t size) : m_size(wholePages(size)) {
    void* pages = ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) {
        throw std::bad_alloc();
    }
    if (::madvise(pages, m_size, MADV_DONTDUMP) != 0) {
        // Saved first, since munmap may overwrite errno. No destructor runs after a throwing
        // constructor, so the pages are unmapped here.
        const int error = errno;
        ::munmap(pages, m_size);
        throw std::system_error(error, std::generic_category(), "secret pages cannot be kept out of dumps");
    }
    m_data = static_cast<unsigned char*>(pages);
}

SecureBuffer::~SecureBuffer() {
    wipe();
    ::munmap(m_data, m_size);
}

void SecureBuffer::wipe() {
    // Unlike memset, never left out as a dead store.
    ::explicit_bzero(m_data, m_size);
}

}  // namespace veltora::toolkit
