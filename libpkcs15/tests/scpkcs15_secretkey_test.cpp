// Secret-key directory files: the sixteen kinds and their type codes, the
// attributes of an entry, values held in the entry and in key files (whose
// bytes never leave the list, and are wiped when cleared), new entries and
// their key files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "asnpkcs15dirrecord.h"
#include "pkcs15_dirfile_util.h"
#include "scpkcs15app.h"
#include "scpkcs15seckeylist.h"

namespace {

using namespace p15dir;

// The two optional members after the usage, native and keyReference, are absent here. A test that
// sets them expects them appended, as 01 01 00 and 02 01 11 in the write test below.
const Bytes kKeyAttrs = hex("04 01 01 03 02 07 80");  // iD 01, usage encrypt

// Builds the value element of an entry whose key lies in its own file: a SEQUENCE holding the full
// path as one OCTET STRING, high byte of each identifier first. For 0x7001 that is 30 08 04 06 3F
// 00 50 15 70 01.
Bytes pathTo(unsigned short fid)
{
    return tlv(0x30, tlv(0x04, Bytes{0x3F, 0x00, 0x50, 0x15, static_cast<unsigned char>(fid >> 8),
                                     static_cast<unsigned char>(fid)}));
}

// An entry: kind tag, label, common key attributes, key length in bits (0:
// none), and the value element.
Bytes secretKey(unsigned char tag, const std::string& label, const Bytes& keyAttrs, int keyLen, const Bytes& value)
{
    Bytes sub;
    // A DER INTEGER is signed, so a length whose top bit would be set needs a leading zero byte:
    // 64 becomes 02 01 40, but 128 becomes 02 02 00 80 and 192 becomes 02 02 00 C0. With 0 the
    // whole [0] element is left out rather than written empty.
    if (keyLen > 0)
        sub = tlv(0xA0, tlv(0x30, keyLen >= 0x80 ? tlv(0x02, Bytes{static_cast<unsigned char>(keyLen >> 8),
                                                                     static_cast<unsigned char>(keyLen)})
                                                  : tlv(0x02, Bytes{static_cast<unsigned char>(keyLen)})));
    // The order is fixed by the encoding: label, common key attributes, the optional [0] with the
    // key length, then [1] with the value. The tag replaces the outer SEQUENCE tag, so the same
    // content serves for different kinds.
    return tlv(tag, cat({tlv(0x30, tlv(0x0C, text(label))), tlv(0x30, keyAttrs), sub, tlv(0xA1, tlv(0x30, value))}));
}

// A key value held in the entry itself: [0] explicitly wrapped around an OCTET STRING. This is the
// alternative to the path SEQUENCE of pathTo, so no key file is involved.
Bytes direct(const Bytes& key) { return tlv(0xA0, tlv(0x04, key)); }

// Key-type identifiers: AES, and three-key triple DES in CBC mode.
const Bytes kAesOid = hex("06 07 28 81 8C 71 03 02 01");
const Bytes kDes3Oid = hex("06 08 2A 86 48 86 F7 0D 03 07");

// otherKey [14]: the key type, then the entry's secret-key object untagged.
Bytes otherKey(const Bytes& keyType, const Bytes& object) { return tlv(0xAE, cat({keyType, object})); }

// Clears the output first, so a failed read or an empty attribute leaves 0 there. The list's own
// result code is passed on; -1 means that the attribute was delivered with data that does not
// decode as flags.
long readFlags(SCPkcs15PathObjectInfo& list, void* h, SCPkcs15AttributeType t, std::uint32_t* out)
{
    SCPkcs15ObjectAttribute a(t);
    const long r = list.GetObjectAttribute(h, &a);
    *out = 0;
    std::uint32_t mask = 0;
    if (r == 0 && a.GetLength() != 0 && !a.GetFlags(out, &mask))
        return -1;
    return r;
}

// Same contract as readFlags, for integers. An attribute that is present but empty therefore gives
// result 0 and value 0, which the card-file table below relies on.
long readInt(SCPkcs15PathObjectInfo& list, void* h, SCPkcs15AttributeType t, std::uint32_t* out)
{
    SCPkcs15ObjectAttribute a(t);
    const long r = list.GetObjectAttribute(h, &a);
    *out = 0;
    if (r == 0 && a.GetLength() != 0 && !a.GetInteger(out))
        return -1;
    return r;
}

// A failed read gives "-", while a successful read of an empty value gives "", so the tables can
// tell the two apart.
std::string readHex(SCPkcs15PathObjectInfo& list, void* h, SCPkcs15AttributeType t, long* result)
{
    SCPkcs15ObjectAttribute a(t);
    *result = list.GetObjectAttribute(h, &a);
    return *result == 0 ? suitetest::hexOf(Bytes(a.GetData(), a.GetData() + a.GetLength())) : "-";
}

TEST(Pkcs15SecretKeys, KindsGiveTheirTypeCodes)
{
    // The top byte of the code is the kind: 0 for the untagged SEQUENCE, otherwise the context tag
    // number plus one. A2 is [2] and gives 03, AE is [14] and gives 0F. The lower three bytes,
    // 030100, are common to the secret keys.
    const struct {
        unsigned char tag;
        std::uint32_t code;
    } cases[] = {
        {0x30, 0x00030100}, {0xA0, 0x01030100}, {0xA2, 0x03030100},
        {0xA3, 0x04030100}, {0xA4, 0x05030100}, {0xAE, 0x0F030100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        // No card: nothing of this may need one.
        const Bytes file = c.tag == 0xAE ? otherKey(kAesOid, secretKey(0x30, "K", kKeyAttrs, 128, pathTo(0x7001)))
                                         : secretKey(c.tag, "K", kKeyAttrs, 128, pathTo(0x7001));
        SCPkcs15SecretKeyList list;
        ASSERT_EQ(readInto(list, file), static_cast<long>(file.size()));
        void* h = handles(list).at(0);
        // The list's own type is the class without the kind byte, also for entries whose type
        // attribute carries one, such as 0x0F030100.
        EXPECT_EQ(list.GetObjectType(h), 0x30100);
        std::uint32_t v = 0;
        EXPECT_EQ(readInt(list, h, SC_ATTR_OBJECT_TYPE, &v), 0);
        EXPECT_EQ(v, c.code);
        EXPECT_EQ(readInt(list, h, SC_ATTR_SECRET_VALUE_LENGTH, &v), 0);
        EXPECT_EQ(v, 128u);
        // The generic length attribute is answered like the secret-key one. Both come from the
        // bits stated in the entry, since the list is not attached to a card and the path cannot
        // be followed.
        EXPECT_EQ(readInt(list, h, SC_ATTR_ANY_VALUE_LENGTH, &v), 0);
        EXPECT_EQ(v, 128u);
        EXPECT_EQ(labelOf(list, h), "K");
        // An entry that was read but not changed has to encode to the very bytes it came from,
        // whatever its kind.
        EXPECT_EQ(suitetest::hexOf(writeOf(list)), suitetest::hexOf(file));
    }
}

TEST(Pkcs15SecretKeys, OtherKeyAndKeyTypeEntries)
{
    const Bytes key = hex("00112233445566778899AABBCCDDEEFF");
    // [1] of a [15] object: the key type, then the value.
    const Bytes typed = cat({kDes3Oid, tlv(0x80, key)});
    // The rows separate the outer tag from the structure inside it. AE with a key type and a
    // complete inner object is otherKey and has a kind; AE or AF around the plain entry members,
    // with the key type inside [1], is read as well but has no type code to give.
    const struct {
        const char* name;
        Bytes file;
        long typeResult;
        std::uint32_t typeCode;
    } cases[] = {
        {"otherKey", otherKey(kAesOid, secretKey(0x30, "K", kKeyAttrs, 128, tlv(0x80, key))), 0, 0x0F030100},
        // Not otherKey but the [15] object under [14]: no kind of its own.
        {"[14] holding a [15] object", secretKey(0xAE, "K", kKeyAttrs, 128, typed), SC_E_PKCS15_ATTR_NOT_FOUND, 0},
        {"[15]", secretKey(0xAF, "K", kKeyAttrs, 128, typed), SC_E_PKCS15_ATTR_NOT_FOUND, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15SecretKeyList list;
        ASSERT_EQ(readInto(list, c.file), static_cast<long>(c.file.size()));
        void* h = handles(list).at(0);
        std::uint32_t v = 0;
        // On the rows without a kind the read fails and readInt leaves 0, so the code column holds
        // 0 there. Length, value and label must still be found in the same way as for otherKey.
        EXPECT_EQ(readInt(list, h, SC_ATTR_OBJECT_TYPE, &v), c.typeResult);
        EXPECT_EQ(v, c.typeCode);
        EXPECT_EQ(readInt(list, h, SC_ATTR_SECRET_VALUE_LENGTH, &v), 0);
        EXPECT_EQ(v, 128u);
        long r = 0;
        EXPECT_EQ(readHex(list, h, SC_ATTR_SECRET_VALUE, &r), suitetest::hexOf(key));
        EXPECT_EQ(labelOf(list, h), "K");
        // A change goes into the object inside and is written under the entry's tag.
        SCPkcs15ObjectAttribute ref(SC_ATTR_KEY_REFERENCE);
        ref.SetData(hex("11").data(), 1);
        ASSERT_EQ(list.SetObjectAttribute(&ref, h), 0);
        EXPECT_EQ(readInt(list, h, SC_ATTR_KEY_REFERENCE, &v), 0);
        EXPECT_EQ(v, 0x11u);
        const Bytes written = writeOf(list);
        ASSERT_FALSE(written.empty());
        // The first byte is the entry's tag, so this shows that changing the inner object neither
        // drops the wrapper nor turns one form into the other.
        EXPECT_EQ(written[0], c.file[0]);
        expectOpensslWalksToTheEnd(written);
        SCPkcs15SecretKeyList reread;
        ASSERT_EQ(readInto(reread, written), static_cast<long>(written.size()));
        EXPECT_EQ(readInt(reread, handles(reread).at(0), SC_ATTR_KEY_REFERENCE, &v), 0);
        EXPECT_EQ(v, 0x11u);
    }
}

TEST(Pkcs15SecretKeys, AttributeIdsOfAnEntry)
{
    // The key attributes hold iD AB CD, usage encrypt and key reference 5, with native left out.
    // The table and the checks after it depend on which members are present and which are missing
    // here.
    const Bytes file =
        secretKey(0xA2, "D", hex("04 02 AB CD 03 02 07 80 02 01 05"), 64, direct(hex("0102030405060708")));
    SCPkcs15SecretKeyList list;
    ASSERT_EQ(readInto(list, file), static_cast<long>(file.size()));
    void* h = handles(list).at(0);
    // Refusals come in three sorts, and callers can tell them apart: an attribute that this entry
    // merely lacks, such as its authentication ID, is "not found"; one that does not belong to
    // secret keys, such as the certificate ID, is "unsupported"; and the generic ID is "invalid",
    // although the generic value is answered.
    const struct {
        SCPkcs15AttributeType id;
        long result;
        std::string hex;
    } cases[] = {
        {SC_ATTR_SECRET_VALUE, 0, "0102030405060708"},
        {SC_ATTR_ANY_VALUE, 0, "0102030405060708"},
        {SC_ATTR_KEY_ID, 0, "ABCD"},
        {SC_ATTR_ANY_ID, SC_E_PKCS15_INVALID_ATTR, "-"},
        {SC_ATTR_AUTH_ID, SC_E_PKCS15_ATTR_NOT_FOUND, "-"},
        {SC_ATTR_USER_CONSENT, SC_E_PKCS15_ATTR_NOT_FOUND, "-"},
        {0x6, SC_E_PKCS15_INVALID_ATTR, "-"},
        {0x108, SC_E_PKCS15_UNSUPPORTED_ATTR, "-"},
        {0x30100, SC_E_PKCS15_ATTR_NOT_FOUND, "-"},
        {0x30103, SC_E_PKCS15_ATTR_NOT_FOUND, "-"},
        {SC_ATTR_CERT_ID, SC_E_PKCS15_UNSUPPORTED_ATTR, "-"},
        // A direct value has no key file to derive access flags from.
        {SC_ATTR_KEY_ACCESS_FLAGS, SC_E_PKCS15_ATTR_NOT_FOUND, "-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        long r = 0;
        EXPECT_EQ(readHex(list, h, c.id, &r), c.hex);
        EXPECT_EQ(r, c.result);
    }
    std::uint32_t v = 0;
    EXPECT_EQ(readInt(list, h, SC_ATTR_KEY_REFERENCE, &v), 0);
    EXPECT_EQ(v, 5u);
    SCPkcs15ObjectAttribute native(SC_ATTR_KEY_NATIVE);
    ASSERT_EQ(list.GetObjectAttribute(h, &native), 0);
    // Starts as false so that the TRUE checked below must have come from the attribute and not
    // from the initial value.
    bool on = false;
    ASSERT_TRUE(native.GetBoolean(&on));
    EXPECT_TRUE(on);  // absent reads TRUE
    // Foreign handles.
    int other = 0;
    // The address of a local variable is no entry of this list. Both calls have to find that out
    // by looking the handle up, before anything behind the pointer is used as a record.
    EXPECT_EQ(list.GetObjectAttribute(&other, &native), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(list.SetObjectAttribute(&native, &other), SC_E_PKCS15_INVALID_HANDLE);
}

TEST(Pkcs15SecretKeys, WritesChangeTheEntryAndRefuseTheKeyValue)
{
    const Bytes file = secretKey(0x30, "G", kKeyAttrs, 0, direct(hex("AABBCCDD")));
    SCPkcs15SecretKeyList list;
    ASSERT_EQ(readInto(list, file), static_cast<long>(file.size()));
    void* h = handles(list).at(0);

    SCPkcs15ObjectAttribute value(SC_ATTR_SECRET_VALUE), anyValue(SC_ATTR_ANY_VALUE), type(SC_ATTR_OBJECT_TYPE);
    value.SetData(hex("00 11").data(), 2);
    anyValue.SetData(hex("00 11").data(), 2);
    // The kind is part of the entry's tag and is settled when the entry is read or created, so it
    // cannot be changed through the attribute.
    type.SetInteger(0x03030100);
    EXPECT_EQ(list.SetObjectAttribute(&value, h), SC_E_PKCS15_UNSUPPORTED_ATTR);
    EXPECT_EQ(list.SetObjectAttribute(&anyValue, h), SC_E_PKCS15_UNSUPPORTED_ATTR);
    EXPECT_EQ(list.SetObjectAttribute(&type, h), SC_E_PKCS15_INVALID_ATTR);
    // A refused write must leave no trace: the encoding is still the input, and the changed flag
    // stays clear, so the refusals alone do not mark the directory as altered.
    EXPECT_EQ(suitetest::hexOf(writeOf(list)), suitetest::hexOf(file));
    EXPECT_EQ(list.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED, 0u);

    SCPkcs15ObjectAttribute native(SC_ATTR_KEY_NATIVE), ref(SC_ATTR_KEY_REFERENCE), len(SC_ATTR_SECRET_VALUE_LENGTH),
        label(SC_ATTR_LABEL);
    native.SetBoolean(false);
    ref.SetData(hex("11").data(), 1);
    // The length is given as big-endian integer bytes, 0x00C0 = 192 bits. The leading zero keeps
    // the number positive, as in the encoded INTEGER.
    len.SetData(hex("00 C0").data(), 2);
    label.SetString("New", 3);
    ASSERT_EQ(list.SetObjectAttribute(&native, h), 0);
    ASSERT_EQ(list.SetObjectAttribute(&ref, h), 0);
    ASSERT_EQ(list.SetObjectAttribute(&len, h), 0);
    ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
    EXPECT_NE(list.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED, 0u);

    // Encoded, and read back by a fresh list.
    const Bytes written = writeOf(list);
    // The entry began without a key length, so the [0] element has to be created between the key
    // attributes and the value. Native FALSE (01 01 00) goes before the reference (02 01 11), and
    // the directly held key bytes come through unchanged.
    EXPECT_EQ(suitetest::hexOf(written),
              suitetest::hexOf(secretKey(0x30, "New", hex("04 01 01 03 02 07 80 01 01 00 02 01 11"), 192,
                                         direct(hex("AABBCCDD")))));
    expectOpensslWalksToTheEnd(written);
    SCPkcs15SecretKeyList reread;
    ASSERT_EQ(readInto(reread, written), static_cast<long>(written.size()));
    void* r = handles(reread).at(0);
    SCPkcs15ObjectAttribute nativeBack(SC_ATTR_KEY_NATIVE);
    ASSERT_EQ(reread.GetObjectAttribute(r, &nativeBack), 0);
    // Starts as true, the opposite of the stored value. A default of TRUE for a missing member
    // would show up here as well.
    bool on = true;
    ASSERT_TRUE(nativeBack.GetBoolean(&on));
    EXPECT_FALSE(on);
    std::uint32_t v = 0;
    EXPECT_EQ(readInt(reread, r, SC_ATTR_KEY_REFERENCE, &v), 0);
    EXPECT_EQ(v, 0x11u);
    EXPECT_EQ(readInt(reread, r, SC_ATTR_SECRET_VALUE_LENGTH, &v), 0);
    EXPECT_EQ(v, 192u);

    // An empty reference removes it.
    SCPkcs15ObjectAttribute noRef(SC_ATTR_KEY_REFERENCE);
    // The attribute object carries no data at all. The removal is then visible as "not found",
    // which differs from a reference whose value is 0.
    ASSERT_EQ(reread.SetObjectAttribute(&noRef, r), 0);
    EXPECT_EQ(readInt(reread, r, SC_ATTR_KEY_REFERENCE, &v), SC_E_PKCS15_ATTR_NOT_FOUND);
}

// An SKDF at 3F00 5015 4402 and key files beside it, with the application.
struct SecretOnCard : OnCard {
    // Must stay declared before the application, which is built with a pointer to it: members are
    // destroyed in reverse order, so the application goes first.
    ASNPkcs15DIRRecord record;
    std::unique_ptr<SCPkcs15App> app;

    SecretOnCard()
    {
        // Answers a search for a free file identifier with the very identifier the search starts
        // from, which makes the names of newly created key files predictable.
        card.freeId = [](unsigned short start) -> long { return start; };
        record.build(dir.data(), 2, "App");
        app.reset(new SCPkcs15App(&card, &record));
    }
    // Adds the application pointer to what the base fixture sets up. The fixture keeps ownership
    // of the application, so a list attached here must not outlive it; the tests declare the
    // fixture first.
    void attach(SCPkcs15SecretKeyList& list)
    {
        OnCard::attach(list);
        list.SetPkcs15AppPointer(app.get());
    }
    Ids at(unsigned short fid) const { return {0x3F00, 0x5015, fid}; }
};

TEST(Pkcs15SecretKeys, KeysInCardFilesAreNotHandedOut)
{
    // The file is 18 bytes long, a two-byte header and 16 bytes of key. The held lengths expected
    // below count the key bytes without the header.
    const Bytes keyFile = tlv(0x04, hex("00112233445566778899AABBCCDDEEFF"));
    // Two outcomes are told apart. If key bytes were read from the file, value and length are
    // refused as unextractable; if nothing was read, because the file is missing or of a card key
    // type, both succeed, with an empty value and the length stated in the entry. The type columns
    // are compared for the AF rows alone.
    const struct {
        const char* name;
        unsigned char tag;
        int keyLen;
        bool fileThere;
        int fileType;
        long valueResult, lengthResult, typeResult;
        std::uint32_t typeCode, access;
        long accessResult;
        long held;
    } cases[] = {
        {"key file read, no key length", 0x30, 0, true, 2, SC_E_PKCS15_ATTR_UNEXTRACTABLE,
         SC_E_PKCS15_ATTR_UNEXTRACTABLE, 0, 0x00030100, 0x2, 0, 16},
        {"key file missing: empty values", 0x30, 0, false, 0, 0, 0, 0, 0x00030100, 0, 0, 0},
        {"unnamed kind, plain file", 0xAF, 0, true, 2, SC_E_PKCS15_ATTR_UNEXTRACTABLE,
         SC_E_PKCS15_ATTR_UNEXTRACTABLE, 0, 0x00030100, 0x2, 0, 16},
        // A card key file cannot be read as a binary file: it reads empty.
        {"unnamed kind, card key file 202", 0xAF, 0, true, 202, 0, 0, 0, 0, 0, 0, 0},
        {"unnamed kind, 201, key length in the entry", 0xAF, 192, true, 201, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretOnCard s;
        // A [15] entry names its key type before the value.
        s.card.addFile(s.path, secretKey(c.tag, "K", kKeyAttrs, c.keyLen,
                                         c.tag == 0xAF ? cat({kDes3Oid, pathTo(0x7001)}) : pathTo(0x7001)));
        if (c.fileThere) {
            s.card.addFile(s.at(0x7001), keyFile);
            s.card.setType(s.at(0x7001), c.fileType);
        }
        SCPkcs15SecretKeyList list;
        s.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        void* h = handles(list).at(0);
        long r = 0;
        const std::string value = readHex(list, h, SC_ATTR_SECRET_VALUE, &r);
        EXPECT_EQ(r, c.valueResult);
        if (r == 0) {
            EXPECT_EQ(value, "");
        }
        std::uint32_t v = 0;
        EXPECT_EQ(readInt(list, h, SC_ATTR_SECRET_VALUE_LENGTH, &v), c.lengthResult);
        if (c.lengthResult == 0) {
            // The length comes from the entry and not from the file: 192 in the last row, and 0
            // where the entry states none.
            EXPECT_EQ(v, static_cast<std::uint32_t>(c.keyLen));
        }
        // An AF entry has no kind in its tag. Its code follows from the key file instead:
        // 0x00030100 once key bytes were read, and an empty answer, seen as 0, when the file gave
        // nothing.
        if (c.tag == 0xAF) {
            EXPECT_EQ(readInt(list, h, SC_ATTR_OBJECT_TYPE, &v), c.typeResult);
            EXPECT_EQ(v, c.typeCode);
        }
        EXPECT_EQ(readFlags(list, h, SC_ATTR_KEY_ACCESS_FLAGS, &v), c.accessResult);
        EXPECT_EQ(v, c.access);
        // The file's bytes were read, and are held nowhere a caller reaches.
        SCPkcs15PathObjectInfo* object = nullptr;
        ASSERT_EQ(list.GetObjectValue(h, &object, false), 0);
        ASSERT_NE(object, nullptr);
        auto* key = static_cast<SCPkcs15SecretKeyObject*>(object);
        // The object reports no value even in the rows where it holds 16 bytes. Code that needs to
        // know whether key material was loaded has to ask for the held length.
        EXPECT_FALSE(key->IsValuePresent());
        EXPECT_EQ(key->GetEntry(), h);
        EXPECT_EQ(key->HeldValueLength(), c.held);
    }
}

TEST(Pkcs15SecretKeys, KeyBytesAreWipedWhenClearedOrCleaned)
{
    const Bytes keyFile = tlv(0x04, hex("00112233445566778899AABBCCDDEEFF"));
    for (int how = 0; how < 2; ++how) {
        SCOPED_TRACE(how == 0 ? "ClearObjects" : "Clean");
        SCPkcs15SecretKeyObject key;
        MemFile in;
        in.write(keyFile.size(), keyFile.data());
        // Writing leaves the position at the end of the data, and reading starts at the current
        // position, so it has to go back to 0 first.
        in.set_pos(0);
        ASSERT_EQ(key.ReadObjects(&in, static_cast<unsigned int>(keyFile.size())),
                  static_cast<long>(keyFile.size()));
        // Confirms that there is something to clear; without this the zero checks below would also
        // pass for a key that was never loaded.
        ASSERT_EQ(key.HeldValueLength(), 16);
        if (how == 0)
            key.ClearObjects();
        else
            key.Clean(true);
        EXPECT_EQ(key.HeldValueLength(), 0);
        EXPECT_FALSE(key.IsValuePresent());
        EXPECT_EQ(key.GetKeyLength(), 0u);
    }
    // A malformed key file is refused and nothing is kept.
    SCPkcs15SecretKeyObject key;
    // The header announces 16 bytes (10 hex) but two follow, so the read has to fail on the length
    // instead of keeping the two bytes.
    const Bytes bad = hex("04 10 00 11");
    MemFile in;
    in.write(bad.size(), bad.data());
    in.set_pos(0);
    EXPECT_LT(key.ReadObjects(&in, static_cast<unsigned int>(bad.size())), 0);
    EXPECT_EQ(key.HeldValueLength(), 0);
}

TEST(Pkcs15SecretKeys, WritingTheValueOfAKeyFileWritesNoFile)
{
    SecretOnCard s;
    const Bytes entry = secretKey(0xA4, "T", kKeyAttrs, 0, pathTo(0x7001));
    s.card.addFile(s.path, entry);
    SCPkcs15SecretKeyList list;
    s.attach(list);
    ASSERT_EQ(list.ReadFromFile(false), 0);
    void* h = handles(list).at(0);
    SCPkcs15ObjectAttribute value(SC_ATTR_SECRET_VALUE);
    value.SetData(hex("01 02 03").data(), 3);
    EXPECT_EQ(list.SetObjectAttribute(&value, h), SC_E_PKCS15_UNSUPPORTED_ATTR);
    s.card.clearLog();
    // The update succeeds although the entry points to a file that does not exist. The refused
    // value left nothing to write, so no key file appears at 7001 and the directory file keeps its
    // bytes.
    EXPECT_EQ(list.UpdateObject(h), 0);
    EXPECT_EQ(s.card.file(s.at(0x7001)), nullptr);
    EXPECT_EQ(suitetest::hexOf(s.onCard()), suitetest::hexOf(entry));
}

TEST(Pkcs15SecretKeys, NewEntriesAndTheirKeyFiles)
{
    {
        SCOPED_TRACE("type codes");
        SecretOnCard s;
        SCPkcs15SecretKeyList list;
        s.attach(list);
        // Starts as a non-null pointer so that the check after the first refusal proves that a
        // failed creation resets the handle.
        void* h = &list;
        // The three refused codes differ in what is wrong: 0x05030101 has a valid kind but other
        // low bytes, 0x10030100 has a kind beyond the last one, 0F, and 0x01010100 belongs to
        // another object class.
        EXPECT_EQ(list.CreateNewObject(&h, 0x05030100 + 1), SC_E_PKCS15_UNSUPPORTED_TYPE);
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(list.CreateNewObject(&h, 0x10030100), SC_E_PKCS15_UNSUPPORTED_TYPE);
        EXPECT_EQ(list.CreateNewObject(&h, 0x01010100), SC_E_PKCS15_UNSUPPORTED_TYPE);
        ASSERT_EQ(list.CreateNewObject(&h, 0x05030100), 0);
        const Bytes written = writeOf(list);
        ASSERT_FALSE(written.empty());
        // The kind-to-tag rule in the other direction: kind 5 becomes context tag 4, encoded as
        // A4.
        EXPECT_EQ(written[0], 0xA4);
        std::uint32_t v = 0;
        EXPECT_EQ(readInt(list, h, SC_ATTR_OBJECT_TYPE, &v), 0);
        EXPECT_EQ(v, 0x05030100u);
        void* g = nullptr;
        // Type 0 names no class or kind and is accepted as the plain, untagged kind 0.
        ASSERT_EQ(list.CreateNewObject(&g, 0), 0);
        EXPECT_EQ(readInt(list, g, SC_ATTR_OBJECT_TYPE, &v), 0);
        EXPECT_EQ(v, 0x00030100u);
    }
    {
        SCOPED_TRACE("a key file at the first free identifier from 7000 in 3F00 5015");
        SecretOnCard s;
        SCPkcs15SecretKeyList list;
        s.attach(list);
        void* h = nullptr;
        ASSERT_EQ(list.CreateNewObject(&h, 0x03030100), 0);
        EXPECT_EQ(list.ChangeObjectValuePath(h, nullptr), SC_E_BAD_USAGE);  // no value object yet
        // Gives the entry its value object, together with the access settings for the file to
        // come. It has to happen before UpdateObject, which then creates the key file as well as
        // writing the entry.
        ASSERT_EQ(list.CreateNewIndirectSecretKeyObject(h, SC_FLS_ACTIVATED, 0x80F1, s.security), 0);
        SCPkcs15ObjectAttribute label(SC_ATTR_LABEL), len(SC_ATTR_SECRET_VALUE_LENGTH);
        label.SetString("DES", 3);
        len.SetData(hex("40").data(), 1);
        ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
        ASSERT_EQ(list.SetObjectAttribute(&len, h), 0);
        ASSERT_EQ(list.UpdateObject(h), 0);
        // The search starts at 7000 and the fixture's hook returns its starting point, hence this
        // exact identifier.
        EXPECT_NE(s.card.file(s.at(0x7000)), nullptr);
        const Bytes skdf = s.onCard();
        expectOpensslWalksToTheEnd(skdf);
        SCPkcs15SecretKeyList reread;
        s.attach(reread);
        ASSERT_EQ(reread.ReadFromFile(false), 0);
        void* r = handles(reread).at(0);
        EXPECT_EQ(labelOf(reread, r), "DES");
        // The handles this list gives out are its record pointers, which is why the cast is valid.
        // The stored path is the full one from the master file, not relative to the application's
        // directory.
        const ASNPkcs15Path* p = reread.GetObjectValuePath(static_cast<SCPkcs15SecretKeyRecord*>(r));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(suitetest::hexOf(Bytes(p->path.getMemory(), p->path.getMemory() + p->path.getContentsLength())),
                  "3F0050157000");
        std::uint32_t v = 0;
        EXPECT_EQ(readInt(reread, r, SC_ATTR_OBJECT_TYPE, &v), 0);
        EXPECT_EQ(v, 0x03030100u);
    }
}

TEST(Pkcs15SecretKeys, PrivateAndReadOnlyTests)
{
    SecretOnCard s;
    // The second entry is put together by hand because secretKey has no parameter for object
    // flags. Its BIT STRING 03 02 06 40 has six unused bits and 0100 0000 as content, so bit 1 is
    // set, which reads back as the value 0x2.
    s.card.addFile(s.path, cat({secretKey(0x30, "A", kKeyAttrs, 0, direct(hex("01"))),
                                tlv(0x30, cat({tlv(0x30, cat({tlv(0x0C, text("F")), hex("03 02 06 40")})),
                                               tlv(0x30, kKeyAttrs), tlv(0xA1, tlv(0x30, direct(hex("02")))) }))}));
    SCPkcs15SecretKeyList list;
    s.attach(list);
    ASSERT_EQ(list.ReadFromFile(false), 0);
    const std::vector<void*> h = handles(list);
    ASSERT_EQ(h.size(), 2u);
    // Without flags the card's access conditions answer; the fake card
    // reports none, which counts as needing a PIN for both.
    EXPECT_EQ(list.IsPrivateObject(h[0]), 1);
    EXPECT_EQ(list.IsReadOnlyObject(h[0]), 1);
    std::uint32_t value = 0;
    ASSERT_EQ(readFlags(list, h[0], SC_ATTR_OBJECT_FLAGS, &value), 0);
    // With no flags stored, the attribute is composed from the same two answers: private gives
    // 0x1, and read-only means that the modifiable bit 0x2 stays clear.
    EXPECT_EQ(value, 0x1u);
    // Flags "modifiable" only (bit 1, as a BIT STRING 06 40) win over the card.
    EXPECT_EQ(list.IsPrivateObject(h[1]), 0);
    EXPECT_EQ(list.IsReadOnlyObject(h[1]), 0);
    ASSERT_EQ(readFlags(list, h[1], SC_ATTR_OBJECT_FLAGS, &value), 0);
    EXPECT_EQ(value, 0x2u);
    // Merged under a mask: private set, modifiable kept.
    SCPkcs15ObjectAttribute set(SC_ATTR_OBJECT_FLAGS);
    // Flags and mask are both 0x1, so the private bit alone is touched and 0x2 becomes 0x3. A
    // plain overwrite would clear modifiable and make the entry read-only.
    ASSERT_TRUE(set.SetFlags(SC_ATTR_OBJECT_FLAGS, 0x1, 0x1));
    ASSERT_EQ(list.SetObjectAttribute(&set, h[1]), 0);
    EXPECT_EQ(list.IsPrivateObject(h[1]), 1);
    EXPECT_EQ(list.IsReadOnlyObject(h[1]), 0);
    SCPkcs15SecretKeyList detached;
    ASSERT_EQ(readInto(detached, s.onCard()), static_cast<long>(s.onCard().size()));
    // The first entry has no flags, and this list has no card whose conditions could stand in for
    // them, so the question ends in an error code instead of a yes or no. Callers must not take
    // any non-zero result as "read-only".
    EXPECT_EQ(detached.IsReadOnlyObject(handles(detached).at(0)), SC_E_BAD_USAGE);
}

}  // namespace
