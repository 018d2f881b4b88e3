// A public-key directory file from hostile DER, read into the list without a
// card: every entry answers its key values, its key object (RSA or EC) is
// linked or refused, and a new key file is asked for and refused (no card),
// without fault.
#include <cstdlib>
#include <memory>
#include <new>

#include "MemFile.h"
#include "ZirizException.h"
#include "libfmtasn/libx509/rsapukey.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15objectlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536)
        return 0;
    static const SCPkcs15AttributeType kinds[] = {
        SC_ATTR_RSA_PUBKEY_MODULUS, SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, SC_ATTR_PUBKEY_PUBLIC_KEY_HASH,
        SC_ATTR_KEY_ACCESS_FLAGS,   SC_ATTR_PUBKEY_VALUE,               SC_ATTR_OBJECT_FLAGS};
    try {
        SCPkcs15PublicKeyList list;
        MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
        if (list.ReadObjects(&in, static_cast<unsigned int>(size)) < 0)
            return 0;
        PointerList* objects = list.GetObjectList();
        for (__ListPosition* p = objects->GetHeadPosition(); p != nullptr;) {
            void* h = PointerList::GetNext(p);
            RSAPublicKey key;
            const long v = list.GetPublicRsaKeyValue(h, &key);
            // A key handed out has both components.
            if (v == 0 && (key.modulus.getContentsLength() == 0 || key.publicExponent.getContentsLength() == 0))
                abort();
            for (SCPkcs15AttributeType t : kinds) {
                SCPkcs15ObjectAttribute a(t);
                list.GetObjectAttribute(h, &a);
            }
            list.IsReadOnlyObject(h);
            list.CreateIndirectPublicRsaKeyObject(h);
            list.CreateIndirectPublicEcKeyObject(h);
            SCPkcs15PathObjectInfo* value = nullptr;
            list.GetObjectValue(h, &value, true);
            const SCSecurityObjectInfo security{1, 2, 0xFF};
            // Without a card the list has no directory to place a file in.
            if (list.CreateNewIndirectPublicEcKeyObject(h, SC_FLS_ACTIVATED, 0x80F1, security) == 0 ||
                list.CreateNewIndirectPublicRsaKeyObject(h, SC_FLS_ACTIVATED, 0x80F1, security) == 0)
                abort();
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
