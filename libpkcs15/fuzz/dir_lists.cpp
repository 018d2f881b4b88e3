// Object directory files from hostile bytes: the first octet picks the kind
// of list, the rest is the file. What reads writes, reads back to as many
// records and writes the same octets again; every record answers its type
// and common attributes without fault.
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "MemFile.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15objectlist.h"

namespace {

// True only when the count WriteObjects returns equals the bytes the buffer holds: a return of 40
// with 38 bytes buffered is a failure, just as a negative return is.
bool writeAll(const SCPkcs15PathObjectInfo& list, std::vector<unsigned char>& out)
{
    MemFile m;
    long n = list.WriteObjects(&m);
    if (n < 0)
        return false;
    out.assign(m.pBuf, m.pBuf + m.length());
    return static_cast<long>(out.size()) == n;
}

// Results are dropped on purpose: a record may refuse an attribute that does not suit its kind,
// and only a crash or an escaping exception counts here.
void walk(SCPkcs15PathObjectInfo& list)
{
    static const SCPkcs15AttributeType kinds[] = {SC_ATTR_OBJECT_TYPE, SC_ATTR_LABEL, SC_ATTR_AUTH_ID,
                                                  SC_ATTR_AUTH_OBJECT_ID, SC_ATTR_PIN_FLAGS, SC_ATTR_PIN_REFERENCE,
                                                  SC_ATTR_KEY_REFERENCE};
    PointerList* objects = list.GetObjectList();
    for (__ListPosition* p = objects->GetHeadPosition(); p != nullptr;) {
        // GetNext also moves p on, which is why the for header has no step.
        void* h = PointerList::GetNext(p);
        list.GetObjectType(h);
        list.GetObjectSize(h);
        list.IsPrivateObject(h);
        for (SCPkcs15AttributeType k : kinds) {
            SCPkcs15ObjectAttribute a(k);
            list.GetObjectAttribute(h, &a);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One octet goes to the kind, so the file itself is at most 65535 bytes.
    if (size < 1 || size > 65536)
        return 0;
    // Folds any octet into 0xA0 to 0xA8: 0x0B is 11, 11 % 9 is 2, giving 0xA2.
    const unsigned char kind = static_cast<unsigned char>(0xA0 + data[0] % 9);
    ++data;
    --size;
    try {
        std::unique_ptr<SCPkcs15PathObjectInfo> list(NewDirectoryFileOfKind(kind, nullptr));
        std::unique_ptr<SCPkcs15PathObjectInfo> again(NewDirectoryFileOfKind(kind, nullptr));
        if (!list || !again)
            return 0;
        MemFile in(const_cast<uint8_t*>(data), static_cast<long>(size), 0, 0);
        // Refusing the input is a normal end. Once it is accepted, each later failure aborts.
        if (list->ReadObjects(&in, static_cast<unsigned int>(size)) < 0)
            return 0;
        walk(*list);
        std::vector<unsigned char> first, second;
        if (!writeAll(*list, first))
            abort();
        MemFile in2(first.data(), static_cast<long>(first.size()), 0, 0);
        if (again->ReadObjects(&in2, static_cast<unsigned int>(first.size())) < 0)
            abort();
        if (again->GetObjectList()->GetCount() != list->GetObjectList()->GetCount())
            abort();
        // The second writing is compared with the first, not with the input, so accepted input may
        // be encoded differently from what the writer produces.
        if (!writeAll(*again, second) || second != first)
            abort();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
