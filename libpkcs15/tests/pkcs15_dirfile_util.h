// Helpers of the directory-file tests: DER built by hand, a list read from
// and written to bytes, its handles and labels, openssl walking a written
// file, and a directory file on the fake card.
#ifndef LIBPKCS15_TESTS_PKCS15_DIRFILE_UTIL_H
#define LIBPKCS15_TESTS_PKCS15_DIRFILE_UTIL_H

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MemFile.h"
#include "pkcs15_fakecard.h"
#include "pkcs15_testutil.h"
#include "scpkcs15objectlist.h"

namespace p15dir {

using p15test::Bytes;
using p15test::FakeCard;
using Ids = std::vector<unsigned short>;

// Writes the length in its shortest form: a body of 127 bytes gets 7F, one of 200 gets 81 C8, one
// of 300 gets 82 01 2C. At most two length bytes are written, so a body must stay below 65536
// bytes.
inline Bytes tlv(unsigned char tag, const Bytes& body)
{
    Bytes out{tag};
    const size_t n = body.size();
    if (n < 0x80) {
        out.push_back(static_cast<unsigned char>(n));
    } else if (n < 0x100) {
        out.insert(out.end(), {0x81, static_cast<unsigned char>(n)});
    } else {
        out.insert(out.end(), {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
    }
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline Bytes hex(const std::string& h) { return suitetest::unhex(h); }

inline long readInto(SCPkcs15PathObjectInfo& list, const Bytes& bytes)
{
    MemFile in;
    // An empty vector may have a null data pointer, so nothing is written for it.
    if (!bytes.empty())
        in.write(bytes.size(), bytes.data());
    // Writing leaves the position at the end; without the rewind the list would find nothing to
    // read.
    in.set_pos(0);
    return list.ReadObjects(&in, static_cast<unsigned int>(bytes.size()));
}

// A failed write returns the marker DE AD, so it can't be taken for an empty list, which may
// rightly write no bytes.
inline Bytes writeOf(const SCPkcs15PathObjectInfo& list)
{
    MemFile out;
    if (list.WriteObjects(&out) < 0)
        return Bytes{0xDE, 0xAD};
    return Bytes(out.pBuf, out.pBuf + out.length());
}

inline std::vector<void*> handles(SCPkcs15PathObjectInfo& list)
{
    std::vector<void*> out;
    PointerList* l = list.GetObjectList();
    // GetNext returns the current element and moves p on, so the loop header has no step of its
    // own.
    for (__ListPosition* p = l->GetHeadPosition(); p != nullptr;)
        out.push_back(PointerList::GetNext(p));
    return out;
}

// A missing label gives "(none)", which keeps it apart from a label that is present but empty.
inline std::string labelOf(SCPkcs15PathObjectInfo& list, void* h)
{
    SCPkcs15ObjectAttribute a(SC_ATTR_LABEL);
    if (list.GetObjectAttribute(h, &a) != 0)
        return "(none)";
    unsigned int n = 0;
    const char* s = a.GetString(&n);
    return std::string(s, n);
}

// The element offsets and sizes openssl finds at depth 0 add up to the file:
// every record parses and nothing is left over.
inline void expectOpensslWalksToTheEnd(const Bytes& file)
{
    if (file.empty())
        return;
    suitetest::ScratchDir dir;
    suitetest::writeFile(dir.file("f.der"), file);
    std::string out;
    ASSERT_TRUE(suitetest::run(dir, "timeout 20 openssl asn1parse -inform DER -in f.der", out)) << out;
    EXPECT_EQ(out.find("error"), std::string::npos) << out;
    std::istringstream lines(out);
    std::string line;
    long end = 0;
    while (std::getline(lines, line)) {
        long off = 0, hl = 0, l = 0;
        int d = -1;
        // Only lines at depth 0 move the end. A record at offset 0 with a 2-byte header and 27
        // bytes of content sets it to 29, where the next record must begin.
        if (std::sscanf(line.c_str(), " %ld:d=%d hl=%ld l=%ld", &off, &d, &hl, &l) == 4 && d == 0)
            end = off + hl + l;
    }
    EXPECT_EQ(end, static_cast<long>(file.size())) << out;
}

// A directory file at 3F00 5015 4402 on the fake card.
struct OnCard {
    FakeCard card;
    SCSecurityObjectInfo security{1, 2, 0xFF};
    Ids dir{0x3F00, 0x5015};
    Ids path{0x3F00, 0x5015, 0x4402};

    OnCard() { card.addDir(dir); }
    // Binds a list to the fake card and its file path, with the parameters for creating that file.
    // A failed ASSERT leaves only this function.
    template <class L>
    void attach(L& list)
    {
        list.SetCard(&card);
        ASSERT_TRUE(list.SetPath(path.data(), static_cast<unsigned short>(path.size()), 0, 0));
        list.SetCreationParams(SC_FLS_ACTIVATED, 0x1111, security);
    }
    // DE AD stands for a file that does not exist, as opposed to one that is empty.
    Bytes onCard() const
    {
        const FakeCard::File* f = card.file(path);
        return f == nullptr ? Bytes{0xDE, 0xAD} : f->data;
    }
    // Looks through the whole log, so an earlier write also counts.
    bool wrote() const { return card.log().find("WRITE") != std::string::npos; }
};

}  // namespace p15dir

#endif
