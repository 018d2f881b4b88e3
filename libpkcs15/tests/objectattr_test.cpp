// Typed attributes: value encodings, the store-type checks of the setters,
// and the matching rules a search applies (object-type patterns, flag masks,
// dates with and without a time, integers across store types).
#include <gtest/gtest.h>

#include <string>

#include "ZirizException.h"
#include "libfmtasn/libasn/asnint.h"
#include "objectattr.h"
#include "pkcs15_testutil.h"

namespace {

// Shows the bytes as they are stored, so the tests can check the encoding itself and not only what
// the getters make of it.
std::string hexOf(const SCPkcs15ObjectAttribute& a)
{
    return suitetest::hexOf(p15test::Bytes(a.GetData(), a.GetData() + a.GetLength()));
}

TEST(ObjectAttr, Encodings)
{
    // The same object is set again and again, so each setter must also replace the value left by
    // the one before.
    SCPkcs15ObjectAttribute a;
    // Zero is stored as no bytes at all. v starts at 7 to prove that GetInteger writes the 0 and
    // does not just leave the variable alone.
    ASSERT_TRUE(a.SetInteger(SC_ATTR_KEY_REFERENCE, 0u));
    EXPECT_EQ(a.GetLength(), 0u);
    std::uint32_t v = 7;
    EXPECT_TRUE(a.GetInteger(&v));
    EXPECT_EQ(v, 0u);
    // Integers are kept high byte first without leading zeros, so 0x100 takes two bytes.
    ASSERT_TRUE(a.SetInteger(SC_ATTR_KEY_REFERENCE, 0x100u));
    EXPECT_EQ(hexOf(a), "0100");
    // The value is unsigned: 0x80 stays one byte and gets no leading zero octet, as a DER INTEGER
    // would.
    ASSERT_TRUE(a.SetInteger(SC_ATTR_KEY_REFERENCE, 0x80u));
    EXPECT_EQ(hexOf(a), "80");
    // Seven bytes go in and the two leading zeros are dropped. The five that remain do not fit the
    // 32-bit getter, which refuses instead of cutting them, so wide values have to be read with
    // GetIntegerData.
    const unsigned char five[] = {0, 0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(a.SetInteger(SC_ATTR_RSA_PRKEY_MODULUS, five, sizeof five));
    EXPECT_FALSE(a.GetInteger(&v)) << "wider than four bytes";
    unsigned int n = 0;
    ASSERT_NE(a.GetIntegerData(&n), nullptr);
    EXPECT_EQ(n, 5u);

    SCPkcs15ObjectAttribute s;
    // The length 0xFFFFFFFF makes the setter measure the text itself. The closing zero is stored
    // behind the value but is not part of the length.
    ASSERT_TRUE(s.SetString(SC_ATTR_LABEL, "abc", 0xFFFFFFFFu));
    EXPECT_EQ(s.GetLength(), 3u);
    EXPECT_EQ(s.GetData()[3], 0);
    // An empty string still has a buffer. CompareTable below relies on this to tell it from an
    // attribute without a value.
    ASSERT_TRUE(s.SetString(SC_ATTR_LABEL, "", 0));
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_NE(s.GetData(), nullptr);

    SCPkcs15ObjectAttribute f;
    // The flags come first and the mask second, four bytes each, high byte first.
    ASSERT_TRUE(f.SetFlags(SC_ATTR_OBJECT_FLAGS, 0x1, 0x3));
    EXPECT_EQ(hexOf(f), "0000000100000003");

    SCPkcs15ObjectAttribute d;
    // The last argument adds two more digits after the seconds, which makes 16 characters. The day
    // is also a leap day, which must be accepted in 2024.
    ASSERT_TRUE(d.SetDate(SC_ATTR_PIN_LAST_CHANGE, 2024, 2, 29, 23, 59, 59, 99));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.GetData()), d.GetLength()), "2024022923595999");
    // A -1 leaves the last field out, so 14 characters remain, and GetDate then reports 0 for it.
    ASSERT_TRUE(d.SetDate(SC_ATTR_KEY_START_DATE, 2024, 1, 2, 3, 4, 5, -1));
    EXPECT_EQ(d.GetLength(), 14u);
    int Y, M, D, h, m, sec, ms;
    ASSERT_TRUE(d.GetDate(&Y, &M, &D, &h, &m, &sec, &ms));
    // Year, month and day are folded into one number, 20240000 + 100 + 2, so a single check covers
    // all three.
    EXPECT_EQ(Y * 10000 + M * 100 + D, 20240102);
    EXPECT_EQ(ms, 0);
    // Dates given as text are refused with false when the day does not exist or the length does
    // not fit. Dates given as numbers raise an assertion instead, as StoreTypeAssertions shows.
    EXPECT_FALSE(d.SetDate(SC_ATTR_KEY_START_DATE, "20240230", 8)) << "no 30 February";
    EXPECT_FALSE(d.SetDate(SC_ATTR_KEY_START_DATE, "202401", 6));

    SCPkcs15ObjectAttribute none;
    ASSERT_TRUE(none.SetData(SC_ATTR_KEY_ID, reinterpret_cast<const unsigned char*>("x"), 0));
    EXPECT_EQ(none.GetType(), 0u) << "an empty SetData leaves no type";

    ASNinteger i(0);
    // 300 is 0x012C. SetAsnDer stores the whole encoding, tag 02 and length 02 included, while
    // SetAsnDerContents stores just the two value bytes.
    i = 300ull;
    SCPkcs15ObjectAttribute der;
    ASSERT_TRUE(der.SetAsnDer(SC_ATTR_X509_SERIAL_NUMBER, i));
    EXPECT_EQ(hexOf(der), "0202012C");
    ASSERT_TRUE(der.SetAsnDerContents(SC_ATTR_X509_SERIAL_NUMBER, i));
    EXPECT_EQ(hexOf(der), "012C");
    ASNinteger back(0);
    // Set once more in the whole form, since the call before left only the contents and GetAsnDer
    // is to be tested on a full encoding.
    ASSERT_TRUE(der.SetAsnDer(SC_ATTR_X509_SERIAL_NUMBER, i));
    EXPECT_EQ(der.GetAsnDer(back), 0);
    EXPECT_TRUE(back == 300ull);
}

TEST(ObjectAttr, StoreTypeAssertions)
{
    // The expression is compared with the message character by character, spaces included, so
    // rewording a condition in objectattr means changing it here too. In the last two rows the
    // other date fields are in range, so only the named condition can fail.
    struct Case {
        const char* expression;
        std::function<void()> call;
    } cases[] = {
        {"GetStoreTypeForAttribute( type ) == binary",
         [] { SCPkcs15ObjectAttribute a; a.SetBinary(SC_ATTR_LABEL, nullptr, 0); }},
        {"GetStoreTypeForAttribute( type ) == string",
         [] { SCPkcs15ObjectAttribute a; a.SetString(SC_ATTR_KEY_ID, "x", 1); }},
        {"storeType == integer || storeType == bigint",
         [] { SCPkcs15ObjectAttribute a; a.SetInteger(SC_ATTR_LABEL, 1u); }},
        {"m_storeType == flags", [] { SCPkcs15ObjectAttribute a(SC_ATTR_LABEL); a.GetFlags(nullptr, nullptr); }},
        {"D > 0 && D <= GetDaysInMonth( (uint32)Y, (uint8)M)",
         [] { SCPkcs15ObjectAttribute a; a.SetDate(2024, 2, 30, -1, -1, -1, -1); }},
        {"h < 24", [] { SCPkcs15ObjectAttribute a; a.SetDate(2024, 2, 3, 24, -1, -1, -1); }},
    };
    for (const Case& c : cases) {
        const std::string text = p15test::zirizText(c.call);
        // Only this part of the message is looked for; what follows the start of the file name is
        // left open.
        EXPECT_NE(text.find(std::string("Assertion ") + c.expression + " failed in libpkcs15/objectattr"),
                  std::string::npos)
            << text;
    }
}

// Adds an object type to l and hands back the new attribute. The tests use that pointer only while
// l is alive.
SCPkcs15ObjectAttribute* typeAttr(SCPkcs15ObjectAttributeList& l, std::uint32_t t)
{
    return l.AddIntegerAttribute(SC_ATTR_OBJECT_TYPE, t);
}

TEST(ObjectAttr, ObjectTypePatterns)
{
    // A zero byte in the pattern accepts anything in its place and any other byte must be equal.
    // So 0x01000100 takes 0x01010100 and 0x01020100, but not 0x00030100: a zero byte in the value
    // is no wildcard. Likewise 0x00000200 takes 0x01000200 and leaves out the kinds with 06 or 07
    // in that byte.
    const std::uint32_t kinds[] = {0x01010100, 0x02010100, 0x03010100, 0x04010100, 0x05010100, 0x01020100,
                                   0x04020100, 0x00030100, 0x01000200, 0x01000600, 0x02000600, 0x01000700};
    struct Case {
        const char* name;
        std::uint32_t pattern;
        std::vector<std::uint32_t> matches;
    } cases[] = {
        {"every private key", 0x00010100, {0x01010100, 0x02010100, 0x03010100, 0x04010100, 0x05010100}},
        {"RSA keys, private and public", 0x01000100, {0x01010100, 0x01020100}},
        {"every key", 0x00000100, {0x01010100, 0x02010100, 0x03010100, 0x04010100, 0x05010100, 0x01020100,
                                   0x04020100, 0x00030100}},
        {"every certificate", 0x00000200, {0x01000200}},
        {"exact", 0x04020100, {0x04020100}},
        {"zero matches all", 0, std::vector<std::uint32_t>(std::begin(kinds), std::end(kinds))},
        {"byte 0 set matches nothing else", 0x01010101, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15ObjectAttributeList l;
        SCPkcs15ObjectAttribute* crit = typeAttr(l, c.pattern);
        ASSERT_NE(crit, nullptr);
        std::vector<std::uint32_t> got;
        for (std::uint32_t k : kinds) {
            SCPkcs15ObjectAttributeList o;
            // The pattern has to be the object that Compare is called on, as only its zero bytes
            // act as wildcards. A result of 0 means a match.
            if (crit->Compare(*typeAttr(o, k), true) == 0)
                got.push_back(k);
        }
        // got is filled in the order of kinds, so the matches in the table must be listed in that
        // order.
        EXPECT_EQ(got, c.matches);
    }
}

TEST(ObjectAttr, CompareTable)
{
    using Make = std::function<SCPkcs15ObjectAttribute*(SCPkcs15ObjectAttributeList&)>;
    // For flags the criterion's mask decides: flags 3 hold bit 1 and match although their own mask
    // is 0, while flags 2 do not. A date of eight digits counts as midnight, so 20260315 equals
    // 20260315000000 but not noon of that day.
    struct Case {
        const char* name;
        Make criterion, value;
        // When true, the attribute types must be equal as well as the values: 65537 as a key
        // length and as a public exponent match only with false. Even false does not make a string
        // equal to a binary value with the same bytes.
        bool sameTypeOnly;
        bool match;
    } cases[] = {
        {"flags under the mask", [](auto& l) { return l.AddFlagsAttribute(SC_ATTR_OBJECT_FLAGS, 1, 1); },
         [](auto& l) { return l.AddFlagsAttribute(SC_ATTR_OBJECT_FLAGS, 3, 0); }, true, true},
        {"flags bit clear", [](auto& l) { return l.AddFlagsAttribute(SC_ATTR_OBJECT_FLAGS, 1, 1); },
         [](auto& l) { return l.AddFlagsAttribute(SC_ATTR_OBJECT_FLAGS, 2, 0xFFFFFFFF); }, true, false},
        {"day matches midnight", [](auto& l) { return l.AddDateAttribute(SC_ATTR_KEY_END_DATE, "20260315", 8); },
         [](auto& l) { return l.AddDateAttribute(SC_ATTR_KEY_END_DATE, "20260315000000", 14); }, true, true},
        {"day does not match noon", [](auto& l) { return l.AddDateAttribute(SC_ATTR_KEY_END_DATE, "20260315", 8); },
         [](auto& l) { return l.AddDateAttribute(SC_ATTR_KEY_END_DATE, "20260315120000", 14); }, true, false},
        {"another day", [](auto& l) { return l.AddDateAttribute(SC_ATTR_KEY_END_DATE, "20260315", 8); },
         [](auto& l) { return l.AddDateAttribute(SC_ATTR_KEY_END_DATE, "20260316", 8); }, true, false},
        {"true matches true", [](auto& l) { return l.AddBooleanAttribute(SC_ATTR_KEY_NATIVE, true); },
         [](auto& l) { return l.AddBooleanAttribute(SC_ATTR_KEY_NATIVE, true); }, true, true},
        {"true does not match false", [](auto& l) { return l.AddBooleanAttribute(SC_ATTR_KEY_NATIVE, true); },
         [](auto& l) { return l.AddBooleanAttribute(SC_ATTR_KEY_NATIVE, false); }, true, false},
        {"integer matches bigint by value", [](auto& l) { return l.AddIntegerAttribute(SC_ATTR_PRKEY_LENGTH, 65537); },
         [](auto& l) { return l.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, 65537); }, false, true},
        {"integer vs bigint, same type asked", [](auto& l) { return l.AddIntegerAttribute(SC_ATTR_PRKEY_LENGTH, 65537); },
         [](auto& l) { return l.AddIntegerAttribute(SC_ATTR_RSA_PRKEY_PUBLIC_EXPONENT, 65537); }, true, false},
        {"leading zeros ignored",
         [](auto& l) { return l.AddIntegerAttribute(SC_ATTR_KEY_REFERENCE, 0x81); },
         [](auto& l) {
             // Given as three bytes, the value must end up stored like the number 0x81.
             static const unsigned char b[] = {0, 0, 0x81};
             return l.AddIntegerAttribute(SC_ATTR_KEY_REFERENCE, b, 3);
         },
         true, true},
        {"string exact", [](auto& l) { return l.AddStringAttribute(SC_ATTR_LABEL, "Key", 3); },
         [](auto& l) { return l.AddStringAttribute(SC_ATTR_LABEL, "Key", 3); }, true, true},
        {"string prefix does not match", [](auto& l) { return l.AddStringAttribute(SC_ATTR_LABEL, "Key", 3); },
         [](auto& l) { return l.AddStringAttribute(SC_ATTR_LABEL, "Key1", 4); }, true, false},
        {"string case-sensitive", [](auto& l) { return l.AddStringAttribute(SC_ATTR_LABEL, "key", 3); },
         [](auto& l) { return l.AddStringAttribute(SC_ATTR_LABEL, "Key", 3); }, true, false},
        {"binary vs string store types", [](auto& l) { return l.AddStringAttribute(SC_ATTR_LABEL, "ab", 2); },
         [](auto& l) { return l.AddBinaryAttribute(SC_ATTR_KEY_ID, reinterpret_cast<const unsigned char*>("ab"), 2); },
         false, false},
        {"empty string has a buffer, empty binary none",
         [](auto& l) { return l.AddStringAttribute(SC_ATTR_LABEL, "", 0); },
         [](auto& l) {
             // AddNewTail leaves the attribute without a value and so without a buffer. Both sides
             // have length 0, and only the buffer tells them apart.
             SCPkcs15ObjectAttribute* a = l.AddNewTail(SC_ATTR_LABEL);
             return a;
         },
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SCPkcs15ObjectAttributeList l;
        SCPkcs15ObjectAttribute* crit = c.criterion(l);
        // crit is used again after this second addition to the same list, so adding must not move
        // the attributes already there.
        SCPkcs15ObjectAttribute* val = c.value(l);
        ASSERT_NE(crit, nullptr);
        ASSERT_NE(val, nullptr);
        EXPECT_EQ(crit->Compare(*val, c.sameTypeOnly) == 0, c.match);
    }
    SCPkcs15ObjectAttribute a(SC_ATTR_KEY_ID), b(SC_ATTR_KEY_ID);
    EXPECT_EQ(a.Compare(b, true), 0) << "two attributes without values match";
}

TEST(ObjectAttr, ListOperations)
{
    SCPkcs15ObjectAttributeList l;
    // A list may hold several attributes of one type; the two labels here are both counted.
    ASSERT_NE(l.AddStringAttribute(SC_ATTR_LABEL, "a", 1), nullptr);
    // A null value of length 0 is accepted and makes an entry, unlike the refused date below.
    ASSERT_NE(l.AddBinaryAttribute(SC_ATTR_KEY_ID, nullptr, 0), nullptr);
    ASSERT_NE(l.AddStringAttribute(SC_ATTR_LABEL, "b", 1), nullptr);
    EXPECT_EQ(l.AddDateAttribute(SC_ATTR_KEY_END_DATE, "2026", 4), nullptr) << "a refused value adds nothing";
    EXPECT_EQ(l.GetCount(), 3);
    // A wrong store type throws instead of returning null, so the list has to drop its half-made
    // entry on the way out.
    EXPECT_THROW(l.AddStringAttribute(SC_ATTR_KEY_ID, "x", 1), ZirizException);
    EXPECT_EQ(l.GetCount(), 3) << "nothing left behind by the assertion";
    // Both labels go at once, 3 - 2 = 1, and the key ID between them stays. The result tells
    // whether anything was removed, so the second call below gives false.
    EXPECT_TRUE(l.DeleteAttribute(SC_ATTR_LABEL));
    EXPECT_EQ(l.GetCount(), 1) << "every attribute of the type goes";
    EXPECT_EQ(l.FindAttribute(SC_ATTR_LABEL), nullptr);
    EXPECT_FALSE(l.DeleteAttribute(SC_ATTR_LABEL));
}

}  // namespace
