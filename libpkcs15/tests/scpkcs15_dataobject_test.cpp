// Data-object directory files: the three entry kinds, application name and
// OID, direct and indirect values, value files created at the first free
// identifier from A000, and what is left on the card when writing fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <memory>

#include "asnpkcs15dirrecord.h"
#include "pkcs15_dirfile_util.h"
#include "scpkcs15app.h"
#include "scpkcs15dataobjectlist.h"

namespace {

using namespace p15dir;

// An entry: outer tag, label, class attributes' contents, and the value
// (contents of the explicit [1]).
Bytes dataRecord(unsigned char tag, const std::string& label, const Bytes& classContents, const Bytes& value)
{
    // The value's own tag sits inside the A1: 30 for a path, A0 for a direct value, A2 for a
    // protected one. For tag 30, label "D", no class attributes and pathTo(0xA000) the result is
    // 30 13, 30 03 0C 01 44, 30 00, A1 0A and the ten path bytes. Empty class contents still leave
    // the 30 00 in place.
    return tlv(tag, cat({tlv(0x30, tlv(0x0C, text(label))), tlv(0x30, classContents), tlv(0xA1, value)}));
}

// An absolute path, from the master file through 5015, with the identifier high byte first: A001
// ends in A0 01. There is no offset or length, so the path stands for the whole file.
Bytes pathTo(unsigned short fid)
{
    return tlv(0x30, tlv(0x04, Bytes{0x3F, 0x00, 0x50, 0x15, static_cast<unsigned char>(fid >> 8),
                                     static_cast<unsigned char>(fid)}));
}

// A UTF8String holding "app", tag and length included, ready to be put into the class attributes.
const Bytes kAppName = hex("0C 03 61 70 70");
const Bytes kOid = hex("06 03 2A 03 04");

// Gives the attribute as hex and its result code through the last parameter. Both a missing and an
// empty attribute yield "", so callers check the code too: 0 for empty, SC_E_PKCS15_ATTR_NOT_FOUND
// for missing.
std::string stringAttr(SCPkcs15PathObjectInfo& list, void* h, SCPkcs15AttributeType t, long* result)
{
    SCPkcs15ObjectAttribute a(t);
    *result = list.GetObjectAttribute(h, &a);
    return *result == 0 ? suitetest::hexOf(Bytes(a.GetData(), a.GetData() + a.GetLength())) : "";
}

TEST(Pkcs15DataObjects, EntryKindsAndClassAttributes)
{
    const struct {
        const char* name;
        Bytes record;
        long type;
        long nameResult, oidResult;
        // The two are reported differently: the name as its bare characters (617070), the OID as a
        // complete element with tag and length (06032A0304).
        std::string nameHex, oidHex;
    } cases[] = {
        {"opaque, both present", dataRecord(0x30, "D", cat({kAppName, kOid}), pathTo(0xA000)), SC_OBJ_OPAQUE_DATA, 0,
         0, "617070", "06032A0304"},
        {"external [0]", dataRecord(0xA0, "D", kAppName, pathTo(0xA000)), SC_OBJ_EXTERNAL_DATA, 0,
         SC_E_PKCS15_ATTR_NOT_FOUND, "617070", ""},
        {"OID [1], empty class attributes", dataRecord(0xA1, "D", {}, pathTo(0xA000)), SC_OBJ_OID_DATA,
         SC_E_PKCS15_ATTR_NOT_FOUND, SC_E_PKCS15_ATTR_NOT_FOUND, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15DataObjectList list;
        ASSERT_EQ(readInto(list, c.record), static_cast<long>(c.record.size()));
        ASSERT_EQ(list.GetObjectList()->GetCount(), 1);
        void* h = handles(list)[0];
        EXPECT_EQ(list.GetObjectType(h), c.type);
        long r = 0;
        EXPECT_EQ(stringAttr(list, h, SC_ATTR_DATA_APPLICATION_NAME, &r), c.nameHex);
        EXPECT_EQ(r, c.nameResult);
        EXPECT_EQ(stringAttr(list, h, SC_ATTR_DATA_APPLICATION_OID, &r), c.oidHex);
        EXPECT_EQ(r, c.oidResult);
        // Writing back must reproduce the input byte for byte, including the outer tag that tells
        // the three kinds apart.
        EXPECT_EQ(suitetest::hexOf(writeOf(list)), suitetest::hexOf(c.record));
        // Two refusals are kept apart: this type gives the unsupported code, while a certificate's
        // attribute asked of a data object gives the invalid one.
        SCPkcs15ObjectAttribute other(0x602);
        EXPECT_EQ(list.GetObjectAttribute(h, &other), SC_E_PKCS15_UNSUPPORTED_ATTR);
        SCPkcs15ObjectAttribute foreign(SC_ATTR_CERT_ID);
        EXPECT_EQ(list.GetObjectAttribute(h, &foreign), SC_E_PKCS15_INVALID_ATTR);
    }
}

// The table pins down when an empty name may stand in the record: just while no OID is beside it.
// Clearing the name of a record with an OID drops the element, clearing a lone name leaves 0C 00,
// and adding an OID to such a record removes the 0C 00 again. The last case claims five content
// bytes but has one, so it is refused and the record keeps its old contents.
TEST(Pkcs15DataObjects, ApplicationNameAndOidWrites)
{
    const struct {
        const char* name;
        Bytes classContents;
        SCPkcs15AttributeType type;
        Bytes value;
        long result;
        Bytes classAfter;
    } cases[] = {
        {"empty name beside an OID is dropped", cat({kAppName, kOid}), SC_ATTR_DATA_APPLICATION_NAME, {}, 0, kOid},
        {"empty name alone stays", kAppName, SC_ATTR_DATA_APPLICATION_NAME, {}, 0, hex("0C 00")},
        {"an OID removes an empty name", hex("0C 00"), SC_ATTR_DATA_APPLICATION_OID, kOid, 0, kOid},
        {"an OID beside a name", kAppName, SC_ATTR_DATA_APPLICATION_OID, kOid, 0, cat({kAppName, kOid})},
        {"no OID data removes it", cat({kAppName, kOid}), SC_ATTR_DATA_APPLICATION_OID, {}, 0, kAppName},
        {"undecodable OID", kAppName, SC_ATTR_DATA_APPLICATION_OID, hex("06 05 2A"), SC_E_PKCS15_INVALID_ATTR_VALUE,
         kAppName},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15DataObjectList list;
        const Bytes value = pathTo(0xA000);
        ASSERT_GT(readInto(list, dataRecord(0x30, "D", c.classContents, value)), 0);
        void* h = handles(list)[0];
        SCPkcs15ObjectAttribute a(c.type);
        // What data() returns for an empty vector is unspecified, so the empty case passes a
        // definite null pointer with length 0.
        a.SetData(c.value.empty() ? nullptr : c.value.data(), static_cast<unsigned int>(c.value.size()));
        EXPECT_EQ(list.SetObjectAttribute(&a, h), c.result);
        // Comparing the whole record also shows that label and value path came through untouched.
        EXPECT_EQ(suitetest::hexOf(writeOf(list)), suitetest::hexOf(dataRecord(0x30, "D", c.classAfter, value)));
    }
}

TEST(Pkcs15DataObjects, DirectValuesAndProtectedOnes)
{
    // A direct [0] value holding an OCTET STRING; a direct-protected [2]
    // value, which the list does not read: raw, and written after the others.
    const Bytes direct = dataRecord(0x30, "Direct", kAppName, hex("A0 04 04 02 CA FE"));
    const Bytes protectedValue = dataRecord(0x30, "Sealed", kAppName, hex("A2 03 04 01 00"));
    const Bytes indirect = dataRecord(0x30, "File", kAppName, pathTo(0xA001));
    SCPkcs15DataObjectList list;
    const Bytes file = cat({direct, protectedValue, indirect});
    // The full length is consumed although one entry isn't understood: it is stepped over and
    // kept, and doesn't stop the reading.
    ASSERT_EQ(readInto(list, file), static_cast<long>(file.size()));
    ASSERT_EQ(list.GetObjectList()->GetCount(), 2);
    EXPECT_EQ(list.Records().Unrecognised().GetCount(), 1);
    const Bytes out = writeOf(list);
    // The sealed entry moves from second place to last. The order of the file changes, but no
    // entry is lost when the list is written.
    EXPECT_EQ(suitetest::hexOf(out), suitetest::hexOf(cat({direct, indirect, protectedValue})));
    expectOpensslWalksToTheEnd(out);

    void* h = handles(list)[0];
    // Both attribute types give what is inside the [0]: the OCTET STRING with its own tag and
    // length, 04 02 CA FE, and not just CA FE.
    for (SCPkcs15AttributeType t : {SC_ATTR_DATA_VALUE, SC_ATTR_ANY_VALUE}) {
        SCOPED_TRACE(t);
        long r = 0;
        EXPECT_EQ(stringAttr(list, h, t, &r), "0402CAFE");
        EXPECT_EQ(r, 0);
    }
    SCPkcs15ObjectAttribute write(SC_ATTR_DATA_VALUE);
    write.SetData(hex("01").data(), 1);
    EXPECT_EQ(list.SetObjectAttribute(&write, h), SC_E_PKCS15_ATTRIBUTE_READ_ONLY);
    // A direct value has no file and hence no path. Handle 1 is the "File" entry, since the sealed
    // one isn't counted among the objects.
    EXPECT_EQ(list.GetObjectValuePath(static_cast<SCPkcs15DataObjectRecord*>(h)), nullptr);
    EXPECT_NE(list.GetObjectValuePath(static_cast<SCPkcs15DataObjectRecord*>(handles(list)[1])), nullptr);
}

// With the application at 3F00 5015 that free identifiers are chosen in.
struct DataOnCard : OnCard {
    // Declared before app, which is given its address, so that it is destroyed after it. The
    // application is held by pointer because it can be constructed only when the record has been
    // built.
    ASNPkcs15DIRRecord record;
    std::unique_ptr<SCPkcs15App> app;

    DataOnCard()
    {
        // The start of the search is reported as free, so the first new value file gets A000.
        card.freeId = [](unsigned short start) -> long { return start; };
        record.build(dir.data(), 2, "App");
        app.reset(new SCPkcs15App(&card, &record));
    }
    // Beyond what the base does, the list is told its application, in whose directory new value
    // files are placed. A list meant to reread the card is attached the same way.
    void attach(SCPkcs15DataObjectList& list)
    {
        OnCard::attach(list);
        list.SetPkcs15AppPointer(app.get());
    }
    // DE AD stands for a missing file, so that it can't be mistaken for an empty one. No test may
    // use these two bytes as a value.
    Bytes fileAt(unsigned short fid) const
    {
        const FakeCard::File* f = card.file({0x3F00, 0x5015, fid});
        return f == nullptr ? Bytes{0xDE, 0xAD} : f->data;
    }
    bool has(unsigned short fid) const { return card.file({0x3F00, 0x5015, fid}) != nullptr; }
};

TEST(Pkcs15DataObjects, IndirectValuesOnTheCard)
{
    const Bytes entry = dataRecord(0x30, "File", kAppName, pathTo(0xA001));
    const Bytes missing = dataRecord(0x30, "Gone", kAppName, pathTo(0xA00F));
    {
        SCOPED_TRACE("values read from their files, a missing file reads empty, sizes add the file");
        DataOnCard c;
        c.card.addFile(c.path, cat({entry, missing}));
        // These bytes aren't a well-formed DER element. A value file's contents are opaque and
        // must come back as they are.
        c.card.addFile({0x3F00, 0x5015, 0xA001}, hex("00 FF 30 01"));
        SCPkcs15DataObjectList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        const std::vector<void*> h = handles(list);
        long r = 0;
        EXPECT_EQ(stringAttr(list, h[0], SC_ATTR_DATA_VALUE, &r), "00FF3001");
        EXPECT_EQ(r, 0);
        EXPECT_EQ(stringAttr(list, h[1], SC_ATTR_DATA_VALUE, &r), "");
        // A value file that isn't there counts as an empty value and not as an error, so one
        // dangling path doesn't make the entry unreadable.
        EXPECT_EQ(r, 0);
        // The record takes 29 bytes and its value file 4, so 33 in all.
        EXPECT_EQ(list.GetObjectSize(h[0]), static_cast<long>(entry.size() + 4));
        // Bytes set for a file not yet on the card are what a read answers.
        SCPkcs15ObjectAttribute set(SC_ATTR_DATA_VALUE);
        set.SetData(hex("AA BB").data(), 2);
        ASSERT_EQ(list.SetObjectAttribute(&set, h[1]), 0);
        EXPECT_EQ(stringAttr(list, h[1], SC_ATTR_DATA_VALUE, &r), "AABB");
    }
    {
        SCOPED_TRACE("a new value changes only the value file");
        DataOnCard c;
        c.card.addFile(c.path, entry);
        c.card.addFile({0x3F00, 0x5015, 0xA001}, hex("01 02"));
        SCPkcs15DataObjectList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        void* h = handles(list)[0];
        SCPkcs15ObjectAttribute value(SC_ATTR_DATA_VALUE);
        value.SetData(hex("0A 0B 0C").data(), 3);
        ASSERT_EQ(list.SetObjectAttribute(&value, h), 0);
        // The record holds just the path, which stays the same, so a new value must not mark the
        // directory file as changed.
        EXPECT_EQ(list.GetStateFlags() & SCPkcs15PathObjectInfo::STATE_CHANGED, 0u);
        c.card.clearLog();
        ASSERT_EQ(list.UpdateObject(h), 0);
        // The value grows from two bytes to three, and the file must end up with exactly the new
        // ones.
        EXPECT_EQ(suitetest::hexOf(c.fileAt(0xA001)), "0A0B0C");
        EXPECT_EQ(suitetest::hexOf(c.onCard()), suitetest::hexOf(entry));
        EXPECT_EQ(c.card.log().find("4402"), std::string::npos) << c.card.log();
    }
    {
        SCOPED_TRACE("a new entry with a new file at the first free identifier from A000; destroyed with it");
        DataOnCard c;
        SCPkcs15DataObjectList list;
        c.attach(list);
        void* h = nullptr;
        ASSERT_EQ(list.CreateNewObject(&h, 0), 0);
        EXPECT_EQ(list.GetObjectType(h), SC_OBJ_OPAQUE_DATA);
        // Ties the new entry to a value file with the given life-cycle state and access
        // conditions. The bytes are set below, and after UpdateObject both the file and the entry
        // naming it are on the card.
        ASSERT_EQ(list.CreateNewIndirectDataObjectValue(h, SC_FLS_ACTIVATED, 0x80F1, c.security), 0);
        SCPkcs15ObjectAttribute label(SC_ATTR_LABEL), value(SC_ATTR_DATA_VALUE);
        label.SetString("New", 3);
        value.SetData(hex("AA BB").data(), 2);
        ASSERT_EQ(list.SetObjectAttribute(&label, h), 0);
        ASSERT_EQ(list.SetObjectAttribute(&value, h), 0);
        ASSERT_EQ(list.UpdateObject(h), 0);
        EXPECT_EQ(suitetest::hexOf(c.fileAt(0xA000)), "AABB");
        // Neither application name nor OID: an empty class-attributes SEQUENCE.
        EXPECT_EQ(suitetest::hexOf(c.onCard()), suitetest::hexOf(dataRecord(0x30, "New", {}, pathTo(0xA000))));
        expectOpensslWalksToTheEnd(c.onCard());
        // A second list has none of the first one's cached bytes, so its answer shows that the
        // entry's path really leads to the value.
        SCPkcs15DataObjectList reread;
        c.attach(reread);
        ASSERT_EQ(reread.ReadFromFile(false), 0);
        long r = 0;
        EXPECT_EQ(stringAttr(reread, handles(reread).at(0), SC_ATTR_DATA_VALUE, &r), "AABB");

        // Here the true takes the value file away together with the entry, which was the
        // directory's only one.
        ASSERT_EQ(list.DestroyObject(h, true), 0);
        EXPECT_FALSE(c.has(0xA000));
        EXPECT_TRUE(c.onCard().empty());
    }
    {
        SCOPED_TRACE("destroying with the value file already gone still removes the entry");
        DataOnCard c;
        // The entry without a file comes first, so the remaining one has to move to the start of
        // the directory file when it goes.
        c.card.addFile(c.path, cat({missing, entry}));
        SCPkcs15DataObjectList list;
        c.attach(list);
        ASSERT_EQ(list.ReadFromFile(false), 0);
        ASSERT_EQ(list.DestroyObject(handles(list).at(0), true), 0);
        EXPECT_EQ(suitetest::hexOf(c.onCard()), suitetest::hexOf(entry));
    }
}

TEST(Pkcs15DataObjects, FailedDirectoryWriteRemovesTheNewValueFile)
{
    const Bytes entry = dataRecord(0x30, "Old", kAppName, pathTo(0xA001));
    DataOnCard c;
    c.card.addFile(c.path, entry);
    SCPkcs15DataObjectList list;
    c.attach(list);
    ASSERT_EQ(list.ReadFromFile(false), 0);
    void* h = nullptr;
    ASSERT_EQ(list.CreateNewObject(&h, 0), 0);
    ASSERT_EQ(list.CreateNewIndirectDataObjectValue(h, SC_FLS_ACTIVATED, 0x80F1, c.security), 0);
    SCPkcs15ObjectAttribute value(SC_ATTR_DATA_VALUE);
    value.SetData(hex("AA BB").data(), 2);
    ASSERT_EQ(list.SetObjectAttribute(&value, h), 0);
    // The directory file must grow, and the card refuses that.
    c.card.canResize = false;
    // The directory file is exactly as long as the one old entry, so a second can't be written
    // without growing it. The refusal is set after the new object is prepared, which makes
    // UpdateObject the call that meets it.
    c.card.resizeRefusal = SC_E_ACCESS_DENIED;
    EXPECT_LT(list.UpdateObject(h), 0);
    EXPECT_FALSE(c.has(0xA000)) << "no file left that no entry names: " << c.card.log();
    // The old entry must survive the failed write unharmed: neither a partial new record nor a
    // cut-off old one may remain.
    EXPECT_EQ(suitetest::hexOf(c.onCard()), suitetest::hexOf(entry));
}

}  // namespace
