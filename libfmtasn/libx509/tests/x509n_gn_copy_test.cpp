// Copies of general names whose raw parts were read with indefinite lengths:
// the copy compares equal and writes the octets that were read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gennames.h"

namespace {

std::vector<char> unhex(const std::string& h)
{
    std::vector<char> r;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        r.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return r;
}

struct NameCase {
    const char* what;  // the alternative, as a test name
    const char* hex;
};

const NameCase kNames[] = {
    // A directory name whose attribute value is [7] of indefinite length.
    {"directoryName", "A410300E310C300A0602A542A78004000000"},
    // An EDI party name whose partyName is of indefinite length.
    {"ediPartyName", "A507A180130141" "0000"},
    // An other-name whose value and its [0] are of indefinite length.
    {"otherName", "A00D0603550403A080308000000000"},
    // The alternative's own header of indefinite length.
    {"directoryNameOuter", "A480300E310C300A0602A542A78004000000" "0000"},
};

class GeneralNameCopy : public ::testing::TestWithParam<NameCase> {};

TEST_P(GeneralNameCopy, IndefiniteLengthPartsSurviveCopies)
{
    const std::vector<char> in = unhex(GetParam().hex);
    GeneralName g;
    ASSERT_EQ(g.readFromBuff(in.data(), static_cast<long>(in.size()), 0), static_cast<long>(in.size()));
    std::vector<char> read;
    ASSERT_GT(g.writeToVector(read), 0);
    ASSERT_EQ(read, in);

    GeneralName assigned;
    assigned = g;
    const GeneralName constructed(g);
    for (const GeneralName* copy : {static_cast<const GeneralName*>(&assigned), &constructed}) {
        std::vector<char> out;
        ASSERT_GT(copy->writeToVector(out), 0);
        EXPECT_EQ(out, in);
        EXPECT_TRUE(*copy == g);
    }
}

INSTANTIATE_TEST_SUITE_P(Alternatives, GeneralNameCopy, ::testing::ValuesIn(kNames),
                         [](const ::testing::TestParamInfo<NameCase>& i) { return std::string(i.param.what); });

}  // namespace
