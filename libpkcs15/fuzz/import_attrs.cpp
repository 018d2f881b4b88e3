// Attribute lists of hostile bytes handed to object creation and the key
// imports on a default profile, in memory and written to the card double,
// and (bit 0x02 of the first byte) private and public lists handed to the
// RSA and EC key-pair generations in memory: every list ends in a result
// code, and a refused one leaves no record behind.
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>

#include "libpkcs15/scpkcs15card.h"
#include "libpkcs15/tests/pkcs15_profilecard.h"

namespace {

const SCPkcs15AttributeType kTypes[] = {
    SC_ATTR_OBJECT_TYPE,   SC_ATTR_LABEL,         SC_ATTR_OBJECT_FLAGS,          SC_ATTR_AUTH_ID,
    SC_ATTR_USER_CONSENT,  SC_ATTR_CERT_ID,       SC_ATTR_X509_VALUE,            SC_ATTR_X509_SUBJECT,
    SC_ATTR_X509_ISSUER,   SC_ATTR_X509_SERIAL_NUMBER, SC_ATTR_DATA_VALUE,       SC_ATTR_DATA_APPLICATION_NAME,
    SC_ATTR_DATA_APPLICATION_OID, SC_ATTR_ANY_SUBJECT, SC_ATTR_KEY_ID,            SC_ATTR_CERT_AUTHORITY,
    // Key material and key attributes of the imports.
    SC_ATTR_RSA_PRKEY_MODULUS, SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, SC_ATTR_RSA_PRKEY_PRIVATE_EXPONENT,
    SC_ATTR_RSA_PRKEY_PRIME1, SC_ATTR_RSA_PRKEY_PRIME2, SC_ATTR_RSA_PRKEY_EXPONENT1, SC_ATTR_RSA_PRKEY_EXPONENT2,
    SC_ATTR_RSA_PRKEY_COEFFICIENT, SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, SC_ATTR_KEY_USAGE, SC_ATTR_KEY_ACCESS_FLAGS,
    SC_ATTR_KEY_NATIVE, SC_ATTR_KEY_REFERENCE, SC_ATTR_PRKEY_SUBJECT, SC_ATTR_PRKEY_KEY_IDENTIFIERS,
    SC_ATTR_PRKEY_VALUE, SC_ATTR_PRKEY_EC_PARAMS, SC_ATTR_DSA_PRKEY_PRIME, SC_ATTR_DSA_PRKEY_SUBPRIME,
    SC_ATTR_DSA_PRKEY_BASE,
};
constexpr size_t kTypeCount = sizeof kTypes / sizeof kTypes[0];
const std::uint32_t kObjectTypes[] = {SC_OBJ_X509_CERTIFICATE, SC_OBJ_OPAQUE_DATA, 0x05030100, 0x01010100,
                                      0x01020100, 0x00010100, 0x04010100, 0x02010100};
constexpr size_t kObjectTypeCount = sizeof kObjectTypes / sizeof kObjectTypes[0];

// The attributes of the generation requests, split between the private
// list (even records) and the public list (odd records).
const SCPkcs15AttributeType kGenerationTypes[] = {
    SC_ATTR_OBJECT_TYPE, SC_ATTR_LABEL, SC_ATTR_OBJECT_FLAGS, SC_ATTR_AUTH_ID, SC_ATTR_USER_CONSENT, SC_ATTR_KEY_ID,
    SC_ATTR_KEY_USAGE, SC_ATTR_KEY_NATIVE, SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT,
    SC_ATTR_RSA_PUBKEY_MODULUS_LENGTH, SC_ATTR_RSA_PUBKEY_PUBLIC_EXPONENT, SC_ATTR_PRKEY_EC_PARAMS,
    SC_ATTR_PUBKEY_EC_PARAMS, SC_ATTR_PUBKEY_SUBJECT, SC_ATTR_PRKEY_SUBJECT,
};
constexpr size_t kGenerationTypeCount = sizeof kGenerationTypes / sizeof kGenerationTypes[0];

// A card that generates RSA and EC key pairs (never asked to: the
// generations run in memory) and keeps generated public keys in files.
class GeneratingCard : public p15test::ProfileCard {
public:
    long GetCardInfo(SCCardInfo_t* info) const override
    {
        ProfileCard::GetCardInfo(info);
        const std::pair<int, std::uint32_t> words[] = {{3, 0x5B}, {4, 512}, {5, 4096}, {11, 0x31}, {12, 160}, {13, 521}};
        for (const auto& w : words)
            for (int b = 0; b < 4; ++b)
                info->capabilities[4 * w.first + b] = static_cast<unsigned char>(w.second >> (8 * b));
        return 0;
    }
};

long count(SCPkcs15App& app)
{
    long n = 0;
    for (unsigned char kind = 0xA0; kind <= 0xA8; ++kind) {
        TypedPointerList<SCPkcs15PathObjectInfo>* l = app.GetDirectoryList(kind);
        for (__ListPosition* p = l->GetHeadPosition(); p != nullptr;)
            n += TypedPointerList<SCPkcs15PathObjectInfo>::GetNext(p)->GetObjectList()->GetCount();
    }
    return n;
}

}  // namespace

namespace {

// Both generations in memory: the private list is required, the public one
// comes unless bit 0x08 leaves it out; bit 0x04 asks for no token public key.
int generation(const uint8_t* data, size_t size)
{
    try {
        GeneratingCard card;
        card.cardType = (data[0] & 0x80) ? 7 : 4;
        card.freeId = [](unsigned short start) { return static_cast<long>(start); };
        SCPkcs15Card p15(&card);
        SCSecurityObjectInfo info;
        info.soPinRef = 0x02;
        info.userPinRef = 0x81;
        SCPkcs15App* app = nullptr;
        if (p15.CreateNewDefaultPkcs15Profile(&app, info, "fuzz") != 0)
            std::abort();
        SCPkcs15ObjectAttributeList lists[2];
        size_t at = 2;
        for (int n = 0; n < 16 && at + 2 <= size; ++n) {
            const SCPkcs15AttributeType type = kGenerationTypes[data[at] % kGenerationTypeCount];
            size_t length = data[at + 1];
            at += 2;
            if (length > size - at)
                length = size - at;
            SCPkcs15ObjectAttribute* a = lists[n & 1].AddNewTail(type);
            if (a == nullptr || !a->SetData(type, data + at, static_cast<unsigned int>(length)))
                return 0;
            at += length;
        }
        std::uint32_t flags = SCPkcs15App::SC_CREATE_IN_MEMORY;
        if (data[0] & 0x04)
            flags |= SCPkcs15App::SC_CREATE_NO_TOKEN_PUBLIC_KEY;
        SCPkcs15ObjectAttributeList* pub = (data[0] & 0x08) ? nullptr : &lists[1];
        const long before = count(*app);
        void* prv = nullptr;
        void* pubHandle = nullptr;
        const long r = (data[0] & 0x01) ? app->EcGeneratePublicKeyPair(&lists[0], pub, &prv, &pubHandle, flags)
                                        : app->RsaGeneratePublicKeyPair(&lists[0], pub, &prv, &pubHandle, flags);
        if (r < 0 && (prv != nullptr || pubHandle != nullptr || count(*app) != before))
            std::abort();  // a refused request must leave nothing behind
        if (r == 0 && (prv == nullptr || count(*app) != before + 1 + (pubHandle != nullptr ? 1 : 0)))
            std::abort();
        if (card.log().find("GENERATE") != std::string::npos)
            std::abort();  // in memory: the card is never asked
    } catch (const std::bad_alloc&) {
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    if (data[0] & 0x02)
        return generation(data, size);
    try {
        p15test::ProfileCard card;
        card.cardType = (data[0] & 0x80) ? 7 : 1;
        card.flagWord = (data[0] & 0x40) ? 0x10001 : 0x1;
        card.freeId = [](unsigned short start) { return static_cast<long>(start); };
        SCPkcs15Card p15(&card);
        SCSecurityObjectInfo info;
        info.soPinRef = 0x02;
        info.userPinRef = 0x81;
        SCPkcs15App* app = nullptr;
        if (p15.CreateNewDefaultPkcs15Profile(&app, info, "fuzz") != 0)
            std::abort();
        SCPkcs15ObjectAttributeList attrs;
        // The object type first (unless the input leaves it out), then
        // records of a type index, a length and that many bytes.
        if ((data[0] & 0x20) == 0)
            attrs.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, kObjectTypes[data[1] % kObjectTypeCount]);
        size_t at = 2;
        for (int n = 0; n < 16 && at + 2 <= size; ++n) {
            const SCPkcs15AttributeType type = kTypes[data[at] % kTypeCount];
            size_t length = data[at + 1];
            at += 2;
            if (length > size - at)
                length = size - at;
            SCPkcs15ObjectAttribute* a = attrs.AddNewTail(type);
            if (a == nullptr || !a->SetData(type, data + at, static_cast<unsigned int>(length)))
                return 0;
            at += length;
        }
        // Bit 0x10 in memory only; bits 0x08 and 0x04 the two ways of
        // keeping a private key in PKCS#15 form.
        std::uint32_t flags = 0;
        if (data[0] & 0x10)
            flags |= SCPkcs15App::SC_CREATE_IN_MEMORY;
        if (data[0] & 0x08)
            flags |= SCPkcs15App::SC_CREATE_SOFTWARE_KEY;
        if (data[0] & 0x04)
            flags |= SCPkcs15App::SC_CREATE_ALLOW_SOFTWARE_KEY;
        const long before = count(*app);
        void* handle = nullptr;
        const long r = app->CreateObject(&attrs, &handle, flags);
        if (r < 0 && (handle != nullptr || count(*app) != before))
            std::abort();  // a refused object must leave nothing behind
        if (r == 0 && handle == nullptr)
            std::abort();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
