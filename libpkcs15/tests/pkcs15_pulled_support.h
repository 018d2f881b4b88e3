// What the pulled-card tables compare: the labels an application lists, and
// a card key's signature checked by openssl.
#ifndef LIBPKCS15_TESTS_PKCS15_PULLED_SUPPORT_H
#define LIBPKCS15_TESTS_PKCS15_PULLED_SUPPORT_H

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "scpkcs15card.h"
#include "scpkcs15objectlist.h"

namespace pulledtest {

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
