// Copies of names whose parts were read with indefinite lengths: a copy,
// assigned or constructed, compares equal and writes the octets that were
// read, at every level (the alternative's own header, the distinguished
// name, its relative names, their attribute values), and so does a second
// copy of the copy.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dname.h"
#include "gennames.h"
#include "rdname.h"

namespace {

std::vector<char> unhex(const std::string& h)
{
    std::vector<char> r;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        r.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return r;
}

struct NameCase {
    const char* what;  // a test name
    const char* hex;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.what; }

// The parts, in definite form: the attribute CN=A and CN=B, a relative name
// holding CN=A and a distinguished name holding that relative name.
#define ATV_A "3008" "0603550403" "0C0141"
#define ATV_B "3008" "0603550403" "0C0142"
#define RDN_A "310A" ATV_A
#define DN_A "300C" RDN_A

const NameCase kGeneralNames[] = {
    // A directory name whose attribute value is [7] of indefinite length.
    {"directoryNameValue", "A410300E310C300A0602A542A78004000000"},
    // An EDI party name whose partyName is of indefinite length.
    {"ediPartyName", "A507A180130141" "0000"},
    // An other-name whose value and its [0] are of indefinite length.
    {"otherName", "A00D0603550403A080308000000000"},
    // The alternative's own header of indefinite length.
    {"directoryNameOuter", "A480300E310C300A0602A542A78004000000" "0000"},
    // A fuzz finding: the outer [4], the name under a [4] of its own and an
    // empty relative name, each of indefinite length.
    {"emptyRdnUnderTaggedName", "A480A4803180000000000000"},
    // The relative name's set of indefinite length.
    {"rdnSet", "A410300E3180" ATV_A "0000"},
    // The distinguished name's sequence of indefinite length.
    {"distinguishedName", "A4103080" RDN_A "0000"},
    // Every level that takes the indefinite form at once.
    {"everyLevel", "A48030803180" ATV_A "0000" "0000" "0000"},
    // A relative name of two values in the order read (not the DER order),
    // of indefinite length.
    {"rdnSetReadOrder", "A41A30183180" ATV_B ATV_A "0000"},
};

// `in` read as a T writes back as it came; T's assigned and constructed
// copies, and a copy of the copy, write the same octets and compare equal.
template <class T>
void expectCopiesWriteWhatWasRead(const std::vector<char>& in)
{
    T value;
    ASSERT_EQ(value.readFromBuff(in.data(), static_cast<long>(in.size()), 0), static_cast<long>(in.size()));
    std::vector<char> read;
    ASSERT_GT(value.writeToVector(read), 0);
    ASSERT_EQ(read, in);

    T assigned;
    assigned = value;
    const T constructed(value);
    T again;
    again = constructed;
    for (const T* copy : {static_cast<const T*>(&assigned), &constructed, static_cast<const T*>(&again)}) {
        std::vector<char> out;
        ASSERT_GT(copy->writeToVector(out), 0);
        EXPECT_EQ(out, in);
        EXPECT_EQ(copy->getLength(), static_cast<long>(in.size()));
        EXPECT_TRUE(*copy == value);
    }
}

class GeneralNameCopy : public ::testing::TestWithParam<NameCase> {};

TEST_P(GeneralNameCopy, IndefiniteLengthPartsSurviveCopies)
{
    expectCopiesWriteWhatWasRead<GeneralName>(unhex(GetParam().hex));
}

INSTANTIATE_TEST_SUITE_P(Alternatives, GeneralNameCopy, ::testing::ValuesIn(kGeneralNames),
                         [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.what); });

// The same forms read as the name types themselves.
const NameCase kDistinguishedNames[] = {
    {"sequence", "3080" RDN_A "0000"},
    {"rdnSet", "300E3180" ATV_A "0000"},
    {"everyLevel", "30803180" ATV_A "0000" "0000"},
    {"twoRdns", "3080" RDN_A "310A" ATV_B "0000"},
};

class DistinguishedNameCopy : public ::testing::TestWithParam<NameCase> {};

TEST_P(DistinguishedNameCopy, IndefiniteLengthPartsSurviveCopies)
{
    expectCopiesWriteWhatWasRead<DistinguishedName>(unhex(GetParam().hex));
}

INSTANTIATE_TEST_SUITE_P(Forms, DistinguishedNameCopy, ::testing::ValuesIn(kDistinguishedNames),
                         [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.what); });

const NameCase kRelativeNames[] = {
    {"set", "3180" ATV_A "0000"},
    {"readOrder", "3180" ATV_B ATV_A "0000"},
    {"empty", "31800000"},
};

class RelativeNameCopy : public ::testing::TestWithParam<NameCase> {};

TEST_P(RelativeNameCopy, IndefiniteLengthPartsSurviveCopies)
{
    expectCopiesWriteWhatWasRead<RDname>(unhex(GetParam().hex));
}

INSTANTIATE_TEST_SUITE_P(Forms, RelativeNameCopy, ::testing::ValuesIn(kRelativeNames),
                         [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.what); });

// A name read in definite form still copies to its definite form after an
// indefinite one was copied into the same value: the form is the source's.
TEST(NameCopyForm, AssignmentTakesTheSourcesFormNotTheTargets)
{
    const std::vector<char> ndef = unhex("3080" RDN_A "0000");
    const std::vector<char> def = unhex(DN_A);
    DistinguishedName a, b;
    ASSERT_EQ(a.readFromBuff(ndef.data(), static_cast<long>(ndef.size()), 0), static_cast<long>(ndef.size()));
    ASSERT_EQ(b.readFromBuff(def.data(), static_cast<long>(def.size()), 0), static_cast<long>(def.size()));
    DistinguishedName target;
    target = a;
    target = b;
    std::vector<char> out;
    ASSERT_GT(target.writeToVector(out), 0);
    EXPECT_EQ(out, def);
}

}  // namespace
