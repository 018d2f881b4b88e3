// Fuzz target: enveloped messages, EnvelopedData and RecipientInfo read
// whole and as a stream in pieces of several sizes. Nothing may crash; when
// both readers accept an input they consume the same octets, hold the same
// recipients and re-encode to the same value (sets compared in DER order:
// both encodings pass once more through the streamed reader). The recipient
// search runs over what was read and may only fail with its own error.
#include <cstdint>
#include <map>
#include <stdexcept>
#include <vector>

#include "MemFile.h"
#include "continfo/continfo.h"
#include "envdata.h"
#include "recipinfo.h"

#define FUZZ_CHECK(cond)      \
    do {                      \
        if (!(cond))          \
            __builtin_trap(); \
    } while (0)

namespace {

using Bytes = std::vector<unsigned char>;
using EnvMessage = ContentInfo<EnvelopedData>;

Bytes encode(const ASNobject& o)
{
    MemFile m;
    if (o.write(&m) <= 0)
        return {};
    return Bytes(m.pBuf, m.pBuf + m.len);
}

template <class T>
long streamed(T& value, const uint8_t* data, size_t size, size_t piece, GenericFile& out)
{
    size_t pos = 0;
    long r = EASN_INCOMPLETE;
    while (pos < size) {
        size_t n = piece < size - pos ? piece : size - pos;
        MemFile chunk(const_cast<uint8_t*>(data + pos), static_cast<long>(n), 0, 0);
        r = value.doReadData(chunk, false, out);
        pos += static_cast<size_t>(chunk.get_pos());
        if (r != EASN_INCOMPLETE)
            break;
    }
    return r;
}

template <class T>
Bytes normalized(const ASNobject& o)
{
    Bytes e = encode(o);
    if (e.empty())
        return e;
    T again;
    MemFile out;
    if (streamed(again, e.data(), e.size(), e.size(), out) <= 0)
        return {};
    return encode(again);
}

int kinds(const EnvelopedData& ed, int* unhandled)
{
    *unhandled = 0;
    int n = 0;
    for (__ListPosition* p = ed.recipientInfos.GetHeadPosition(); p != nullptr;) {
        const RecipientInfo* ri = ed.recipientInfos.GetNext(p);
        *unhandled += ri->isUnhandled() ? 1 : 0;
        ++n;
    }
    return n;
}

void sameEnveloped(const EnvelopedData& a, const EnvelopedData& b)
{
    int ua = 0, ub = 0;
    FUZZ_CHECK(kinds(a, &ua) == kinds(b, &ub));
    FUZZ_CHECK(ua == ub);
    FUZZ_CHECK(a.originatorInfoPresent == b.originatorInfoPresent);
    FUZZ_CHECK(a.unprotectedAttrsPresent == b.unprotectedAttrsPresent);
    FUZZ_CHECK(a.encryptedContentInfo.encryptedContentPresent == b.encryptedContentInfo.encryptedContentPresent);
    FUZZ_CHECK(encode(a.version) == encode(b.version));
    FUZZ_CHECK(encode(a.encryptedContentInfo.contentEncryptionAlgorithm) ==
               encode(b.encryptedContentInfo.contentEncryptionAlgorithm));
}

void sameMessage(const EnvMessage& a, const EnvMessage& b)
{
    FUZZ_CHECK(a.contentPresent == b.contentPresent);
    if (a.contentPresent)
        sameEnveloped(a.content.inner, b.content.inner);
}

void sameRecipient(const RecipientInfo& a, const RecipientInfo& b)
{
    FUZZ_CHECK(a.isUnhandled() == b.isUnhandled());
    FUZZ_CHECK(a.getChosenIndex() == b.getChosenIndex());
}

// With no keys the search finds nothing: its own error, nothing else.
void searchFindsNobody(EnvelopedData& ed)
{
    try {
        ed.decryptSesKey(std::map<SignedCertificate*, IRSAPrivateKey*>());
        FUZZ_CHECK(false);
    } catch (const std::runtime_error&) {
    }
    try {
        ed.decryptSesKey(std::map<SignedCertificate*, IECDSAPrivateKey*>());
        FUZZ_CHECK(false);
    } catch (const std::runtime_error&) {
    }
    ASNoctstr plain;
    std::vector<char> key(16, 0);
    int r = ed.decryptContent(key, plain);
    FUZZ_CHECK(r >= -2 && r <= 1);
}

template <class T>
void compare(const uint8_t* data, size_t size, void (*same)(const T&, const T&), T* keep)
{
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    long r = keep->read(&in, static_cast<long>(size), 0);
    for (size_t piece : {size_t(1), size_t(3), size_t(64)}) {
        T s;
        MemFile out;
        long rs = streamed(s, data, size, piece, out);
        FUZZ_CHECK(out.len == 0);
        if (r > 0 && rs > 0) {
            FUZZ_CHECK(rs == r);
            same(*keep, s);
            FUZZ_CHECK(normalized<T>(*keep) == normalized<T>(s));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EnvMessage m;
    compare<EnvMessage>(data, size, sameMessage, &m);
    EnvelopedData ed;
    compare<EnvelopedData>(data, size, sameEnveloped, &ed);
    RecipientInfo ri;
    compare<RecipientInfo>(data, size, sameRecipient, &ri);
    searchFindsNobody(m.content.inner);
    searchFindsNobody(ed);
    return 0;
}
