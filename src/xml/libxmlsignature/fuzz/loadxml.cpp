// The XML reader over hostile bytes, read through a stream that hands them
// over in short pieces whose lengths the first octet chooses: a load must end
// with 0, 59 or 89 (the memory reading with 0 or 89), and a loaded tree
// must survive identifier lookups and canonicalisation.
#include <algorithm>
#include <libxml/xmlerror.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "GenericFile.h"
#include "src/api/core/MrvApiException.h"
#include "xmlc14transform.h"
#include "xmlsignature.h"

namespace {

// libxml2's messages about malformed input would drown the fuzzer's output.
void quiet(void*, const char*, ...) {}
// The initialiser runs for its side effect, installing the handler during static initialisation.
[[maybe_unused]] const bool kQuiet = [] {
    xmlSetGenericErrorFunc(nullptr, quiet);
    return true;
}();

// Borrows the buffer without copying it, so the bytes must outlive the object. Piece lengths
// depend only on the seed and the sequence of reads, so a failing input replays identically.
class ChoppyFile : public GenericFile {
public:
    ChoppyFile(const uint8_t* data, size_t size, unsigned seed) : m_data(data), m_size(size), m_draw(seed) {}
    short read(std::uint64_t count, void* buff, std::uint64_t* readCount) override
    {
        m_draw = m_draw * 1103515245u + 12345u;
        // At the end of the data this gives 0, and the read still returns 0: the end shows only in
        // the count.
        std::uint64_t n = std::min<std::uint64_t>(count, m_size - m_pos);
        // Draws not divisible by 3 cut the piece to at most 97 bytes: if m_draw >> 16 is 200, 200
        // % 97 is 6 and the limit is 7. Other draws hand over all that was asked for and is left.
        if (m_draw % 3 != 0)
            n = std::min<std::uint64_t>(n, 1 + (m_draw >> 16) % 97);
        std::memcpy(buff, m_data + m_pos, n);
        m_pos += n;
        if (readCount != nullptr)
            *readCount = n;
        return 0;
    }
    short write(std::uint64_t, const void*) override { return -1; }
    short set_pos(std::int64_t pos) override
    {
        // A position equal to the size is accepted; the next read there yields 0 bytes.
        if (pos < 0 || static_cast<size_t>(pos) > m_size)
            return -1;
        m_pos = static_cast<size_t>(pos);
        return 0;
    }
    std::int64_t get_pos() const override { return static_cast<std::int64_t>(m_pos); }
    std::int64_t length() const override { return static_cast<std::int64_t>(m_size); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    unsigned m_draw;
};

// MrvApiException counts as an orderly refusal; other exceptions escape to the fuzzer. Each lookup
// has its own try, so one refusal does not skip the rest.
void exercise(XmlReader& reader)
{
    static const char* const ids[] = {"a", "xpointer(/)", "xpointer(id('a'))", "id", "x'y"};
    for (const char* id : ids) {
        xmlNode* out = nullptr;
        try {
            XmlSignature::findIdNode(reader.getRoot(), id, &out);
        } catch (const MrvApiException&) {
        }
    }
    try {
        XmlC14DocTransform c;
        c.execute(reader.getRoot());
    } catch (const MrvApiException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    // The seed octet is cut off first, so both readers parse the same remaining bytes, which may
    // be none.
    const unsigned seed = data[0];
    ++data;
    --size;
    ChoppyFile file(data, size, seed);
    XmlReader stream;
    int rc = stream.loadXml(&file, nullptr);
    if (rc != 0 && rc != 59 && rc != 89)
        __builtin_trap();
    if (rc == 0) {
        exercise(stream);
        stream.freeDoc();
    }
    if (size >= 4) {
        XmlReader memory;
        int mrc = memory.loadXml(reinterpret_cast<const char*>(data), static_cast<unsigned>(size));
        if (mrc != 0 && mrc != 89)
            __builtin_trap();
        if (mrc == 0)
            exercise(memory);
        memory.freeDoc();
    }
    (void)XmlReader::isXml(&file);
    return 0;
}
