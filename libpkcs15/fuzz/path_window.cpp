// Any Path record and any file size: the window read never leaves the file,
// never returns more than was asked or 65,535 bytes, on a card that can read
// at an offset and on one that cannot.
#include <cstdlib>
#include <new>

#include "MemFile.h"
#include "libpkcs15/scpkcs15pathobjectinfo.h"
#include "libpkcs15/tests/pkcs15_fakecard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const size_t fileSize = (static_cast<size_t>(data[0]) << 8 | data[1]) % 4096;
    const bool offsetReads = (data[2] & 1) != 0;
    try {
        ASNPkcs15Path path;
        MemFile in(const_cast<uint8_t*>(data + 3), static_cast<long>(size - 3), 0, 0);
        if (path.read(&in, static_cast<long>(size - 3), 0) <= 0)
            return 0;
        p15test::FakeCard card;
        card.offsetReads = offsetReads;
        std::vector<unsigned char> contents(fileSize);
        for (size_t i = 0; i < fileSize; ++i)
            contents[i] = static_cast<unsigned char>(i * 7);
        SCPkcs15PathObjectInfo file(&card);
        if (!file.SetPath(&path))
            return 0;
        if (file.GetPathIndex() > 65535 || file.GetPathLength() > 65535 ||
            file.GetPathIndex() + file.GetPathLength() > 65535)
            abort();
        unsigned short n = 0;
        const unsigned short* abs = file.GetAbsolutePath(&n);
        if (abs == nullptr || n == 0)
            return 0;
        card.addFile(std::vector<unsigned short>(abs, abs + n), contents);
        MemFile out;
        long r = file.ReadDataFromFile(&out, false);
        if (r < 0)
            return 0;
        if (r > 65535 || out.length() != r)
            abort();
        if (file.GetPathLength() != 0 && r > static_cast<long>(file.GetPathLength()))
            abort();
        // What was read is the file's bytes from the window's start.
        for (long i = 0; i < r; ++i) {
            const size_t at = file.GetPathIndex() + static_cast<size_t>(i);
            if (at >= contents.size() || *out[i] != contents[at])
                abort();
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
