// The journal's format (see scpkcs15journal.h).
#include "scpkcs15journal.h"

namespace p15journal {

void addEntry(std::vector<unsigned char>& out, unsigned char kind, unsigned char reference, const SCPath& path)
{
    if (path.GetLength() == 0 || path.GetLength() > kMaxEntryIds)
        return;
    out.push_back(kind);
    out.push_back(reference);
    out.push_back(static_cast<unsigned char>(path.GetLength()));
    for (unsigned short i = 0; i < path.GetLength(); ++i) {
        out.push_back(static_cast<unsigned char>(path.GetIds()[i] >> 8));
        out.push_back(static_cast<unsigned char>(path.GetIds()[i]));
    }
}

void addRecordEntry(std::vector<unsigned char>& out, unsigned char list, unsigned char reference,
                    const unsigned char* id, unsigned int length, const SCPath& value)
{
    if (id == nullptr || length == 0 || length > kMaxRecordId || value.GetLength() == 0 ||
        value.GetLength() > kMaxEntryIds)
        return;
    out.push_back(kEntryRecord);
    out.push_back(list);
    out.push_back(static_cast<unsigned char>(2 + length + 2 * value.GetLength()));
    out.push_back(reference);
    out.push_back(static_cast<unsigned char>(length));
    out.insert(out.end(), id, id + length);
    for (unsigned short i = 0; i < value.GetLength(); ++i) {
        out.push_back(static_cast<unsigned char>(value.GetIds()[i] >> 8));
        out.push_back(static_cast<unsigned char>(value.GetIds()[i]));
    }
}

void addGrownEntry(std::vector<unsigned char>& out, const SCPath& path, unsigned int sizeBefore)
{
    const size_t at = out.size();
    addEntry(out, kEntryFile, 0, path);
    if (out.size() == at)
        return;
    out[at] = kEntryGrown;
    out.push_back(static_cast<unsigned char>(sizeBefore >> 8));
    out.push_back(static_cast<unsigned char>(sizeBefore));
}


std::vector<Entry> readEntries(const unsigned char* data, unsigned int length)
{
    std::vector<Entry> out;
    if (length == 0 || data[0] != kJournalMark)
        return out;
    unsigned int at = 1;
    while (at + 3 <= length && (data[at] == kEntryFile || data[at] == kEntryKey || data[at] == kEntryRecord ||
                                data[at] == kEntryGrown)) {
        const unsigned int n = data[at + 2];
        const unsigned int extra = data[at] == kEntryGrown ? 2 : 0;
        if (data[at] == kEntryRecord) {
            if (n < 2 || n > kMaxRecordEntry || at + 3 + n > length)
                break;
            const unsigned char* p = data + at + 3;
            const unsigned int idLength = p[1];
            const unsigned int pathBytes = n - 2 >= idLength ? n - 2 - idLength : 1;
            if (idLength == 0 || idLength > kMaxRecordId || pathBytes == 0 || pathBytes % 2 != 0 ||
                pathBytes / 2 > kMaxEntryIds)
                break;
            Entry e;
            e.kind = kEntryRecord;
            e.list = data[at + 1];
            e.reference = p[0];
            e.id.assign(p + 2, p + 2 + idLength);
            std::vector<unsigned short> ids(pathBytes / 2);
            for (unsigned int i = 0; i < ids.size(); ++i)
                ids[i] = static_cast<unsigned short>(p[2 + idLength + 2 * i] << 8 | p[3 + idLength + 2 * i]);
            if (!e.path.Set(ids.data(), static_cast<unsigned short>(ids.size())))
                break;
            out.push_back(e);
            at += 3 + n;
            continue;
        }
        if (n == 0 || n > kMaxEntryIds || at + 3 + 2 * n + extra > length)
            break;
        // Only a key's entry has a reference: any other byte there is no
        // entry the application wrote.
        if (data[at] != kEntryKey && data[at + 1] != 0)
            break;
        Entry e;
        e.kind = data[at];
        e.reference = data[at + 1];
        std::vector<unsigned short> ids(n);
        for (unsigned int i = 0; i < n; ++i)
            ids[i] = static_cast<unsigned short>(data[at + 3 + 2 * i] << 8 | data[at + 4 + 2 * i]);
        if (!e.path.Set(ids.data(), static_cast<unsigned short>(n)))
            break;
        if (extra != 0)
            e.sizeBefore = static_cast<unsigned int>(data[at + 3 + 2 * n] << 8 | data[at + 4 + 2 * n]);
        out.push_back(e);
        at += 3 + 2 * n + extra;
    }
    return out;
}

void addAnyEntry(std::vector<unsigned char>& out, const Entry& e)
{
    switch (e.kind) {
    case kEntryRecord: addRecordEntry(out, e.list, e.reference, e.id.data(), static_cast<unsigned int>(e.id.size()), e.path); break;
    case kEntryGrown: addGrownEntry(out, e.path, e.sizeBefore); break;
    case kEntryKey: addEntry(out, e.kind, e.reference, e.path); break;
    default: addEntry(out, e.kind, 0, e.path); break;
    }
}

}  // namespace p15journal
