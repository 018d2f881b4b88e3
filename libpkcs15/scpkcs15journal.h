// The journal of a change in progress on a card, as its file holds it: the
// mark first (written last, as the first bytes of a file are), then the
// entries. Written by the application while the change goes on, read back by
// the sweep at the next connection.
#ifndef LIBPKCS15_SCPKCS15JOURNAL_H
#define LIBPKCS15_SCPKCS15JOURNAL_H

#include <vector>

#include "libsmartcard/sc_path.h"

namespace p15journal {

constexpr unsigned char kJournalMark = 0x4A;
// Entries: a file or directory made (kind, 0, count, identifiers), a key
// kept by reference in a directory (kind, reference, count, identifiers), or
// a record the change adds to a list (kind, list, length, then the key's
// reference or 0, the length of the record's identifier, the identifier and
// the identifiers of its value's path), or a file grown in place (kind, 0,
// count, identifiers, then its size before, two bytes).
constexpr unsigned char kEntryFile = 0x01;
constexpr unsigned char kEntryKey = 0x02;
constexpr unsigned char kEntryRecord = 0x03;
constexpr unsigned char kEntryGrown = 0x04;
constexpr unsigned int kMaxRecordId = 64;
constexpr unsigned int kMaxEntryIds = 16;
constexpr unsigned int kMaxRecordEntry = 2 + kMaxRecordId + 2 * kMaxEntryIds;

struct Entry {
    unsigned char kind = 0;
    unsigned char reference = 0;    // a key's reference (also of a record's key)
    SCPath path;                    // of the file, directory or record's value
    unsigned char list = 0;         // a record's list, by ODF kind
    std::vector<unsigned char> id;  // a record's identifier
    unsigned int sizeBefore = 0;    // of a grown file
};

// Each appends one entry to `out`; one that the format cannot hold (no path,
// too long a path or identifier) appends nothing.
void addEntry(std::vector<unsigned char>& out, unsigned char kind, unsigned char reference, const SCPath& path);
void addRecordEntry(std::vector<unsigned char>& out, unsigned char list, unsigned char reference,
                    const unsigned char* id, unsigned int length, const SCPath& value);
void addGrownEntry(std::vector<unsigned char>& out, const SCPath& path, unsigned int sizeBefore);
// Appends `e` as the writer above of its kind does.
void addAnyEntry(std::vector<unsigned char>& out, const Entry& e);

// The entries of a journal's bytes up to the first that is not whole (the
// mark missing: none). Every entry read is one the writers make, so that
// writing them again gives the bytes read.
std::vector<Entry> readEntries(const unsigned char* data, unsigned int length);

}  // namespace p15journal

#endif
