// Fuzz target: signed-data messages, SignedData and SignerInfo read whole
// and as a stream in pieces of several sizes. Nothing may crash; when both
// readers accept an input they consume the same octets, hold the same
// content and signers, and re-encode to the same value. Sets are compared in
// DER order and certificates and CRLs as decoded (a whole read keeps their
// received octets, a streamed one decodes them): both encodings pass once
// more through the streamed reader before they are compared.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemFile.h"
#include "continfo/continfo.h"
#include "signeddata.h"
#include "signerinfo.h"
#include "tools/fuzz/roundtrip.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes encode(const ASNobject& o) { return fuzzsupport::encoded(o); }

using fuzzsupport::streamed;

// The encoding after one more streamed read: DER set order, decoded
// certificates and CRLs. Empty when it does not read back.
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

Bytes contentOf(const SignedData& sd)
{
    if (!sd.encapContentInfo.contentPresent)
        return {};
    const ASNoctstr& o = sd.encapContentInfo.content.inner;
    const char* m = o.getMemory();
    return m ? Bytes(m, m + o.getContentsLength()) : Bytes();
}

void sameSignedData(const SignedData& a, const SignedData& b)
{
    FUZZ_CHECK(a.encapContentInfo.contentPresent == b.encapContentInfo.contentPresent);
    FUZZ_CHECK(contentOf(a) == contentOf(b));
    FUZZ_CHECK(a.certificatesPresent == b.certificatesPresent);
    FUZZ_CHECK(a.crlsPresent == b.crlsPresent);
    FUZZ_CHECK(a.signerInfos.GetCount() == b.signerInfos.GetCount());
    FUZZ_CHECK(a.certificates.GetCount() == b.certificates.GetCount());
    FUZZ_CHECK(a.crls.GetCount() == b.crls.GetCount());
    FUZZ_CHECK(encode(a.version) == encode(b.version));
    FUZZ_CHECK(encode(a.encapContentInfo.contentType) == encode(b.encapContentInfo.contentType));
}

template <class T>
void compare(const uint8_t* data, size_t size, void (*same)(const T&, const T&))
{
    T whole;
    MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
    long r = whole.read(&in, static_cast<long>(size), 0);
    for (size_t piece : {size_t(1), size_t(3), size_t(64)}) {
        T s;
        MemFile out;
        long rs = streamed(s, data, size, piece, out);
        FUZZ_CHECK(out.len == 0);
        if (r > 0 && rs > 0) {
            FUZZ_CHECK(rs == r);
            if (same)
                same(whole, s);
            FUZZ_CHECK(normalized<T>(whole) == normalized<T>(s));
        }
    }
}

void sameMessage(const ContentInfo<SignedData>& a, const ContentInfo<SignedData>& b)
{
    FUZZ_CHECK(a.contentPresent == b.contentPresent);
    if (a.contentPresent)
        sameSignedData(a.content.inner, b.content.inner);
}

void sameSigner(const SignerInfo& a, const SignerInfo& b)
{
    FUZZ_CHECK(a.sidIsKeyId == b.sidIsKeyId);
    FUZZ_CHECK(a.signedAttrsPresent == b.signedAttrsPresent);
    FUZZ_CHECK(a.unsignedAttrsPresent == b.unsignedAttrsPresent);
    FUZZ_CHECK(encode(a.signature) == encode(b.signature));
    FUZZ_CHECK(a.signedAttrs.GetCount() == b.signedAttrs.GetCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    compare<ContentInfo<SignedData>>(data, size, sameMessage);
    compare<SignedData>(data, size, sameSignedData);
    compare<SignerInfo>(data, size, sameSigner);
    return 0;
}
