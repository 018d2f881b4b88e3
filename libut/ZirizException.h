// The core's assertion exception and the scope guard for heap arrays.
#ifndef LIBUT_ZIRIZEXCEPTION_H
#define LIBUT_ZIRIZEXCEPTION_H

#include <cstddef>
#include <stdexcept>
#include <string>

#include "StrUtils.h"

// Raised by ZIRIZ_ASSERT when an internal condition does not hold, and used to
// carry the text of a crypto-library error out of the code that called it.
class ZirizException : public std::runtime_error {
public:
    // Message: text + ":" + line (signed decimal).
    ZirizException(const std::string& text, int line);
    // Message: text unchanged.
    explicit ZirizException(const char* text);
    ~ZirizException() override;
};

// Internal consistency check. The message names the expression as written and the
// source path as the build names it (relative to the project root), then the line.
#define ZIRIZ_ASSERT(expr)                                                              \
    do {                                                                                \
        if (!(expr))                                                                    \
            throw ZirizException(std::string("Assertion " #expr " failed in " __FILE__), \
                                 __LINE__);                                             \
    } while (0)

// Frees a heap array (allocated with new[]) when the scope ends; when asked, zeroes
// `length` bytes of it first. A null array or a zero length guards nothing.
template <typename T>
class HeapArrayGuard {
public:
    HeapArrayGuard(T* array, std::size_t length, bool wipe)
        : m_wipe(wipe), m_array(array), m_length(length) {}
    ~HeapArrayGuard() { executeNow(); }

    HeapArrayGuard(const HeapArrayGuard&) = delete;
    HeapArrayGuard& operator=(const HeapArrayGuard&) = delete;

    // Releases the array now; later calls and the destructor do nothing.
    void executeNow()
    {
        if (m_array == nullptr || m_length == 0)
            return;
        if (m_wipe)
            ZeroizeMemory(m_array, m_length);
        delete[] m_array;
        m_array = nullptr;
    }

private:
    bool m_wipe;
    T* m_array;
    std::size_t m_length;
};

#endif
