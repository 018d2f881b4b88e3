#include "src/src/tls/inputbuffer.h"

namespace TLSAPI {

void InputBuffer::add(const unsigned char* bytes, std::size_t n) {
    if (n == 0) return;
    reorganize(n);
    ensure(n);
    // Room without a zero-fill, then one block copy: a range insert of bytes
    // would construct them one by one through the allocator.
    const std::size_t at = data.size();
    data.insert(data.end(), UnsetBytes(0), UnsetBytes(n));
    std::memcpy(data.data() + at, bytes, n);
}

void InputBuffer::add(const OutputBuffer& other) {
    if (other.data.empty()) return;
    add(other.data.data(), other.data.size());
}

// Consumed bytes stay in front of `pos` until an append would take the buffer
// past MAX_BUFFER_CAPACITY; a fully consumed buffer is emptied on the next append.
void InputBuffer::reorganize(std::size_t n) {
    if (pos == 0) return;
    if (pos == data.size()) {
        data.clear();
        pos = 0;
        return;
    }
    if (data.size() + n > MAX_BUFFER_CAPACITY) {
        const std::size_t left = data.size() - pos;
        std::memmove(data.data(), data.data() + pos, left);
        data.resize(left);
        pos = 0;
    }
}

}  // namespace TLSAPI
