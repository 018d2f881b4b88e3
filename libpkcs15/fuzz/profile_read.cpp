// An application read over a card whose EF.TokenInfo, EF.ODF and DIR record
// discretionary data come from hostile bytes: reading, the label, the path
// questions and writing the token information back end in a result code.
#include <cstdlib>
#include <new>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/scpkcs15app.h"
#include "libpkcs15/tests/pkcs15_fakecard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    // Three parts: lengths of the first two in the first two bytes.
    const size_t a = data[0] % (size - 2 + 1);
    const size_t b = data[1] % (size - 2 - a + 1);
    const uint8_t* p = data + 2;
    std::vector<unsigned char> tokenInfo(p, p + a), odf(p + a, p + a + b), ddo(p + a + b, data + size);
    try {
        p15test::FakeCard card;
        card.addDir({0x3F00, 0x5015});
        card.addFile({0x3F00, 0x5015, 0x5032}, tokenInfo);
        card.addFile({0x3F00, 0x5015, 0x5031}, odf);
        ASNPkcs15DIRRecord record;
        const unsigned short appPath[] = {0x3F00, 0x5015};
        if (!record.build(appPath, 2, "fuzz"))
            return 0;
        MemFile in(ddo.data(), static_cast<long>(ddo.size()), 0, 0);
        if (!ddo.empty() && record.ddo.read(&in, static_cast<long>(ddo.size()), 0) > 0)
            record.wasDdo = true;
        SCPkcs15App app(&card, &record);
        if (app.ReadProfile(false) < 0)
            return 0;
        char label[64];
        app.GetApplicationLabel(label, sizeof label);
        unsigned char serial[64];
        app.GetProfileSerialNumber(serial, sizeof serial);
        const unsigned short probe[] = {0x3F00, 0x5015, 0x4401};
        app.IsPathUsedInThisApp(probe, 3, 0x31FF, nullptr);
        app.GetTokenInfoFile().UpdateFile(nullptr, 0, nullptr);
        app.GetODF().UpdateFile(nullptr, 0, nullptr);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
