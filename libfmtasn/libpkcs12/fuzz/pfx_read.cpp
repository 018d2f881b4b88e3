// Fuzz target: PKCS#12 files read from hostile BER. A file that reads must
// write, measure and re-read consistently; the password check and the contents
// walk must answer with a result code, and the walk's steps run directly as
// well, so that inputs without a matching MAC still reach the bag readers.
#include <cstdint>
#include <string>

#include "tools/fuzz/roundtrip.h"
#include "MemFile.h"
#include "pfx.h"

namespace {

const std::wstring kPassword = L"fuzz";

struct Lists {
    TypedPointerList<PrivateKeyInfo> keys;
    TypedPointerList<SignedCertificate> certs;
    TypedPointerList<SafeBag> others;
    TypedPointerList<TypedPointerList<Attribute>> keyAttrs, certAttrs;
};

bool isCode(int r) { return r >= -3 && r <= 1; }

void checkWrite(const ASNobject& value)
{
    MemFile out;
    FUZZ_CHECK(value.write(&out) > 0);
    FUZZ_CHECK(value.getLength() == static_cast<long>(out.len));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    fuzzsupport::roundTrip<Pfx>(data, size);

    Pfx pfx;
    MemFile in(const_cast<char*>(reinterpret_cast<const char*>(data)), static_cast<long>(size), 0, 0);
    if (pfx.read(&in, static_cast<long>(size), 0) > 0) {
        (void)pfx.verifyPassword(kPassword);
        {
            Lists l;
            FUZZ_CHECK(isCode(pfx.getContents(l.keys, l.certs, l.others, kPassword, &l.keyAttrs, &l.certAttrs)));
        }
        // Past the MAC: every element of the authenticated safe by its step.
        for (__ListPosition* p = pfx.authenticatedSafe.GetHeadPosition(); p != nullptr;) {
            const ContentInfo<ASNany>* info = pfx.authenticatedSafe.GetNext(p);
            Lists l;
            Pfx::Contents out{l.keys, l.certs, l.others, &l.keyAttrs, &l.certAttrs};
            try {
                FUZZ_CHECK(isCode(pfx.getPkcs7DataContent(*info, kPassword, out)));
                FUZZ_CHECK(isCode(pfx.getPkcs7EncryptedDataContent(*info, kPassword, out)));
            } catch (const std::exception&) {
                // The decryptor's assertion exception for crypto failures.
            }
            for (__ListPosition* k = l.keys.GetHeadPosition(); k != nullptr;)
                checkWrite(*l.keys.GetNext(k));
            for (__ListPosition* b = l.others.GetHeadPosition(); b != nullptr;)
                checkWrite(*l.others.GetNext(b));
            FUZZ_CHECK(l.keyAttrs.GetCount() == l.keys.GetCount());
            FUZZ_CHECK(l.certAttrs.GetCount() == l.certs.GetCount());
        }
    }

    // The input itself as the octets of a SafeContents.
    ASNoctstr octets(0);
    if (octets.build(reinterpret_cast<const char*>(data), static_cast<unsigned long>(size)) == 1) {
        Lists l;
        Pfx::Contents out{l.keys, l.certs, l.others, nullptr, nullptr};
        try {
            FUZZ_CHECK(isCode(pfx.getSafeContents(octets, kPassword, out)));
        } catch (const std::exception&) {
        }
    }
    return 0;
}
