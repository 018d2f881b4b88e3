// Directory files from hostile bytes on a card double: the first octet picks
// the kind of list, the next two split the rest into the file the list reads
// and the file another process leaves on the card afterwards. What reads
// writes back and reads again to as many records; a change to one record is
// then merged with the other file and written, and what the card holds reads
// back to what the list holds; a record is then removed.
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15objectlist.h"
#include "libpkcs15/tests/pkcs15_fakecard.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool writeAll(const SCPkcs15PathObjectInfo& list, Bytes& out)
{
    MemFile m;
    long n = list.WriteObjects(&m);
    if (n < 0)
        return false;
    out.assign(m.pBuf, m.pBuf + m.length());
    return static_cast<long>(out.size()) == n;
}

long readBytes(SCPkcs15PathObjectInfo& list, const Bytes& bytes)
{
    MemFile in(const_cast<unsigned char*>(bytes.data()), static_cast<long>(bytes.size()), 0, 0);
    return list.ReadObjects(&in, static_cast<unsigned int>(bytes.size()));
}

void* nth(SCPkcs15PathObjectInfo& list, unsigned int n)
{
    PointerList* l = list.GetObjectList();
    if (l->GetCount() == 0)
        return nullptr;
    __ListPosition* p = l->FindIndex(static_cast<int>(n % static_cast<unsigned int>(l->GetCount())));
    return p == nullptr ? nullptr : p->pElement;
}

const std::vector<unsigned short> kPath{0x3F00, 0x5015, 0x4402};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 65536)
        return 0;
    const unsigned char kind = static_cast<unsigned char>(0xA0 + data[0] % 9);
    const unsigned int pick = data[0] / 9;
    size_t split = (static_cast<size_t>(data[1]) << 8) | data[2];
    data += 3;
    size -= 3;
    if (split > size)
        split = size;
    const Bytes first(data, data + split), second(data + split, data + size);
    try {
        p15test::FakeCard card;
        card.addDir({0x3F00, 0x5015});
        card.addFile(kPath, first);
        std::unique_ptr<SCPkcs15PathObjectInfo> list(NewDirectoryFileOfKind(kind, &card));
        std::unique_ptr<SCPkcs15PathObjectInfo> again(NewDirectoryFileOfKind(kind, nullptr));
        if (!list || !again)
            return 0;
        list->SetPath(kPath.data(), 3, 0, 0);
        list->SetCreationParams(SC_FLS_ACTIVATED, 0x1111, SCSecurityObjectInfo(1, 2, 0xFF));
        if (list->ReadFromFile(false) < 0)
            return 0;
        Bytes out, back;
        if (!writeAll(*list, out))
            abort();
        if (readBytes(*again, out) < 0 || again->GetObjectList()->GetCount() != list->GetObjectList()->GetCount())
            abort();
        if (!writeAll(*again, back) || back != out)
            abort();

        // Every record answers its attributes without fault.
        static const SCPkcs15AttributeType kinds[] = {
            SC_ATTR_OBJECT_TYPE,  SC_ATTR_LABEL,           SC_ATTR_OBJECT_FLAGS,         SC_ATTR_AUTH_ID,
            SC_ATTR_USER_CONSENT, SC_ATTR_KEY_ID,          SC_ATTR_KEY_USAGE,            SC_ATTR_KEY_NATIVE,
            SC_ATTR_KEY_ACCESS_FLAGS, SC_ATTR_KEY_REFERENCE, SC_ATTR_PRKEY_SUBJECT,      SC_ATTR_PRKEY_KEY_IDENTIFIERS,
            SC_ATTR_PRKEY_LENGTH, SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, SC_ATTR_AUTH_OBJECT_ID, SC_ATTR_PIN_FLAGS,
            SC_ATTR_PIN_TYPE,     SC_ATTR_PIN_MAX_LENGTH,  SC_ATTR_PIN_REFERENCE,        SC_ATTR_PIN_PAD_CHAR,
            SC_ATTR_PIN_PATH,     SC_ATTR_CERT_ID,         SC_ATTR_X509_SUBJECT,         SC_ATTR_X509_ISSUER,
            SC_ATTR_DATA_APPLICATION_NAME, SC_ATTR_DATA_APPLICATION_OID, SC_ATTR_ANY_ID,  SC_ATTR_ANY_VALUE_LENGTH,
        };
        for (__ListPosition* p = list->GetObjectList()->GetHeadPosition(); p != nullptr;) {
            void* r = PointerList::GetNext(p);
            list->IsPrivateObject(r);
            list->IsReadOnlyObject(r);
            for (SCPkcs15AttributeType k : kinds) {
                SCPkcs15ObjectAttribute a(k);
                list->GetObjectAttribute(r, &a);
            }
        }

        // Another process writes the second file; a label changed here is
        // merged with it.
        card.addFile(kPath, second);
        void* h = nth(*list, pick);
        if (h == nullptr)
            return 0;
        SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
        label.SetString("fuzz", 4);
        if (list->SetObjectAttribute(&label, h) != 0)
            return 0;
        if (list->UpdateObject(h) == 0) {
            const p15test::FakeCard::File* f = card.file(kPath);
            if (f == nullptr || !writeAll(*list, out) || out != f->data)
                abort();
            std::unique_ptr<SCPkcs15PathObjectInfo> third(NewDirectoryFileOfKind(kind, nullptr));
            if (readBytes(*third, f->data) < 0 ||
                third->GetObjectList()->GetCount() != list->GetObjectList()->GetCount())
                abort();
        }
        // Remove one record, as the card then holds it.
        if (void* d = nth(*list, pick / 3))
            list->DestroyObject(d, (pick & 1) != 0);
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
