// Private- and public-key directory files from hostile bytes, with a key
// file beside them: the first octet picks the list, the next two give the
// length of the directory file, the rest is the key file 3F00 5015 4B01.
// Every key attribute is read (the key file is read through the entries'
// key objects), the public key kept with a private key is written from the
// key file's bytes, and the list is written again and must read back.
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "../tests/pkcs15_fakecard.h"
#include "MemFile.h"
#include "libpkcs15/objectattr.h"
#include "libpkcs15/scpkcs15objectlist.h"

namespace {

const SCPkcs15AttributeType kIds[] = {
    0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108,
    0x10100, 0x10101, 0x10102, 0x10103, 0x10104, 0x10105, 0x10106, 0x10180, 0x10181, 0x10196,
    0x1010101, 0x1010102, 0x1010103, 0x1010104, 0x1010105, 0x101010A, 0x2010101, 0x2010102, 0x2010103,
    0x20101, 0x20102, 0x20103, 0x20104, 0x20107, 0x20180, 0x1020101, 0x1020102, 0x1020103, 0x1020104, 0x4020101,
    0xFF000001, 0xFF000002, 0xFF000003, 0xFF000006, 0xFF000007, 0xFF000008, 0xFF000015, 0xFF000016, 0xFF000029,
    0xFF000080, 0xFF000081, 0xFF000099,
};

bool writeAll(const SCPkcs15PathObjectInfo& list, std::vector<unsigned char>& out)
{
    MemFile m;
    const long n = list.WriteObjects(&m);
    if (n < 0)
        return false;
    out.assign(m.pBuf, m.pBuf + m.length());
    return static_cast<long>(out.size()) == n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3 || size > 16384)
        return 0;
    const bool publicKeys = (data[0] & 1) != 0;
    size_t dirLength = (static_cast<size_t>(data[1]) << 8) | data[2];
    data += 3;
    size -= 3;
    if (dirLength > size)
        dirLength = size;
    try {
        p15test::FakeCard card;
        card.addDir({0x3F00, 0x5015});
        card.addFile({0x3F00, 0x5015, 0x4B01}, std::vector<unsigned char>(data + dirLength, data + size));
        std::unique_ptr<SCPkcs15PathObjectInfo> list(NewDirectoryFileOfKind(publicKeys ? 0xA1 : 0xA0, &card));
        const unsigned short path[3] = {0x3F00, 0x5015, 0x4402};
        if (!list || !list->SetPath(path, 3, 0, 0))
            return 0;
        MemFile in(const_cast<uint8_t*>(data), static_cast<long>(dirLength), 0, 0);
        if (list->ReadObjects(&in, static_cast<unsigned int>(dirLength)) < 0)
            return 0;
        std::vector<void*> handles;
        PointerList* objects = list->GetObjectList();
        for (__ListPosition* p = objects->GetHeadPosition(); p != nullptr;)
            handles.push_back(PointerList::GetNext(p));
        for (void* h : handles) {
            list->IsPrivateObject(h);
            list->IsReadOnlyObject(h);
            for (SCPkcs15AttributeType id : kIds) {
                SCPkcs15ObjectAttribute a(id);
                list->GetObjectAttribute(h, &a);
            }
            // The key file's bytes as the public key kept with the key, then
            // removed again.
            SCPkcs15ObjectAttribute kept(SC_ATTR_PRKEY_PUBLIC_KEY_DER);
            if (kept.SetData(data + dirLength, static_cast<unsigned int>(size - dirLength)) &&
                list->SetObjectAttribute(&kept, h) == 0) {
                SCPkcs15ObjectAttribute back(SC_ATTR_PRKEY_PUBLIC_KEY_HASH);
                list->GetObjectAttribute(h, &back);
                SCPkcs15ObjectAttribute none(SC_ATTR_PRKEY_PUBLIC_KEY_DER);
                if (list->SetObjectAttribute(&none, h) != 0)
                    abort();
            }
        }
        std::vector<unsigned char> first;
        if (!writeAll(*list, first))
            abort();
        std::unique_ptr<SCPkcs15PathObjectInfo> again(NewDirectoryFileOfKind(publicKeys ? 0xA1 : 0xA0, nullptr));
        MemFile in2(first.data(), static_cast<long>(first.size()), 0, 0);
        if (again->ReadObjects(&in2, static_cast<unsigned int>(first.size())) < 0)
            abort();
        if (again->GetObjectList()->GetCount() != objects->GetCount())
            abort();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
