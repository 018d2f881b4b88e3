// Attribute values from hostile bytes: every store type's getters and every
// comparison end with a result, whatever the bytes a card or caller put in.
#include <cstdint>
#include <new>

#include "libfmtasn/libasn/asnany.h"
#include "libpkcs15/objectattr.h"

namespace {

const SCPkcs15AttributeType kTypes[] = {
    SC_ATTR_OBJECT_TYPE, SC_ATTR_LABEL,          SC_ATTR_OBJECT_FLAGS,      SC_ATTR_KEY_ID,
    SC_ATTR_KEY_NATIVE,  SC_ATTR_KEY_START_DATE, SC_ATTR_X509_SERIAL_NUMBER, SC_ATTR_RSA_PRKEY_MODULUS,
};

void exercise(const SCPkcs15ObjectAttribute& a)
{
    switch (a.GetStoreType()) {
    case integer:
    case bigint: {
        std::uint32_t v;
        unsigned int n;
        a.GetInteger(&v);
        a.GetIntegerData(&n);
        break;
    }
    case flags: a.GetFlags(nullptr, nullptr); break;
    case boolean: {
        bool b;
        a.GetBoolean(&b);
        break;
    }
    case date: {
        int y, m, d, h, mi, s, f;
        a.GetDate(&y, &m, &d, &h, &mi, &s, &f);
        break;
    }
    case asnder: {
        ASNany any(TAG_ANY);
        a.GetAsnDer(any);
        break;
    }
    default: {
        unsigned int n;
        a.GetString(&n);
        break;
    }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const SCPkcs15AttributeType t1 = kTypes[data[0] % 8];
    const SCPkcs15AttributeType t2 = kTypes[data[1] % 8];
    const size_t half = (size - 2) / 2;
    try {
        SCPkcs15ObjectAttribute a, b;
        a.SetData(t1, data + 2, static_cast<unsigned int>(half));
        b.SetData(t2, data + 2 + half, static_cast<unsigned int>(size - 2 - half));
        exercise(a);
        exercise(b);
        a.Compare(b, false);
        b.Compare(a, true);
        a.Compare(a, true);
        if (a.GetStoreType() == date)
            a.SetDate(t1, reinterpret_cast<const char*>(data + 2), static_cast<unsigned int>(half));
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
