// The switches of the card simulator that the card-side key tests rely on:
// which commands a refusal catches, which answers get a flipped bit, and
// which arguments are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardsim_card.h"
#include "cardsim_switches.h"

namespace {

using cardsim::Bytes;

// Turns hex text into bytes for the commands and answers below. EXPECT_TRUE records a failure but
// does not stop, so a bad literal still hands on whatever is in b; the text in the message tells
// which literal it was.
Bytes apdu(const std::string& hex)
{
    Bytes b;
    EXPECT_TRUE(cardsim::fromHex(hex, &b)) << hex;
    return b;
}

// A command with `n` data bytes, short or extended.
Bytes command(unsigned char cla, unsigned char ins, unsigned char p1, unsigned char p2, std::size_t n, bool extended,
              bool le)
{
    Bytes c = {cla, ins, p1, p2};
    if (extended) {
        // The zero byte marks the extended form. The length follows in two bytes, high byte first,
        // so 35 data bytes give 00 00 23.
        c.push_back(0);
        c.push_back(static_cast<unsigned char>(n >> 8));
        c.push_back(static_cast<unsigned char>(n));
    } else {
        // One length byte reaches 255 at most. A larger n would be cut to its low eight bits while
        // n data bytes still follow.
        c.push_back(static_cast<unsigned char>(n));
    }
    c.insert(c.end(), n, 0x5A);
    if (le) {
        // A zero Le asks for the longest answer. It takes one byte in the short form and two in
        // the extended form, where the length field has already brought the leading zero.
        c.push_back(0);
        if (extended)
            c.push_back(0);
    }
    return c;
}

TEST(CardsimSwitches, ArgumentsAreReadOrRefused)
{
    // isSwitch is the return value and bad means a non-empty error text. The two are independent:
    // "refuse=" is recognised as a switch and yet refused, while "classic" is no switch and leaves
    // no error, so a true return alone does not mean that the argument was taken.
    struct Case {
        const char* arg;
        bool isSwitch;
        bool bad;
    } cases[] = {
        {"refuse=35", true, false},      {"refuse=35,20", true, false}, {"refuse=", true, true},
        {"refuse=0", true, true},        {"refuse=35,", true, true},    {"refuse=70000", true, true},
        {"refusesw=6A80", true, false},  {"refusesw=9000", true, true}, {"refusesw=6A", true, true},
        {"refusesw=61FF", true, true},   {"corrupt=1", true, false},    {"corrupt=2,5", true, false},
        {"corrupt=x", true, true},       {"endat=3", true, false},      {"endat=0", true, true},
        {"resetat=-1", true, true},      {"reinsert=500", true, false}, {"reinsert=", true, true},      {"cmdlog=", true, true},       {"image=/tmp/x", false, false},
        {"classic", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        // Fresh variables for each argument, so that an error text from one case cannot pass for
        // the error of the next.
        cardsim::Switches s;
        std::string error;
        EXPECT_EQ(cardsim::ParseSwitch(c.arg, &s, &error), c.isSwitch);
        EXPECT_EQ(!error.empty(), c.bad) << error;
    }
    cardsim::Switches s;
    std::string error;
    ASSERT_TRUE(cardsim::ParseSwitch("refusesw=6A80", &s, &error));
    // The four digits are read as hex and kept as one number, not as two bytes.
    EXPECT_EQ(s.refuseSw, 0x6A80);
    ASSERT_TRUE(cardsim::ParseSwitch("corrupt=2,5", &s, &error));
    EXPECT_EQ(s.corruptAnswers, (std::vector<unsigned long>{2, 5}));
}

// Only a signing command with data of a refused length is answered by the
// filter; others of that length, or signing commands of other lengths, go
// to the card.
TEST(CardsimSwitches, RefusalCatchesSigningCommandsOfTheLengthOnly)
{
    cardsim::Switches s;
    s.refuseLengths = {35};
    s.refuseSw = 0x6A80;
    // The match goes by the length of the data, whatever the form of the length field and with or
    // without Le. In the last row the header announces 0x23 = 35 bytes but 60 hex digits give only
    // 30, and such a command is not refused.
    struct Case {
        const char* name;
        Bytes cmd;
        bool refused;
    } cases[] = {
        {"PSO CDS, short, with Le", command(0x00, 0x2A, 0x9E, 0x9A, 35, false, true), true},
        {"PSO CDS, short, no Le", command(0x00, 0x2A, 0x9E, 0x9A, 35, false, false), true},
        {"PSO CDS, extended", command(0x00, 0x2A, 0x9E, 0x9A, 35, true, true), true},
        {"INTERNAL AUTHENTICATE", command(0x00, 0x88, 0x00, 0x00, 35, false, true), true},
        {"PSO CDS, chained class", command(0x10, 0x2A, 0x9E, 0x9A, 35, false, false), true},
        {"PSO CDS of 34 bytes", command(0x00, 0x2A, 0x9E, 0x9A, 34, false, true), false},
        {"PSO CDS of 36 bytes", command(0x00, 0x2A, 0x9E, 0x9A, 36, false, true), false},
        {"PSO DECIPHER of 35 bytes", command(0x00, 0x2A, 0x80, 0x86, 35, false, true), false},
        {"UPDATE BINARY of 35 bytes", command(0x00, 0xD6, 0x00, 0x00, 35, false, false), false},
        {"under secure messaging", command(0x0C, 0x2A, 0x9E, 0x9A, 35, false, true), false},
        {"length byte disagrees", apdu("002A9E9A23" + std::string(2 * 30, 'A')), false},
    };
    cardsim::CommandFilter filter(s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes answer;
        // Starts as true, so that EXPECT_FALSE shows that Before writes the flag also for commands
        // it lets through.
        bool reset = true;
        const auto step = filter.Before(c.cmd, &answer, &reset);
        EXPECT_FALSE(reset);
        EXPECT_EQ(step == cardsim::CommandFilter::Step::Answered, c.refused);
        if (c.refused) {
            EXPECT_EQ(answer, apdu("6A80"));
        }
    }
    // RefusesPlain is asked with the instruction, P1, P2 and data length alone, without a built
    // command. It has to agree with what Before does for the same values.
    EXPECT_TRUE(filter.RefusesPlain(0x2A, 0x9E, 0x9A, 35));
    EXPECT_FALSE(filter.RefusesPlain(0x2A, 0x9E, 0x9A, 20));
}

// The n-th successful signing answer gets one bit flipped, also when its
// data comes with GET RESPONSE; failed answers and other commands are not
// counted.
TEST(CardsimSwitches, CorruptionHitsTheNthSignatureOnly)
{
    cardsim::Switches s;
    // Signatures are counted from 1.
    s.corruptAnswers = {2, 4};
    // The filter carries its count from step to step, so the order of the rows below is part of
    // the test.
    cardsim::CommandFilter filter(s);
    const Bytes sign = command(0x00, 0x2A, 0x9E, 0x9A, 20, false, true);
    const Bytes read = apdu("00B0000010");
    const Bytes getResponse = apdu("00C0000004");
    // The flipped bit is the lowest one of the last data byte, just before the status word: 44
    // becomes 45 and D4 becomes D5. An answer of 6104 only announces data; the signature counts
    // once, and is changed, when GET RESPONSE brings that data.
    struct Step {
        const char* name;
        Bytes cmd;
        const char* answer;
        const char* expected;
    } steps[] = {
        {"first signature", sign, "112233449000", "112233449000"},
        {"a refused signature is not counted", sign, "6700", "6700"},
        {"a read is not counted", read, "112233449000", "112233449000"},
        {"second signature: flipped", sign, "112233449000", "112233459000"},
        {"third signature, its data still to come", sign, "6104", "6104"},
        {"GET RESPONSE carries it", getResponse, "A1B2C3D49000", "A1B2C3D49000"},
        {"fourth signature through GET RESPONSE", sign, "6104", "6104"},
        {"GET RESPONSE: flipped", getResponse, "A1B2C3D49000", "A1B2C3D59000"},
        {"GET RESPONSE after the signature was delivered", getResponse, "A1B2C3D49000", "A1B2C3D49000"},
        {"fifth signature", sign, "0F9000", "0F9000"},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        Bytes answer = apdu(st.answer);
        filter.After(st.cmd, &answer);
        EXPECT_EQ(cardsim::toHex(answer), st.expected);
    }
}

TEST(CardsimSwitches, EndAndResetCountEveryCommand)
{
    cardsim::Switches s;
    s.resetAt = 2;
    s.endAt = 3;
    cardsim::CommandFilter filter(s);
    // SELECT is no signing command, which shows that these two counters do not look at the kind of
    // command.
    const Bytes select = apdu("00A4000C023F00");
    Bytes answer;
    bool reset = false;
    EXPECT_EQ(filter.Before(select, &answer, &reset), cardsim::CommandFilter::Step::Process);
    EXPECT_FALSE(reset);
    // The reset is reported beside Process and not in its place: the second command still goes to
    // the card.
    EXPECT_EQ(filter.Before(select, &answer, &reset), cardsim::CommandFilter::Step::Process);
    EXPECT_TRUE(reset);
    EXPECT_EQ(filter.Before(select, &answer, &reset), cardsim::CommandFilter::Step::End);
}

}  // namespace
