// Key files from hostile octets: the first octet chooses the key object
// (RSA private or public, a DSA-family private value, an EC public point,
// a DH public value), the rest is the file. What reads is
// written, read again into a fresh object and written again: both writes
// and both formats must agree. Anything else aborts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/scpkcs15dsakeyobject.h"
#include "libpkcs15/scpkcs15rsaprvkeyobject.h"
#include "libpkcs15/scpkcs15rsapubkeyobject.h"

namespace {

template <class Key>
bool readInto(Key& key, const uint8_t* data, size_t size)
{
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    return key.ReadObjects(&in, static_cast<unsigned int>(size)) > 0 && key.GetKeyFormat() > 0;
}

template <class Key>
std::vector<unsigned char> written(const Key& key)
{
    MemFile out;
    const long n = key.WriteObjects(&out);
    if (n <= 0)
        return {};
    return std::vector<unsigned char>(out[0], out[0] + out.length());
}

// DSA-family values have no format of their own: what reads is the value.
bool readValue(SCPkcs15DsaKeyObject& key, const uint8_t* data, size_t size)
{
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    return key.ReadObjects(&in, static_cast<unsigned int>(size)) > 0;
}

template <class Key>
void valueRoundTrip(SCPkcs15KeyObject::KeyType type, const uint8_t* data, size_t size)
{
    Key key(nullptr, type, nullptr);
    if (!readValue(key, data, size))
        return;
    const std::vector<unsigned char> first = written(key);
    if (first.empty())
        abort();
    Key again(nullptr, type, nullptr);
    if (!readValue(again, first.data(), first.size()) || written(again) != first)
        abort();
}

template <class Key>
void roundTrip(const uint8_t* data, size_t size)
{
    Key key(nullptr);
    if (!readInto(key, data, size))
        return;
    const std::vector<unsigned char> first = written(key);
    // A PKCS#1 file with a component missing cannot be written; nothing else may fail.
    if (first.empty())
        return;
    Key again(nullptr);
    if (!readInto(again, first.data(), first.size()) || again.GetKeyFormat() != key.GetKeyFormat())
        abort();
    if (written(again) != first)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 0xFFFF)
        return 0;
    try {
        switch (data[0] % 5) {
        case 0: roundTrip<SCPkcs15PrivateRsaKeyObject>(data + 1, size - 1); break;
        case 1: roundTrip<SCPkcs15PublicRsaKeyObject>(data + 1, size - 1); break;
        case 2: valueRoundTrip<SCPkcs15PrivateDsaKeyObject>(SCPkcs15KeyObject::KEY_TYPE_DSA, data + 1, size - 1); break;
        case 3: valueRoundTrip<SCPkcs15PublicDsaKeyObject>(SCPkcs15KeyObject::KEY_TYPE_EC, data + 1, size - 1); break;
        default: valueRoundTrip<SCPkcs15PublicDsaKeyObject>(SCPkcs15KeyObject::KEY_TYPE_DH, data + 1, size - 1); break;
        }
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
