// The journal's reader: entries the application writes read back whole and
// write the same bytes again; bytes no writer makes end the reading there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "libsmartcard/tests/scripted_reader.h"
#include "scpkcs15journal.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The mark goes in first because the reader yields nothing without it, and so the result can be
// compared with an input from its very first byte.
Bytes written(const std::vector<p15journal::Entry>& entries)
{
    Bytes out{p15journal::kJournalMark};
    for (const p15journal::Entry& e : entries)
        p15journal::addAnyEntry(out, e);
    return out;
}

struct Case {
    const char* name;
    const char* bytes;
    size_t entries;     // read up to the first that is not whole
    size_t wholeBytes;  // the bytes those entries take, mark included
};

// A new-file entry here takes nine bytes: kind, reference byte, path count 03 and three two-byte
// identifiers. The first case is therefore 1 + 2 * 9 = 19 bytes long, and the second 1 + 7 + 12 +
// 11 = 31.
const Case kCases[] = {
    {"new files", "4A 01 00 03 3F00 5015 5380 01 00 03 3F00 5015 5480", 2, 19},
    {"key, record and grown file",
     "4A 02 81 02 3F00 5015 03 00 09 81 01 71 3F00 5015 7000 04 00 03 3F00 5015 4402 0046", 3, 31},
    {"room after the entries", "4A 01 00 03 3F00 5015 A000 00 00 00 00", 1, 10},
    {"an entry cut short", "4A 01 00 03 3F00 5015 A000 01 00 03 3F00", 1, 10},
    {"no mark", "4B 01 00 03 3F00 5015 A000", 0, 0},
    {"a grown file with a reference byte", "4A 01 00 02 3F00 5015 04 01 02 3F00 4402 0046", 1, 8},
    {"a file with a reference byte", "4A 01 07 02 3F00 5015", 0, 0},
    {"a record identifier longer than written ones",
     "4A 03 00 47 00 43 "
     "0101010101010101010101010101010101010101010101010101010101010101"
     "0101010101010101010101010101010101010101010101010101010101010101 01 3F00",
     0, 0},
    {"a path longer than written ones", "4A 01 00 11 3F00 5015 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0001", 0, 0},
};

TEST(Pkcs15Journal, ReadsWhatTheWritersMakeAndStopsAtAnythingElse)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Bytes in = scripted::hex(c.bytes);
        const std::vector<p15journal::Entry> entries =
            p15journal::readEntries(in.data(), static_cast<unsigned int>(in.size()));
        ASSERT_EQ(entries.size(), c.entries);
        // written() puts the mark out even for an empty list, while the table gives 0 whole bytes
        // when nothing was read, so the comparison below would fail for these cases.
        if (c.entries == 0)
            continue;
        const Bytes again = written(entries);
        // The input is cut at wholeBytes, so zero room, a truncated entry or a refused one after
        // the good entries is not expected back. Hex text keeps a mismatch readable.
        EXPECT_EQ(scripted::toHex(again), scripted::toHex(Bytes(in.begin(), in.begin() + c.wholeBytes)));
    }
}

}  // namespace
