// Value files from hostile bytes on a card double: the first octet picks a
// data-object, a certificate or a secret-key directory file, the next two
// split the rest into that directory file (3F00 5015 4402) and the bytes of
// the files 3F00 5015 A001, 3F00 5015 4C01 and 3F00 5015 7001. Every entry's value is read (paths from
// the hostile entries select files on the double), with what falls back to
// the certificate, its size and privacy; a value written to a file-backed
// entry reads back as written.
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15certificatelist.h"
#include "libpkcs15/scpkcs15dataobjectlist.h"
#include "libpkcs15/scpkcs15seckeylist.h"
#include "libpkcs15/tests/pkcs15_fakecard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 65536)
        return 0;
    const bool certificates = (data[0] & 1) != 0;
    const bool secretKeys = !certificates && (data[0] & 0x06) == 0x06;
    size_t split = (static_cast<size_t>(data[1]) << 8) | data[2];
    data += 3;
    size -= 3;
    if (split > size)
        split = size;
    try {
        p15test::FakeCard card;
        card.addDir({0x3F00, 0x5015});
        const std::vector<unsigned char> value(data + split, data + size);
        card.addFile({0x3F00, 0x5015, 0x4402}, std::vector<unsigned char>(data, data + split));
        card.addFile({0x3F00, 0x5015, 0xA001}, value);
        card.addFile({0x3F00, 0x5015, 0x4C01}, value);
        card.addFile({0x3F00, 0x5015, 0x7001}, value);
        std::unique_ptr<SCPkcs15PathObjectInfo> list;
        if (secretKeys)
            list.reset(new SCPkcs15SecretKeyList(&card));
        else if (certificates)
            list.reset(new SCPkcs15CertificateList(&card));
        else
            list.reset(new SCPkcs15DataObjectList(&card));
        const unsigned short path[] = {0x3F00, 0x5015, 0x4402};
        list->SetPath(path, 3, 0, 0);
        if (list->ReadFromFile(false) < 0)
            return 0;
        static const SCPkcs15AttributeType kinds[] = {
            SC_ATTR_DATA_APPLICATION_NAME, SC_ATTR_DATA_APPLICATION_OID, SC_ATTR_X509_SUBJECT,
            SC_ATTR_X509_ISSUER,           SC_ATTR_X509_SERIAL_NUMBER,   0x281,
            SC_ATTR_CERT_PUBLIC_KEY,       SC_ATTR_CERT_PUBLIC_KEY_HASH, SC_ATTR_CERT_ID,
            SC_ATTR_ANY_VALUE,
        };
        const SCPkcs15AttributeType valueType = certificates ? SC_ATTR_X509_VALUE : SC_ATTR_DATA_VALUE;
        PointerList* records = list->GetObjectList();
        for (__ListPosition* p = secretKeys ? records->GetHeadPosition() : nullptr; p != nullptr;) {
            void* h = PointerList::GetNext(p);
            auto* keys = static_cast<SCPkcs15SecretKeyList*>(list.get());
            const bool inFile = keys->GetObjectValuePath(static_cast<SCPkcs15SecretKeyRecord*>(h)) != nullptr;
            static const SCPkcs15AttributeType keyKinds[] = {SC_ATTR_OBJECT_TYPE, SC_ATTR_KEY_ACCESS_FLAGS,
                                                             SC_ATTR_SECRET_VALUE_LENGTH, SC_ATTR_KEY_REFERENCE};
            for (SCPkcs15AttributeType k : keyKinds) {
                SCPkcs15ObjectAttribute a(k);
                keys->GetObjectAttribute(h, &a);
            }
            keys->IsPrivateObject(h);
            // The bytes of a key file never come out, and no key value goes in.
            SCPkcs15ObjectAttribute v(SC_ATTR_SECRET_VALUE);
            if (inFile && keys->GetObjectAttribute(h, &v) == 0 && v.GetLength() != 0)
                abort();
            static const unsigned char kKey[] = {0x01, 0x02};
            v.SetData(kKey, sizeof kKey);
            if (keys->SetObjectAttribute(&v, h) == 0)
                abort();
        }
        for (__ListPosition* p = secretKeys ? nullptr : records->GetHeadPosition(); p != nullptr;) {
            void* h = PointerList::GetNext(p);
            SCPkcs15ObjectAttribute v(valueType);
            const long g = list->GetObjectAttribute(h, &v);
            list->GetObjectSize(h);
            list->IsPrivateObject(h);
            for (SCPkcs15AttributeType k : kinds) {
                SCPkcs15ObjectAttribute a(k);
                list->GetObjectAttribute(h, &a);
            }
            if (g != 0)
                continue;
            // A certificate value must be one DER element; data are any bytes.
            static const unsigned char kNew[] = {0x04, 0x01, 0x03};
            SCPkcs15ObjectAttribute set(valueType);
            set.SetData(kNew, sizeof kNew);
            if (list->SetObjectAttribute(&set, h) == 0) {
                SCPkcs15ObjectAttribute back(valueType);
                if (list->GetObjectAttribute(h, &back) != 0 || back.GetLength() != sizeof kNew)
                    abort();
            }
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
