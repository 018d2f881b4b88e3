// EF.DIR (2F00 in the master file): the card's application templates in
// every form cards carry: plain templates, the SigG template, templates with
// the identifier and label tags exchanged, and a bare identifier followed by
// a bare path. Everything else is kept raw, and the file is written back in
// the order it was read.
#ifndef LIBPKCS15_SCPKCS15CARDDIR_H
#define LIBPKCS15_SCPKCS15CARDDIR_H

#include <vector>

#include "PtrList.h"
#include "libfmtasn/libasn/asnany.h"

#include "asnpkcs15dirrecord.h"
#include "asnsiggdirrecord.h"
#include "scpkcs15pathobjectinfo.h"

class SCPkcs15CardDir : public SCPkcs15PathObjectInfo {
public:
    explicit SCPkcs15CardDir(SCCard* card);
    ~SCPkcs15CardDir() override;

    // The size read, 0 for an empty file (nothing or padding first), or an
    // error; a malformed file leaves no record behind.
    long ReadObjects(GenericFile* file, unsigned int size) override;
    void ClearObjects() override;
    long WriteObjects(GenericFile* file) const override;

    void CleanAll();
    // No application record and no other record (the SigG record is not
    // counted).
    bool IsEmpty() const;

    const TypedPointerList<ASNPkcs15DIRRecord>& Records() const { return m_records; }
    const TypedPointerList<ASNany>& OtherRecords() const { return m_other; }
    bool HasRecord(const ASNPkcs15DIRRecord* record) const;
    // Appends a record (taking it) to the records and to the end of the file.
    bool AddRecord(ASNPkcs15DIRRecord* record);
    // Takes a record out and destroys it; a record made from a bare
    // identifier and path takes those two TLVs with it.
    void DeleteRecord(ASNPkcs15DIRRecord* record);

    bool HasSigG() const { return m_sigGPresent; }
    const ASNSigGDirRecord& SigG() const { return m_sigG; }
    bool BuildSigG(const char* label);

private:
    enum EntryKind { ENTRY_RECORD, ENTRY_OTHER, ENTRY_SIGG };
    struct Entry {
        EntryKind kind;
        const void* object;
    };
    // A record made from a bare identifier and path: written as those two.
    struct BarePair {
        const ASNPkcs15DIRRecord* record;
        ASNany* aid;
        ASNany* path;
    };

    long readLoop(GenericFile* file, unsigned int size);
    void eraseEntry(const void* object);

    TypedPointerList<ASNPkcs15DIRRecord> m_records;
    ASNSigGDirRecord m_sigG;
    bool m_sigGPresent;
    TypedPointerList<ASNany> m_other;
    std::vector<Entry> m_order;
    std::vector<BarePair> m_barePairs;
};

#endif
