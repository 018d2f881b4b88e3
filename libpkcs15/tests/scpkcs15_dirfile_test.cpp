// Directory files as record lists: reading with padding, overruns and raw
// records, the refresh that merges the card's file into memory, the common
// attributes, and creating, writing back and removing records on a card.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "MemFile.h"
#include "pkcs15_dirfile_util.h"
#include "scpkcs15certificatelist.h"
#include "scpkcs15objectlist.h"

namespace {

using namespace p15dir;

// A PIN object: label, own authId, pinFlags local|initialized, reference.
Bytes pinRecord(const std::string& label, const std::string& idHex, int ref)
{
    // The PIN record nests three parts in an outer SEQUENCE: common attributes with the label, the
    // object's own identifier, and type attributes under tag A1. The integers 4 and 8 are the
    // minimum and stored lengths. The reference goes into a single content byte, so a value above
    // 7F would need a leading 00 to stay a positive DER INTEGER; the callers here pass 1, 3 and 5.
    return tlv(0x30, cat({tlv(0x30, tlv(0x0C, text(label))), tlv(0x30, tlv(0x04, hex(idHex))),
                          tlv(0xA1, tlv(0x30, cat({hex("03 02 03 88"), hex("0A 01 01"), hex("02 01 04"),
                                                   hex("02 01 08"), tlv(0x80, Bytes{static_cast<unsigned char>(ref)})})))}));
}

// An RSA private key whose value lies at 3F00 5015 <fid>; key reference `ref`.
Bytes keyRecord(const std::string& label, unsigned short fid, int ref, const std::string& extraCommon = "")
{
    // The file identifier is split high byte first: 4B01 becomes 4B 01, and the path holds the six
    // bytes 3F 00 50 15 4B 01.
    const Bytes path = tlv(0x30, tlv(0x04, Bytes{0x3F, 0x00, 0x50, 0x15, static_cast<unsigned char>(fid >> 8),
                                                 static_cast<unsigned char>(fid)}));
    // Every key built here carries the same key identifier 45, so records in these tests differ by
    // label, path and reference but never by identifier. The usage BIT STRING 20 sets bit 2, which
    // reads as flag value 4, and 08 00 is a length of 2048 bits. The extra common bytes go
    // straight after the label, where the object flags belong.
    return tlv(0x30, cat({tlv(0x30, cat({tlv(0x0C, text(label)), hex(extraCommon)})),
                          tlv(0x30, cat({hex("04 01 45"), hex("03 02 05 20"), tlv(0x02, Bytes{static_cast<unsigned char>(ref)})})),
                          tlv(0xA1, tlv(0x30, cat({path, hex("02 02 08 00")})))}));
}

// Two well-formed PIN records with different identifiers and references. The tests join them into
// files and also use them as the exact bytes a correct write must give.
const Bytes kPinA = pinRecord("User PIN", "01", 1);
const Bytes kPinB = pinRecord("SO PIN", "02", 3);
// An authentication object of a kind the PIN list does not read.
const Bytes kOddAuth = hex("A5 05 0C 03 62 69 6F");

// Each row feeds a byte string to an empty PIN list, then checks the read's return value, how many
// records were typed, how many were kept raw, and what a write gives afterwards. Padding
// disappears on the write, and raw records move behind the typed ones.
TEST(Pkcs15DirectoryFiles, ReadingTable)
{
    // A result of -1 stands for the length of the row's own file, because a full read returns all
    // bytes including padding. In the overrun row the header 30 10 promises 16 content bytes where
    // 3 follow, so the read fails with a format error, yet the PIN read before it stays in the
    // list.
    const struct Case {
        const char* name;
        Bytes file;
        long result;  // -1: the file's size
        int records;
        int raw;
        Bytes written;
    } cases[] = {
        {"empty file", {}, 0, 0, 0, {}},
        {"first byte 00: nothing after it is looked at", cat({hex("00"), kPinA}), 0, 0, 0, {}},
        {"first byte FF", cat({hex("FF"), kPinA, kPinB}), 0, 0, 0, {}},
        {"padding after the last record", cat({kPinA, kPinB, hex("00 00 FF FF")}), -1, 2, 0, cat({kPinA, kPinB})},
        {"padding between records", cat({kPinA, hex("00 FF 00"), kPinB}), -1, 2, 0, cat({kPinA, kPinB})},
        {"unknown kind between records goes after the typed ones", cat({kPinA, kOddAuth, kPinB}), -1, 2, 1,
         cat({kPinA, kPinB, kOddAuth})},
        {"record running past the end keeps the ones before", cat({kPinA, hex("30 10 0C 01 41")}),
         SC_E_INVALID_DATA_FORMAT, 1, 0, kPinA},
        {"header cut short", cat({kPinA, hex("30")}), SC_E_INVALID_DATA_FORMAT, 1, 0, kPinA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15AuthObjectList list;
        // The -1 marker is resolved here. For the row with trailing padding this expects both
        // records plus the four padding bytes, although the padding yields no record.
        EXPECT_EQ(readInto(list, c.file), c.result == -1 ? static_cast<long>(c.file.size()) : c.result);
        EXPECT_EQ(list.GetObjectList()->GetCount(), c.records);
        // Records of an unknown kind are counted apart from the object list, so a caller walking
        // the objects does not meet them, while a write still has to carry them.
        EXPECT_EQ(list.Records().Unrecognised().GetCount(), c.raw);
        const Bytes out = writeOf(list);
        EXPECT_EQ(suitetest::hexOf(out), suitetest::hexOf(c.written));
        expectOpensslWalksToTheEnd(out);
    }
}

TEST(Pkcs15DirectoryFiles, UnknownAlternativesStayRawAndComeBackByteForByte)
{
    // A key kind no alternative names ([7]), read between two RSA keys; and
    // a key with a non-minimal length, which is read and written in its DER
    // form (kept raw, it would read typed once written).
    const Bytes odd = hex("A7 07 30 05 0C 03 6F 64 64");
    // The file puts the unknown record between these two keys, so the expected output shows both
    // effects at once: the keys keep their order and the raw record moves to the end.
    const Bytes k1 = keyRecord("Sign", 0x4B01, 1);
    const Bytes k2 = keyRecord("Auth", 0x4B02, 2);
    Bytes longForm = k2;
    // Inserting 81 after the tag turns the short length into the long form: k2 starts 30 26 (38
    // content bytes) and becomes 30 81 26. This works only while the content is shorter than 128
    // bytes, because the old length byte then serves unchanged as the one length byte that 81
    // announces.
    longForm.insert(longForm.begin() + 1, 0x81);
    const struct {
        const char* name;
        Bytes file;
        int records;
        Bytes written;
    } cases[] = {
        {"unknown key kind", cat({k1, odd, k2}), 2, cat({k1, k2, odd})},
        {"non-minimal length", cat({longForm, k1}), 2, cat({k2, k1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15PrivateKeyList list;
        // The return value counts the bytes consumed from the input, so the non-minimal row
        // returns one byte more than the list later writes for the same two keys.
        EXPECT_EQ(readInto(list, c.file), static_cast<long>(c.file.size()));
        EXPECT_EQ(list.GetObjectList()->GetCount(), c.records);
        const Bytes out = writeOf(list);
        EXPECT_EQ(suitetest::hexOf(out), suitetest::hexOf(c.written));
        expectOpensslWalksToTheEnd(out);
    }
}

// Each block loads a list from the card double, replaces or removes the file behind the list's
// back, and refreshes. Handles are compared by address, since callers that hold one must find the
// same object after the refresh if its record is still on the card.
TEST(Pkcs15DirectoryFiles, RefreshMergesTheCardsFile)
{
    const Bytes k1 = keyRecord("One", 0x4B01, 1);
    const Bytes k2 = keyRecord("Two", 0x4B02, 2);
    // Same path and reference as k2 with another label. RefreshObjects has to match it to the old
    // record by those values, as the label differs and the key identifier is shared by all the
    // keys.
    const Bytes k2Renamed = keyRecord("Two renamed", 0x4B02, 2);
    const Bytes k3 = keyRecord("Three", 0x4B03, 3);

    {
        SCOPED_TRACE("records still on the card keep their objects, new ones are appended, `keep` stays");
        // The card double is declared before the list, so it is destroyed after it and outlives
        // the list attached to it. The other blocks keep the same order.
        OnCard c;
        c.card.addFile(c.path, cat({k1, k2}));
        SCPkcs15PrivateKeyList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        std::vector<void*> before = handles(list);
        ASSERT_EQ(before.size(), 2u);
        void* mine = nullptr;
        // This record exists in memory alone. Without being passed to the refresh as the one to
        // keep, it would look like a record that had vanished from the card.
        ASSERT_EQ(list.CreateNewObject(&mine, 0), 0);
        SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
        label.SetString("Mine", 4);
        ASSERT_EQ(list.SetObjectAttribute(&label, mine), 0);
        // Another process: the first key gone, the second renamed, a third added.
        c.card.addFile(c.path, cat({k3, k2Renamed}));
        // Memory held One, Two, Mine and the card now holds Three, Two renamed. One is dropped,
        // Two takes the new label in place, Mine stays, and Three is appended. The result follows
        // the order in memory, not the order on the card.
        EXPECT_EQ(list.RefreshObjects(mine), 0);
        const std::vector<void*> after = handles(list);
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after[0], before[1]) << "the same object for the key still on the card";
        EXPECT_EQ(labelOf(list, after[0]), "Two renamed");
        EXPECT_EQ(after[1], mine);
        EXPECT_EQ(labelOf(list, after[2]), "Three");
        // The list must still count as changed after the merge, because the kept record has not
        // been written to the card yet.
        EXPECT_NE(list.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED, 0u);
    }
    {
        SCOPED_TRACE("two fresh records the same as one old one: the first updates it, the second is new");
        OnCard c;
        c.card.addFile(c.path, k2);
        SCPkcs15PrivateKeyList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        void* old = handles(list).at(0);
        // Both records match the single old one by path and reference. An old object can be
        // claimed once, so the second match has to become an object of its own instead of
        // overwriting the first.
        c.card.addFile(c.path, cat({k2Renamed, k2}));
        EXPECT_EQ(list.RefreshObjects(nullptr), 0);
        const std::vector<void*> after = handles(list);
        ASSERT_EQ(after.size(), 2u);
        EXPECT_EQ(after[0], old);
        EXPECT_EQ(labelOf(list, after[0]), "Two renamed");
        EXPECT_EQ(labelOf(list, after[1]), "Two");
    }
    {
        SCOPED_TRACE("the file deleted: every record but `keep` goes, file not found");
        OnCard c;
        c.card.addFile(c.path, cat({k1, k2}));
        SCPkcs15PrivateKeyList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        void* keep = handles(list).at(1);
        c.card.fs.erase(c.path);
        // The error code does not mean the list was left alone: the refresh reports the missing
        // file and has also emptied the list down to the kept record.
        EXPECT_EQ(list.RefreshObjects(keep), SC_E_FILE_NOT_FOUND);
        EXPECT_EQ(handles(list), std::vector<void*>{keep});
    }
    {
        SCOPED_TRACE("raw records are replaced by the card's");
        OnCard c;
        c.card.addFile(c.path, cat({k1, hex("A7 03 0C 01 41")}));
        SCPkcs15PrivateKeyList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        // A raw record has no handle and nothing to match it by, so the raw set is exchanged as a
        // whole. Had it been merged, the write below would give both the A7 and the A8 record.
        c.card.addFile(c.path, cat({k1, hex("A8 03 0C 01 42")}));
        EXPECT_EQ(list.RefreshObjects(nullptr), 0);
        EXPECT_EQ(suitetest::hexOf(writeOf(list)), suitetest::hexOf(cat({k1, hex("A8 03 0C 01 42")})));
    }
}

// What another program wrote, as the refresh before a search takes it:
// only a record that is the very same entry keeps its object; a new entry
// under the reference and value path another key had is another object,
// and the old one is named as removed.
TEST(Pkcs15DirectoryFiles, RefreshFromCardKeepsOnlyTheSameEntries)
{
    const Bytes k1 = keyRecord("One", 0x4B01, 1);
    const Bytes k2 = keyRecord("Two", 0x4B02, 2);
    // The path and reference equal those of k2 while the label differs. RefreshObjects would treat
    // this as the same key renamed; RefreshFromCard must treat it as another one.
    const Bytes k2New = keyRecord("Two, a new key", 0x4B02, 2);
    OnCard c;
    c.card.addFile(c.path, cat({k1, k2}));
    SCPkcs15PrivateKeyList list;
    c.attach(list);
    ASSERT_EQ(list.ReadFromFile(false), 0);
    const std::vector<void*> before = handles(list);
    ASSERT_EQ(before.size(), 2u);
    c.card.addFile(c.path, cat({k1, k2New}));
    std::vector<const void*> removed;
    // The list of removed objects is filled with the old handles. They serve as identities for the
    // caller to forget, and the test compares the addresses without looking at what they point to.
    EXPECT_EQ(list.RefreshFromCard(&removed), 0);
    const std::vector<void*> after = handles(list);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]) << "the same entry, the same object";
    EXPECT_EQ(removed, std::vector<const void*>{before[1]});
    EXPECT_EQ(labelOf(list, after[1]), "Two, a new key");
}

// A PIN object can be referenced by pointer from other lists, so a refresh of the PIN list must
// update the object in place. Replacing it with an equal new one would leave those pointers
// dangling.
TEST(Pkcs15DirectoryFiles, RefreshOfThePinsKeepsThePinObjectsOthersPointAt)
{
    OnCard c;
    c.card.addFile(c.path, cat({kPinA, kPinB}));
    SCPkcs15AuthObjectList pins;
    c.attach(pins);
    ASSERT_EQ(pins.ReadFromFile(false), 0);
    const std::vector<void*> before = handles(pins);
    // Another list protected by the user PIN holds its record.
    SCPkcs15PrivateKeyList keys;
    // The handle of a PIN list is the address of the authentication object itself, which is why
    // the cast is valid. The key list is declared after the PIN list and is therefore destroyed
    // before the objects it points at.
    keys.SetProtectingAuthObjectPointer(static_cast<SCPkcs15AuthObject*>(before[0]));
    // The user PIN keeps identifier 01 and reference 1 under a new label, the SO PIN is gone, and
    // a PIN with identifier 07 is new. One refresh thus covers an update, a removal and an
    // addition.
    c.card.addFile(c.path, cat({pinRecord("User PIN (new label)", "01", 1), pinRecord("Other", "07", 5)}));
    EXPECT_EQ(pins.RefreshObjects(nullptr), 0);
    const std::vector<void*> after = handles(pins);
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(static_cast<void*>(keys.GetProtectingAuthObject()), after[0]);
    EXPECT_EQ(labelOf(pins, after[0]), "User PIN (new label)");
    EXPECT_EQ(labelOf(pins, after[1]), "Other");
}

// Covers how the object flags decide the private and read-only answers, what is answered when the
// record has no flags, how flag writes merge, how optional fields are removed, and which requests
// are refused.
TEST(Pkcs15DirectoryFiles, CommonAttributes)
{
    // No flags; flags private only (modifiable clear); flags modifiable.
    const Bytes noFlags = keyRecord("K", 0x4B01, 1);
    // In these BIT STRINGs the first content byte counts unused bits. 07 80 is one bit with bit 0
    // set, read as value 1 (private); 06 40 is two bits with bit 1 set, read as value 2
    // (modifiable).
    const Bytes privateOnly = keyRecord("K", 0x4B01, 1, "03 02 07 80");
    const Bytes modifiable = keyRecord("K", 0x4B01, 1, "03 02 06 40");
    // A certificate held by path, without flags: the lists' common answers.
    const Bytes certNoFlags =
        tlv(0x30, cat({tlv(0x30, tlv(0x0C, text("C"))), tlv(0x30, hex("04 01 45")),
                       tlv(0xA1, tlv(0x30, tlv(0x30, tlv(0x04, hex("3F00 5015 4C01")))))}));
    // The two questions and the flags attribute are checked side by side because they can differ:
    // for the certificate both questions fail with a usage error, while reading the flags succeeds
    // and gives 2.
    const struct {
        const char* name;
        unsigned char kind;
        Bytes record;
        long isPrivate, isReadOnly;
        std::uint32_t flagsRead;
    } reads[] = {
        // Without flags the card's access conditions answer: a list outside
        // any application cannot ask, and reads as not private and modifiable.
        {"no flags and no application", 0xA4, certNoFlags, SC_E_BAD_USAGE, SC_E_BAD_USAGE, 2},
        // A private key without flags is private, and read-only when its
        // directory file cannot be written (here: no card at all).
        {"private key without flags", 0xA0, noFlags, 1, 1, 1},
        {"private, not modifiable", 0xA0, privateOnly, 1, 1, 1},
        {"modifiable", 0xA0, modifiable, 0, 0, 2},
    };
    for (const auto& c : reads) {
        SCOPED_TRACE(c.name);
        // The factory picks the list class from the directory tag, A4 for the certificate record
        // and A0 for the private keys. The caller owns the returned list, hence the unique_ptr.
        std::unique_ptr<SCPkcs15PathObjectInfo> owned(NewDirectoryFileOfKind(c.kind, nullptr));
        SCPkcs15PathObjectInfo& list = *owned;
        ASSERT_GT(readInto(list, c.record), 0);
        ASSERT_EQ(list.GetObjectList()->GetCount(), 1);
        void* h = handles(list).at(0);
        EXPECT_EQ(list.IsPrivateObject(h), c.isPrivate);
        EXPECT_EQ(list.IsReadOnlyObject(h), c.isReadOnly);
        SCPkcs15ObjectAttribute flags(SC_ATTR_OBJECT_FLAGS);
        ASSERT_EQ(list.GetObjectAttribute(h, &flags), 0);
        std::uint32_t v = 0, m = 0;
        ASSERT_TRUE(flags.GetFlags(&v, &m));
        EXPECT_EQ(v, c.flagsRead);
        // A full mask tells the caller that every bit of the value is an answer, including those
        // that are 0.
        EXPECT_EQ(m, 0xFFFFFFFFu);
    }

    // Flag merges under a mask.
    const struct {
        // The expected result is the old value outside the mask plus the new value inside it.
        // Start 3, value 0, mask 2 clears bit 1 and leaves 1; a mask of 0 leaves the start value
        // whatever the new value is.
        std::uint32_t start, value, mask, result;
    } merges[] = {{2, 1, 1, 3}, {3, 0, 2, 1}, {0, 0xFFFFFFFF, 0, 0}, {1, 2, 0xFFFFFFFF, 2}};
    for (const auto& m : merges) {
        // This number is just a label for failure output. With the value 0xFFFFFFFF the product
        // wraps, which is well defined for unsigned arithmetic.
        SCOPED_TRACE(m.start * 100 + m.value * 10 + m.mask);
        SCPkcs15PrivateKeyList list;
        ASSERT_GT(readInto(list, noFlags), 0);
        void* h = handles(list).at(0);
        SCPkcs15ObjectAttribute set(SC_ATTR_OBJECT_FLAGS);
        // The record starts without flags, so the first write uses a full mask to set a known
        // start value for the merge under test.
        set.SetFlags(m.start, 0xFFFFFFFF);
        ASSERT_EQ(list.SetObjectAttribute(&set, h), 0);
        set.SetFlags(m.value, m.mask);
        ASSERT_EQ(list.SetObjectAttribute(&set, h), 0);
        // Bit 1 means modifiable, so read-only is its inverse. Result 3 gives private and
        // writable; result 0 gives not private and read-only.
        const std::uint32_t expectPrivate = m.result & 1, expectReadOnly = (m.result & 2) == 0 ? 1 : 0;
        EXPECT_EQ(list.IsPrivateObject(h), static_cast<long>(expectPrivate));
        EXPECT_EQ(list.IsReadOnlyObject(h), static_cast<long>(expectReadOnly));
    }

    SCPkcs15PrivateKeyList list;
    ASSERT_GT(readInto(list, noFlags), 0);
    void* h = handles(list).at(0);
    // Clearing the state first makes sure that the changed flag checked below comes from the
    // attribute write and not from the read.
    list.SetStateFlags(0);
    {
        SCOPED_TRACE("user consent 0 removes the field");
        SCPkcs15ObjectAttribute consent(SC_ATTR_USER_CONSENT);
        consent.SetInteger(3u);
        ASSERT_EQ(list.SetObjectAttribute(&consent, h), 0);
        EXPECT_NE(list.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED, 0u);
        SCPkcs15ObjectAttribute read(SC_ATTR_USER_CONSENT);
        ASSERT_EQ(list.GetObjectAttribute(h, &read), 0);
        std::uint32_t v = 0;
        EXPECT_TRUE(read.GetInteger(&v));
        EXPECT_EQ(v, 3u);
        consent.SetInteger(0u);
        ASSERT_EQ(list.SetObjectAttribute(&consent, h), 0);
        EXPECT_EQ(list.GetObjectAttribute(h, &read), SC_E_PKCS15_ATTR_NOT_FOUND);
    }
    {
        SCOPED_TRACE("a label without data is empty and present; authId without data is absent");
        SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
        // An attribute built with a type and no value is the way to ask for removal. The label
        // differs from the optional fields: it stays present with length 0, so reading it
        // succeeds.
        ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
        SCPkcs15ObjectAttribute read(SC_ATTR_LABEL);
        ASSERT_EQ(list.GetObjectAttribute(h, &read), 0);
        EXPECT_EQ(read.GetLength(), 0u);
        SCPkcs15ObjectAttribute auth(SC_ATTR_AUTH_ID);
        auth.SetBinary(hex("01").data(), 1);
        ASSERT_EQ(list.SetObjectAttribute(&auth, h), 0);
        SCPkcs15ObjectAttribute readAuth(SC_ATTR_AUTH_ID);
        ASSERT_EQ(list.GetObjectAttribute(h, &readAuth), 0);
        SCPkcs15ObjectAttribute noAuth(SC_ATTR_AUTH_ID);
        ASSERT_EQ(list.SetObjectAttribute(&noAuth, h), 0);
        EXPECT_EQ(list.GetObjectAttribute(h, &readAuth), SC_E_PKCS15_ATTR_NOT_FOUND);
        // What the record now holds is written and reads back.
        const Bytes out = writeOf(list);
        expectOpensslWalksToTheEnd(out);
        // A second list reads the output, which shows that a record with an empty label and with
        // its optional fields taken out again is still a complete record of its kind.
        SCPkcs15PrivateKeyList again;
        EXPECT_EQ(readInto(again, out), static_cast<long>(out.size()));
        EXPECT_EQ(again.GetObjectList()->GetCount(), 1);
    }
    {
        SCOPED_TRACE("refusals");
        SCPkcs15ObjectAttribute type(SC_ATTR_OBJECT_TYPE);
        type.SetInteger(5u);
        EXPECT_EQ(list.SetObjectAttribute(&type, h), SC_E_PKCS15_INVALID_ATTR);
        // The address of a local variable is a non-null handle that the list never gave out.
        // Handles have to be looked up in the list before use, or this call would treat an int as
        // a record.
        int foreign = 0;
        SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
        EXPECT_EQ(list.SetObjectAttribute(&label, &foreign), SC_E_PKCS15_INVALID_HANDLE);
        EXPECT_EQ(list.IsReadOnlyObject(&foreign), SC_E_PKCS15_INVALID_HANDLE);
        EXPECT_EQ(list.GetObjectAttribute(&foreign, &label), SC_E_PKCS15_INVALID_HANDLE);
    }
}

// Every block compares the whole file on the card with the expected bytes, so a lost neighbour or
// a wrong record order shows up as well as a wrong record.
TEST(Pkcs15DirectoryFiles, CreateUpdateAndDestroyOnTheCard)
{
    const Bytes k1 = keyRecord("One", 0x4B01, 1);
    const Bytes k2 = keyRecord("Two", 0x4B02, 2);
    const Bytes raw = hex("A7 03 0C 01 41");
    {
        SCOPED_TRACE("a record created where the file is missing creates the file with it");
        OnCard c;
        SCPkcs15AuthObjectList pins;
        c.attach(pins);
        void* h = nullptr;
        // A missing file is no error for a new record: the list starts empty, and the file comes
        // into being with the first update.
        ASSERT_EQ(pins.CreateNewObject(&h, 0), 0);
        ASSERT_NE(h, nullptr);
        auto* pin = static_cast<SCPkcs15AuthObject*>(h);
        // The new object is filled by parsing a complete record into it. The label is then changed
        // through the list, so the list knows there is something to write.
        ASSERT_EQ(suitetest::readAll(*pin, kPinA), static_cast<long>(kPinA.size()));
        SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
        label.SetString("New PIN", 7);
        ASSERT_EQ(pins.SetObjectAttribute(&label, h), 0);
        ASSERT_EQ(pins.UpdateObject(h), 0);
        EXPECT_EQ(suitetest::hexOf(c.onCard()), suitetest::hexOf(pinRecord("New PIN", "01", 1)));
        EXPECT_EQ(pins.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED, 0u);
        // The log is emptied so that the check for writes sees the second update alone.
        c.card.clearLog();
        EXPECT_EQ(pins.UpdateObject(h), 0) << "nothing pending";
        EXPECT_FALSE(c.wrote()) << c.card.log();
    }
    {
        SCOPED_TRACE("a change written after another process appended a record keeps both");
        OnCard c;
        c.card.addFile(c.path, k1);
        SCPkcs15PrivateKeyList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        void* h = handles(list).at(0);
        c.card.addFile(c.path, cat({k1, k2}));
        SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
        label.SetString("One changed", 11);
        ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
        // The list has not seen k2 yet. The update must take in the card's current file before
        // writing, or k2 would be overwritten; at the same time the pending label must win over
        // the old label still on the card.
        ASSERT_EQ(list.UpdateObject(h), 0);
        EXPECT_EQ(suitetest::hexOf(c.onCard()), suitetest::hexOf(cat({keyRecord("One changed", 0x4B01, 1), k2})));
        EXPECT_EQ(handles(list).size(), 2u);
        expectOpensslWalksToTheEnd(c.onCard());
    }
    {
        SCOPED_TRACE("destroying records: the others stay, raw ones last, the last gives an empty file");
        OnCard c;
        c.card.addFile(c.path, cat({k1, raw, k2}));
        SCPkcs15PrivateKeyList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        std::vector<void*> h = handles(list);
        // The file held k1, raw, k2. Removing k1 rewrites it as k2, raw, because typed records are
        // written ahead of raw ones.
        ASSERT_EQ(list.DestroyObject(h[0], false), 0);
        EXPECT_EQ(suitetest::hexOf(c.onCard()), suitetest::hexOf(cat({k2, raw})));
        // The handles are fetched again because the one at index 0 belonged to the destroyed
        // record.
        h = handles(list);
        ASSERT_EQ(h.size(), 1u);
        ASSERT_EQ(list.DestroyObject(h[0], false), 0);
        EXPECT_EQ(suitetest::hexOf(c.onCard()), suitetest::hexOf(raw));
        EXPECT_TRUE(handles(list).empty());

        c.card.addFile(c.path, k1);
        // The list has already read this file once, so it is asked with true to read again; the
        // first reads in these tests pass false.
        ASSERT_EQ(list.ReadFromFile(true), 0);
        ASSERT_EQ(list.DestroyObject(handles(list).at(0), false), 0);
        EXPECT_TRUE(c.onCard().empty());
        // With the list empty this passes a null handle, which must be refused like any other
        // handle the list does not hold.
        EXPECT_EQ(list.DestroyObject(handles(list).empty() ? nullptr : handles(list)[0], false),
                  SC_E_PKCS15_INVALID_HANDLE);
    }
    {
        SCOPED_TRACE("the last record on a card that neither resizes nor erases: zeros, read as empty");
        OnCard c;
        c.card.canResize = false;
        c.card.eraseRefusal = SC_E_UNSUPPORTED_FEATURE;
        c.card.addFile(c.path, k1);
        SCPkcs15PrivateKeyList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        ASSERT_EQ(list.DestroyObject(handles(list).at(0), false), 0);
        // The file cannot shrink, so its full old length is overwritten with 00. A leading 00 ends
        // reading at once, which makes the 39 zero bytes of this case equal to an empty file for
        // the next read.
        EXPECT_EQ(c.onCard(), Bytes(k1.size(), 0x00));
        ASSERT_EQ(list.ReadFromFile(true), 0);
        EXPECT_TRUE(handles(list).empty());
    }
    {
        SCOPED_TRACE("destroying a record another process removed answers 0 and writes nothing");
        OnCard c;
        c.card.addFile(c.path, cat({k1, k2}));
        SCPkcs15PrivateKeyList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        void* gone = handles(list).at(0);
        c.card.addFile(c.path, k2);
        c.card.clearLog();
        // The record is already absent from the card, so the goal of the call is reached without a
        // write. The list still has to drop its own copy and keep k2.
        EXPECT_EQ(list.DestroyObject(gone, true), 0);
        EXPECT_FALSE(c.wrote()) << c.card.log();
        EXPECT_EQ(suitetest::hexOf(c.onCard()), suitetest::hexOf(k2));
        EXPECT_EQ(handles(list).size(), 1u);
    }
    {
        SCOPED_TRACE("no card");
        SCPkcs15PrivateKeyList list;
        ASSERT_GT(readInto(list, k1), 0);
        EXPECT_EQ(list.DestroyObject(handles(list).at(0), false), SC_E_BAD_USAGE);
    }
}

// A saved record is the undo copy of an object: it is restored into the same handle, so holders of
// that handle see the old contents again.
TEST(Pkcs15DirectoryFiles, SaveRestoreNewRecordsAndSizes)
{
    const Bytes k1 = keyRecord("One", 0x4B01, 1);
    SCPkcs15PrivateKeyList list;
    ASSERT_GT(readInto(list, k1), 0);
    void* h = handles(list).at(0);
    EXPECT_EQ(list.GetObjectSize(h), static_cast<long>(k1.size()));

    MemFile saved;
    EXPECT_EQ(list.SaveObject(h, saved), static_cast<long>(k1.size()));
    SCPkcs15ObjectAttribute label(SC_ATTR_LABEL);
    label.SetString("Changed", 7);
    ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
    EXPECT_EQ(labelOf(list, h), "Changed");
    // Saving leaves the position behind the written bytes, so the file has to be rewound before
    // the restore can read them.
    saved.set_pos(0);
    EXPECT_EQ(list.RestoreObject(h, saved, static_cast<long>(saved.length())), static_cast<long>(k1.size()));
    EXPECT_EQ(handles(list).at(0), h) << "the same object";
    EXPECT_EQ(labelOf(list, h), "One");
    MemFile junk;
    // The three bytes are a well-formed OCTET STRING, but that tag starts no key record. The
    // length is passed explicitly because the last byte is 00 and would end a C string early.
    junk.write(3, reinterpret_cast<const unsigned char*>("\x04\x01\x00"));
    junk.set_pos(0);
    EXPECT_EQ(list.RestoreObject(h, junk, 3), SC_E_PKCS15_UNSUPPORTED_OBJECT);

    int foreign = 0;
    EXPECT_EQ(list.SaveObject(&foreign, saved), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(list.RestoreObject(&foreign, saved, 1), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(list.GetObjectSize(&foreign), SC_E_PKCS15_INVALID_HANDLE);
    EXPECT_EQ(list.UpdateObject(&foreign), SC_E_PKCS15_INVALID_HANDLE);

    // A new record is discarded without a trace.
    void* fresh = nullptr;
    ASSERT_EQ(list.CreateNewObject(&fresh, 0), SC_E_BAD_USAGE) << "no card to read the file from";
    SCPkcs15AuthObjectList pins;
    ASSERT_GT(readInto(pins, kPinA), 0);
    // Marked as in step, the list accepts a new record although no card is attached here either;
    // the unmarked key list above failed because it first had to read its file.
    pins.SetStateFlags(SCPkcs15PathObjectInfo::STATE_IN_STEP);
    ASSERT_EQ(pins.CreateNewObject(&fresh, 0), 0);
    EXPECT_EQ(handles(pins).size(), 2u);
    // Discarding takes out the record that was never written. The write afterwards must give the
    // original PIN byte for byte, with no trace of the empty record.
    pins.DeleteNewObject(fresh);
    EXPECT_EQ(handles(pins).size(), 1u);
    EXPECT_EQ(suitetest::hexOf(writeOf(pins)), suitetest::hexOf(kPinA));
}

}  // namespace

namespace {

// Two PIN records, one with all optional fields and one with none, are read through the attribute
// interface. The table fixes which missing field reads as a default and which one reports that it
// was not found.
TEST(Pkcs15DirectoryFiles, PinAttributes)
{
    // pinFlags case-sensitive|initialized|soPin, BCD, lengths 4/8/12, reference 81,
    // pad FF, lastPinChange, path 3F00 DF01; the second without reference,
    // maximum, pad or path.
    const Bytes full = tlv(
        0x30, cat({tlv(0x30, cat({tlv(0x0C, text("SO")), hex("04 01 09")})), tlv(0x30, hex("04 01 02")),
                   tlv(0xA1, tlv(0x30, cat({hex("03 02 00 89"), hex("0A 01 00"), hex("02 01 04"), hex("02 01 08"),
                                            hex("02 01 0C"), hex("80 02 00 81"), hex("04 01 FF"),
                                            hex("18 0F 32 30 32 36 30 31 30 31 30 30 30 30 30 30 5A"),
                                            tlv(0x30, hex("04 04 3F 00 DF 01"))})))}));
    // After the type come just two integers, the minimum and stored lengths. The third one is
    // optional, so its absence must be reported for the maximum length rather than shifting
    // another value into its place.
    const Bytes bare = tlv(0x30, cat({tlv(0x30, tlv(0x0C, text("User"))), tlv(0x30, hex("04 01 01")),
                                      tlv(0xA1, tlv(0x30, hex("03 02 06 40 0A 01 01 02 01 04 02 01 08")))}));
    SCPkcs15AuthObjectList list;
    const Bytes file = cat({full, bare});
    ASSERT_EQ(readInto(list, file), static_cast<long>(file.size()));
    ASSERT_EQ(list.GetObjectList()->GetCount(), 2);
    const std::vector<void*> h = handles(list);
    struct Case {
        const char* name;
        int record;
        SCPkcs15AttributeType type;
        long result;
        std::string bytes;       // binary and string values
        std::uint32_t number;    // integers; flags value
    };
    // The flag byte 89 has bits 0, 4 and 7 set, giving 1 + 16 + 128 = 0x91: bits are numbered from
    // the top of the byte. The reference is encoded as 00 81, where the leading zero keeps 0x81
    // from reading as a negative number.
    const Case cases[] = {
        {"class", 0, SC_ATTR_OBJECT_TYPE, 0, "", SC_OBJ_PIN},
        {"flags: never private, never modifiable", 0, SC_ATTR_OBJECT_FLAGS, 0, "", 0},
        {"common authId", 0, SC_ATTR_AUTH_ID, 0, "09", 0},
        {"own identifier", 0, SC_ATTR_AUTH_OBJECT_ID, 0, "02", 0},
        {"pinFlags: named bit n is 2 to the n", 0, SC_ATTR_PIN_FLAGS, 0, "", 0x91},
        {"pinType", 0, SC_ATTR_PIN_TYPE, 0, "", 0},
        {"minLength", 0, SC_ATTR_PIN_MIN_LENGTH, 0, "", 4},
        {"storedLength", 0, SC_ATTR_PIN_STORED_LENGTH, 0, "", 8},
        {"maxLength", 0, SC_ATTR_PIN_MAX_LENGTH, 0, "", 12},
        {"reference", 0, SC_ATTR_PIN_REFERENCE, 0, "", 0x81},
        {"padChar", 0, SC_ATTR_PIN_PAD_CHAR, 0, "FF", 0},
        {"lastPinChange is not served", 0, SC_ATTR_PIN_LAST_CHANGE, SC_E_PKCS15_UNSUPPORTED_ATTR, "", 0},
        {"path", 0, SC_ATTR_PIN_PATH, 0, "3F00DF01", 0},
        {"an unknown PIN id", 0, 0x100070A, SC_E_PKCS15_UNSUPPORTED_ATTR, "", 0},
        {"an id of another group", 0, SC_ATTR_KEY_ID, SC_E_PKCS15_UNSUPPORTED_ATTR, "", 0},
        {"an unknown common id", 0, 0x9, SC_E_PKCS15_INVALID_ATTR, "", 0},
        {"a generic id: use the PIN's own identifier", 0, SC_ATTR_ANY_ID, SC_E_PKCS15_INVALID_ATTR, "", 0},
        {"no common authId", 1, SC_ATTR_AUTH_ID, SC_E_PKCS15_ATTR_NOT_FOUND, "", 0},
        {"no reference reads 0", 1, SC_ATTR_PIN_REFERENCE, 0, "", 0},
        {"no maxLength", 1, SC_ATTR_PIN_MAX_LENGTH, SC_E_PKCS15_ATTR_NOT_FOUND, "", 0},
        {"no padChar", 1, SC_ATTR_PIN_PAD_CHAR, SC_E_PKCS15_ATTR_NOT_FOUND, "", 0},
        {"no path", 1, SC_ATTR_PIN_PATH, SC_E_PKCS15_ATTR_NOT_FOUND, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15ObjectAttribute a(c.type);
        ASSERT_EQ(list.GetObjectAttribute(h[c.record], &a), c.result);
        if (c.result != 0)
            continue;
        std::uint32_t n = 0, mask = 0;
        // The store type of the answer selects the field to compare, so a row fills in either the
        // number or the bytes and leaves the other at its neutral value.
        switch (a.GetStoreType()) {
        case SCPkcs15StoreType::integer:
            ASSERT_TRUE(a.GetInteger(&n));
            EXPECT_EQ(n, c.number);
            break;
        case SCPkcs15StoreType::flags:
            ASSERT_TRUE(a.GetFlags(&n, &mask));
            EXPECT_EQ(n, c.number);
            EXPECT_EQ(mask, 0xFFFFFFFFu);
            break;
        default:
            EXPECT_EQ(suitetest::hexOf(Bytes(a.GetData(), a.GetData() + a.GetLength())), c.bytes);
        }
    }
    // Both answers follow from the flags value 0 in the table: bit 0 clear means not private, bit
    // 1 clear means not modifiable.
    EXPECT_EQ(list.IsPrivateObject(h[0]), 0);
    EXPECT_EQ(list.IsReadOnlyObject(h[0]), 1);

    // [1] before [0], and no [1]: both stay raw.
    const Bytes swapped = tlv(0x30, cat({tlv(0x30, tlv(0x0C, text("X"))), tlv(0x30, hex("04 01 03")),
                                         tlv(0xA1, tlv(0x30, hex("03 02 06 40 0A 01 01 02 01 04 02 01 08"))),
                                         hex("A0 02 05 00")}));
    const Bytes noType = tlv(0x30, cat({tlv(0x30, tlv(0x0C, text("Y"))), tlv(0x30, hex("04 01 04"))}));
    SCPkcs15AuthObjectList odd;
    const Bytes oddFile = cat({swapped, bare, noType});
    EXPECT_EQ(readInto(odd, oddFile), static_cast<long>(oddFile.size()));
    EXPECT_EQ(odd.GetObjectList()->GetCount(), 1);
    // The typed record moves to the front, and the two raw ones keep the order they had in the
    // file.
    EXPECT_EQ(suitetest::hexOf(writeOf(odd)), suitetest::hexOf(cat({bare, swapped, noType})));
}

}  // namespace

namespace {

// Turns a value of any store type into text, so one table column can hold integers, flags,
// booleans and bytes. Flags get a prefix, which makes a wrong store type fail the comparison:
// integer 4 gives 4, flags 4 gives flags 4. A getter that fails gives a question mark, which no
// row expects.
std::string valueOf(const SCPkcs15ObjectAttribute& a)
{
    std::uint32_t n = 0, mask = 0;
    bool b = false;
    switch (a.GetStoreType()) {
    case SCPkcs15StoreType::integer: return a.GetInteger(&n) ? std::to_string(n) : "?";
    case SCPkcs15StoreType::flags: return a.GetFlags(&n, &mask) ? "flags " + std::to_string(n) : "?";
    case SCPkcs15StoreType::boolean: return a.GetBoolean(&b) ? (b ? "true" : "false") : "?";
    default: return suitetest::hexOf(Bytes(a.GetData(), a.GetData() + a.GetLength()));
    }
}

// Reads every attribute of one key, then changes it step by step and finally compares the changed
// key with its written and reparsed copy.
TEST(Pkcs15DirectoryFiles, PrivateKeyAttributes)
{
    const Bytes key = keyRecord("Sign", 0x4B01, 3);
    SCPkcs15PrivateKeyList list;
    ASSERT_GT(readInto(list, key), 0);
    void* h = handles(list).at(0);
    // The native flag is not in the record and reads as its default, true. The key length is found
    // under three attribute types, and the identifier under both its own type and the generic one.
    const struct {
        SCPkcs15AttributeType type;
        long result;
        std::string value;
    } reads[] = {
        {SC_ATTR_OBJECT_TYPE, 0, std::to_string(SC_OBJ_PRIVATE_RSA_KEY)},
        {SC_ATTR_KEY_ID, 0, "45"},
        {SC_ATTR_ANY_ID, 0, "45"},
        {SC_ATTR_KEY_USAGE, 0, "flags 4"},
        {SC_ATTR_KEY_NATIVE, 0, "true"},
        // Not stored: a key whose file cannot be read counts as sensitive.
        {SC_ATTR_KEY_ACCESS_FLAGS, 0, "flags 13"},
        {SC_ATTR_KEY_REFERENCE, 0, "3"},
        {SC_ATTR_PRKEY_LENGTH, 0, "2048"},
        {SC_ATTR_ANY_VALUE_LENGTH, 0, "2048"},
        {SC_ATTR_RSA_PRKEY_MODULUS_LENGTH, 0, "2048"},
        {SC_ATTR_PRKEY_SUBJECT, SC_E_PKCS15_ATTR_NOT_FOUND, ""},
        // The key object has no card to read its file from.
        {SC_ATTR_RSA_PRKEY_MODULUS, SC_E_BAD_USAGE, ""},
        {0x108, SC_E_PKCS15_UNSUPPORTED_ATTR, ""},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(r.type);
        SCPkcs15ObjectAttribute a(r.type);
        ASSERT_EQ(list.GetObjectAttribute(h, &a), r.result);
        if (r.result == 0) {
            EXPECT_EQ(valueOf(a), r.value);
        }
    }

    // Read as a big-endian number these two bytes give 5. The lambdas below capture the buffer by
    // reference, so it has to outlive the table.
    const Bytes ref5 = hex("00 05");
    // The rows run in order on the same object and build on each other. Usage starts at 4; value 1
    // under mask 1 gives 5, and the next row expects that 5 to be unchanged. Access flags differ
    // from usage: 0x0B is stored whole although its mask is 0. The reference is removed last,
    // after an earlier row has set it.
    const struct {
        const char* name;
        SCPkcs15AttributeType type;
        std::function<void(SCPkcs15ObjectAttribute&)> set;
        long result;
        long readResult;
        std::string readBack;
    } writes[] = {
        {"usage merged under its mask", SC_ATTR_KEY_USAGE, [](SCPkcs15ObjectAttribute& a) { a.SetFlags(1, 1); }, 0, 0,
         "flags 5"},
        {"usage without a flags value changes nothing", SC_ATTR_KEY_USAGE, [](SCPkcs15ObjectAttribute&) {}, 0, 0,
         "flags 5"},
        {"native false", SC_ATTR_KEY_NATIVE, [](SCPkcs15ObjectAttribute& a) { a.SetBoolean(false); }, 0, 0, "false"},
        {"access flags as given", SC_ATTR_KEY_ACCESS_FLAGS, [](SCPkcs15ObjectAttribute& a) { a.SetFlags(0x0B, 0); },
         0, 0, "flags 11"},
        {"reference from big-endian bytes", SC_ATTR_KEY_REFERENCE,
         [&](SCPkcs15ObjectAttribute& a) { a.SetData(ref5.data(), 2); }, 0, 0, "5"},
        {"modulus length is read-only", SC_ATTR_RSA_PRKEY_MODULUS_LENGTH,
         [](SCPkcs15ObjectAttribute& a) { a.SetInteger(1024u); }, SC_E_PKCS15_ATTRIBUTE_READ_ONLY, 0, "2048"},
        {"key value is not written", SC_ATTR_PRKEY_VALUE, [&](SCPkcs15ObjectAttribute& a) { a.SetData(ref5.data(), 2); },
         // The value of a key kept on the card is not one of its attributes.
         SC_E_PKCS15_UNSUPPORTED_ATTR, SC_E_PKCS15_INVALID_ATTR, ""},
        {"reference removed", SC_ATTR_KEY_REFERENCE, [](SCPkcs15ObjectAttribute&) {}, 0, SC_E_PKCS15_ATTR_NOT_FOUND,
         ""},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        SCPkcs15ObjectAttribute a(w.type);
        w.set(a);
        // The result of the write is checked and then the attribute is read back even if the write
        // was refused, which shows that a refused modulus length leaves the 2048 in place.
        EXPECT_EQ(list.SetObjectAttribute(&a, h), w.result);
        SCPkcs15ObjectAttribute back(w.type);
        ASSERT_EQ(list.GetObjectAttribute(h, &back), w.readResult);
        if (w.readResult == 0) {
            EXPECT_EQ(valueOf(back), w.readBack);
        }
    }
    // What was written parses and reads back to the same answers.
    const Bytes out = writeOf(list);
    expectOpensslWalksToTheEnd(out);
    SCPkcs15PrivateKeyList again;
    ASSERT_EQ(readInto(again, out), static_cast<long>(out.size()));
    void* g = handles(again).at(0);
    // Of the attributes changed above, these three still hold a value of their own that differs
    // from what the record first gave. Each list is asked with its own handle, as a handle is
    // valid just for the list it came from.
    for (SCPkcs15AttributeType t : {SC_ATTR_KEY_USAGE, SC_ATTR_KEY_NATIVE, SC_ATTR_KEY_ACCESS_FLAGS}) {
        SCOPED_TRACE(t);
        SCPkcs15ObjectAttribute a(t), b(t);
        ASSERT_EQ(list.GetObjectAttribute(h, &a), 0);
        ASSERT_EQ(again.GetObjectAttribute(g, &b), 0);
        EXPECT_EQ(valueOf(a), valueOf(b));
    }
}

}  // namespace
