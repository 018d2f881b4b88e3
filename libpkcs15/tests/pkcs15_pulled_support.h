// What the pulled-card tables compare: the labels an application lists, and
// a card key's signature checked by openssl.
#ifndef LIBPKCS15_TESTS_PKCS15_PULLED_SUPPORT_H
#define LIBPKCS15_TESTS_PKCS15_PULLED_SUPPORT_H

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "scpkcs15card.h"
#include "scpkcs15objectlist.h"

namespace pulledtest {

// The pull loops pull at every command until a pulled call completes; a
// call still cut after this many times the complete call's commands loops.
constexpr size_t kPullBound = 8;

// The labels of the objects of each class, sorted; with `showUnread` a list
// that does not read shows as such, not as an empty one.
inline std::vector<std::string> Listing(SCPkcs15App* app, bool showUnread)
{
    std::vector<std::string> out;
    const struct {
        std::uint32_t type;
        const char* name;
    } classes[] = {{SC_OBJ_PRIVATE_RSA_KEY, "private"},
                   {SC_OBJ_PUBLIC_RSA_KEY, "public"},
                   {SC_OBJ_PRIVATE_EC_KEY, "private EC"},
                   {SC_OBJ_PUBLIC_EC_KEY, "public EC"},
                   {SC_OBJ_X509_CERTIFICATE, "certificate"},
                   {SC_OBJ_OPAQUE_DATA, "data"}};
    for (const auto& c : classes) {
        SCPkcs15ObjectAttributeList byType;
        byType.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, c.type);
        PointerList found(8);
        const long r = app->FindObjects(&byType, found, false);
        if (showUnread && r < 0)
            out.push_back(std::string(c.name) + " unread " + std::to_string(r & 0xFFFF));
        for (__ListPosition* p = found.GetHeadPosition(); p != nullptr;) {
            void* h = PointerList::GetNext(p);
            SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
            std::string text;
            if (app->GetObjectAttribute(h, &label) == 0 && label.GetData() != nullptr)
                text.assign(reinterpret_cast<const char*>(label.GetData()), label.GetLength());
            out.push_back(std::string(c.name) + " " + text);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The RSA key labelled `label` signs a SHA-256 hash, and openssl verifies the
// signature with `pub`; `room` is the signature buffer's size.
inline void ExpectKeySigns(SCPkcs15App* app, const char* label, EVP_PKEY* pub, size_t room)
{
    SCPkcs15ObjectAttributeList byLabel;
    byLabel.AddStringAttribute(SC_ATTR_LABEL, label, static_cast<unsigned int>(std::strlen(label)));
    byLabel.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, SC_OBJ_PRIVATE_RSA_KEY);
    PointerList found(4);
    ASSERT_EQ(app->FindObjects(&byLabel, found, false), 1);
    void* key = PointerList::GetAt(found.GetHeadPosition());
    std::vector<unsigned char> hash(32);
    for (size_t i = 0; i < hash.size(); ++i)
        hash[i] = static_cast<unsigned char>(5 * i + 7);
    std::vector<unsigned char> sig(room);
    unsigned int length = static_cast<unsigned int>(sig.size());
    ASSERT_EQ(app->RsaSign(key, SC_RSA_SIGN_PKCS1_HASH, SC_HASH_ALGO_SHA256, hash.data(), 32, sig.data(), &length), 0);
    EVP_PKEY_CTX* v = EVP_PKEY_CTX_new(pub, nullptr);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(EVP_PKEY_verify_init(v), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_rsa_padding(v, RSA_PKCS1_PADDING), 1);
    EXPECT_EQ(EVP_PKEY_CTX_set_signature_md(v, EVP_sha256()), 1);
    EXPECT_EQ(EVP_PKEY_verify(v, sig.data(), length, hash.data(), hash.size()), 1) << "openssl checks the signature";
    EVP_PKEY_CTX_free(v);
}

// The application's ODF (file 5031 of its DF) written again without its
// entries of the kinds `kinds` (the data-object list by default), in a file
// just as long as the entries left: the next object of such a kind makes a
// new directory file, and the ODF must grow to name it. The records are cut
// apart here, not by the library. Empty, or what failed.
inline std::string DropDataObjectEntry(SCCard* card, SCPkcs15App* app,
                                       std::initializer_list<unsigned char> kinds = {0xA7})
{
    SCPath at;
    const unsigned short odf = 0x5031;
    if (app->GetAbsPath(at) != 0 || !at.Append(&odf, 1))
        return "no application path";
    SCFileHeader* header = nullptr;
    long r = card->SelectFileByPath(at.GetIds(), at.GetLength(), &header);
    const bool known = header != nullptr && header != SCFileHeader::NoneMarker();
    const unsigned int size = known ? header->GetSize() : 0;
    if (known)
        SCFileHeader::Destroy(header);
    if (r < 0 || size == 0)
        return "no ODF: " + std::to_string(r);
    std::vector<unsigned char> bytes(size);
    r = card->ReadBinaryFile(bytes.data(), static_cast<unsigned short>(size));
    if (r != static_cast<long>(size))
        return "ODF not read: " + std::to_string(r);
    std::vector<unsigned char> kept;
    size_t dropped = 0;
    for (size_t i = 0; i < bytes.size() && bytes[i] != 0x00 && bytes[i] != 0xFF;) {
        if (i + 2 > bytes.size() || bytes[i + 1] > 0x7F || i + 2 + bytes[i + 1] > bytes.size())
            return "ODF record does not decode";
        const size_t end = i + 2 + bytes[i + 1];
        if (std::find(kinds.begin(), kinds.end(), bytes[i]) != kinds.end())
            ++dropped;
        else
            kept.insert(kept.end(), bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(end));
        i = end;
    }
    if (dropped != kinds.size())
        return "the ODF names not every list to drop";
    r = card->ChangeDirByPath(at.GetIds(), static_cast<unsigned short>(at.GetLength() - 1), nullptr);
    if (r >= 0)
        r = card->ResizeBinaryFile(odf, static_cast<int>(kept.size()), nullptr);
    if (r >= 0)
        r = card->SelectFileByPath(at.GetIds(), at.GetLength(), nullptr);
    if (r >= 0)
        r = card->WriteBinaryFile(kept.data(), static_cast<unsigned short>(kept.size()));
    return r >= 0 ? "" : "ODF not written: " + std::to_string(r);
}

// One line of a listing each, for a failure's message.
inline std::string Show(const std::vector<std::string>& lines)
{
    std::string s;
    for (const std::string& l : lines)
        s += "  " + l + "\n";
    return s;
}

}  // namespace pulledtest

#endif
