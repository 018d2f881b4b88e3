// PIN records from hostile bytes, as the PIN directory file of an
// application on a driver double, driven through verification (padded and
// plain), status, change, unblock and forgetting, with the cache in between.
#include <memory>
#include <new>
#include <vector>

#include "../tests/pkcs15_fakecard.h"
#include "libpkcs15/scpkcs15app.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 8192)
        return 0;
    try {
        p15test::FakeCard card;
        card.addDir({0x3F00, 0x5015});
        card.addFile({0x3F00, 0x5015, 0x5032},
                     {0x30, 0x11, 0x02, 0x01, 0x00, 0x04, 0x03, 0x01, 0x02, 0x03, 0x80, 0x04, 0x43, 0x61, 0x72,
                      0x64, 0x03, 0x01, 0x00});
        card.addFile({0x3F00, 0x5015, 0x5031}, {0xA8, 0x06, 0x30, 0x04, 0x04, 0x02, 0x44, 0x01});
        card.addFile({0x3F00, 0x5015, 0x4401}, std::vector<unsigned char>(data, data + size));
        for (int ref = 0; ref < 256; ref += 0x11)
            card.pins[static_cast<unsigned char>(ref)] = {"1234", "12345678"};
        const unsigned short path[2] = {0x3F00, 0x5015};
        ASNPkcs15DIRRecord record;
        record.build(path, 2, "F");
        SCPkcs15App app(&card, &record);
        if (app.ReadProfile(false) < 0)
            return 0;
        std::vector<SCPkcs15AuthObject*> pins;
        auto* files = app.GetDirectoryList(0xA8);
        for (__ListPosition* p = files->GetHeadPosition(); p != nullptr;) {
            PointerList* objects = TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->GetObjectList();
            for (__ListPosition* q = objects == nullptr ? nullptr : objects->GetHeadPosition(); q != nullptr;)
                pins.push_back(static_cast<SCPkcs15AuthObject*>(PointerList::GetNext(q)));
        }
        for (SCPkcs15AuthObject* pin : pins) {
            app.VerifyPin(pin, "1234", true, nullptr);
            app.GetPinStatus(pin);
            app.VerifyPinIfObjectMatch(pin, nullptr);
            app.ChangePin(pin, "1234", "12345");
            app.UnblockPin(pin, "12345678", "1234");
            app.UnblockPin(pin, "", nullptr);
            app.VerifyPin(pin, "", false, nullptr);
            app.ForgetPin(pin, true);
            SCPkcs15AuthObject* other = nullptr;
            app.FindProtectingAuthObject(pin, &other, true);
        }
        SCPkcs15AuthObject* found = nullptr;
        for (int kind = 0; kind < 4; ++kind)
            app.FindAuthObject(kind, &found);
        app.ForgetPin(nullptr, false);
        app.ForgetAllPins(false);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
