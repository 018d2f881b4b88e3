// A card driver double over an in-memory file system: every file command it
// is handed is logged in a short text form ("SELECT 5032", "CD 5015",
// "READ 8 16"), so that tests can state exactly which commands an operation
// sends. Switches make it a driver that cannot read at an offset, cannot
// resize, or refuses access.
#ifndef LIBPKCS15_TESTS_PKCS15_FAKECARD_H
#define LIBPKCS15_TESTS_PKCS15_FAKECARD_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "libsmartcard/sc_card.h"

namespace p15test {

// A reader with nothing behind it: connected, its lock does nothing.
class IdleReader : public SCReader {
public:
    // By the time this body runs the object is already an IdleReader, so virtual calls made from
    // here reach the overrides below. The same calls made from the SCReader constructor would not.
    IdleReader() : SCReader("idle")
    {
        Init(0);
        Connect(SC_RF_SHARED | SC_RF_PROTO_T1);
    }

protected:
    long _Init(unsigned long*) override { return SC_OK; }
    long _Release() override { return SC_OK; }
    long _WaitForChange(unsigned int, bool) override { return SC_OK; }
    // Whatever sharing mode and protocol were asked for, the flags come back as shared with T=1:
    // the old mode and protocol bits are cleared first, so that none of the request survives
    // beside the answer.
    long _Connect(unsigned long* flags) override
    {
        *flags = (*flags & ~(0x30ul | SC_RF_PROTO_MASK)) | SC_RF_SHARED | SC_RF_PROTO_T1;
        return SC_OK;
    }
    long _Disconnect(unsigned long*) override { return SC_OK; }
    long _CardState(unsigned char*, unsigned int*) override { return SC_OK; }
    long _Lock() override { return SC_OK; }
    long _Unlock() override { return SC_OK; }
    long _TransmitAPDU(unsigned char const*, unsigned int, unsigned char*, unsigned int*) override
    {
        // There is no card to answer a raw APDU, so one that gets this far ends in an error
        // instead of passing for a success.
        return SC_E_TRANSMISSION_FAILED;
    }
};

// The command methods log first and act afterwards, so a refused command still shows in the log.
// State is the map of files, the current DF (cwd) and the selected file (sel). A selection that
// fails leaves both as they were.
class FakeCard : public SCCard {
public:
    using Path = std::vector<unsigned short>;
    struct File {
        bool dir = false;
        std::vector<unsigned char> data;
        // The header's file type when not 0 (a DF is 1, an EF 2).
        int type = 0;
    };

    // The root exists from the start and is the current DF, but nothing is selected until a first
    // command selects something.
    FakeCard()
    {
        fs[{0x3F00}].dir = true;
        // Presence checks go to the idle reader: the card is always there.
        reader = &idle;
    }
    // The reader is a member: the base must not reach it once it is gone.
    ~FakeCard() override { reader = nullptr; }

    // Paths are written in full from 3F00, and parents are not added along the way. With only
    // {3F00, 5015, 5031} added, selecting that path works, but changing to 5015 by identifier
    // answers SC_E_FILE_NOT_FOUND.
    void addDir(const Path& p) { fs[p].dir = true; }
    // Adding a path a second time replaces its contents but keeps a type given through setType.
    void addFile(const Path& p, const std::vector<unsigned char>& data)
    {
        fs[p].dir = false;
        fs[p].data = data;
    }
    // A path not yet in the map is created here as an empty EF.
    void setType(const Path& p, int type) { fs[p].type = type; }
    // The pointer leads into the map itself: it shows later writes to the file and is valid until
    // that entry is erased. It is null for an unknown path.
    const File* file(const Path& p) const
    {
        auto it = fs.find(p);
        return it == fs.end() ? nullptr : &it->second;
    }
    std::string log() const
    {
        std::string s;
        for (const std::string& l : commands)
            s += (s.empty() ? "" : "; ") + l;
        return s;
    }
    // Only the log is emptied. Files, the selection, PIN counters and pinData carry over, so a
    // test can set up its state with commands and then log just the operation it is about.
    void clearLog() { commands.clear(); }

    bool offsetReads = true;
    bool canResize = true;
    long resizeRefusal = SC_E_UNSUPPORTED_FEATURE;
    // Non-zero: ERASE BINARY is refused with this code.
    long eraseRefusal = 0;
    bool writableCard = true;
    // A countdown, not a switch: with 2, the next two reads are denied and the third goes through
    // the usual checks.
    int denyReads = 0;
    // The DF an application identifier selects.
    Path aidDir;
    // When set: every DF of each identifier, in the order the card finds
    // them, and what it answers past the last one.
    std::vector<std::pair<std::string, Path>> aidDirs;
    // Position reached for each identifier, counted among its own entries of aidDirs only.
    std::map<std::string, size_t> aidCursor;
    long firstAidAnswer = SC_E_FILE_NOT_FOUND;
    long nextAidAnswer = SC_E_FILE_NOT_FOUND;
    // A selection of one of these paths fails with the code given.
    std::map<Path, long> failSelect;
    // Deleting one of these DFs fails with the code given.
    std::map<unsigned short, long> failDelete;
    int cardType = 0;
    int model = -1;
    long lifeStatus = 3;
    std::function<long(unsigned short)> freeId;

    // ---- the driver ----
    SCReader* GetAttachedReader() const override { return &idle; }
    long GetCardInfo(SCCardInfo_t* info) const override
    {
        std::memset(info, 0, sizeof *info);
        info->capabilities[8] = writableCard ? 1 : 0;
        info->cardType = cardType;
        info->model = model;
        return 0;
    }
    long GetCardLifeStatus() override { return lifeStatus; }
    // Goes straight to select, so a failSelect entry for the root has no effect here, while
    // selecting 3F00 by identifier does honour it.
    long ChangeDirToRoot(SCFileHeader** header) override
    {
        commands.push_back("ROOT");
        select({0x3F00}, header);
        return 0;
    }
    long SelectFileByPath(const unsigned short* p, unsigned short n, SCFileHeader** header) override
    {
        commands.push_back("SELECT_PATH" + ids(p, n));
        Path path(p, p + n);
        // Looked up before the file itself, so a test can give a path its own error code whether
        // or not the file exists.
        auto bad = failSelect.find(path);
        if (bad != failSelect.end())
            return bad->second;
        if (fs.find(path) == fs.end())
            return SC_E_FILE_NOT_FOUND;
        select(path, header);
        return 0;
    }
    long SelectFileById(unsigned short fid, SCFileHeader** header) override
    {
        commands.push_back("SELECT" + ids(&fid, 1));
        return byId(fid, header, false);
    }
    long ChangeDirById(unsigned short fid, SCFileHeader** header) override
    {
        commands.push_back("CD" + ids(&fid, 1));
        return byId(fid, header, true);
    }
    long ChangeDirByPath(const unsigned short* p, unsigned short n, SCFileHeader** header) override
    {
        commands.push_back("CD_PATH" + ids(p, n));
        Path path(p, p + n);
        auto it = fs.find(path);
        if (it == fs.end())
            return SC_E_FILE_NOT_FOUND;
        if (!it->second.dir)
            return SC_E_INVALID_FILE_TYPE;
        select(path, header);
        return 0;
    }
    long ChangeDirByName(const unsigned char* aid, unsigned short n, unsigned char p2, SCFileHeader** header) override
    {
        commands.push_back("CD_NAME " + std::to_string(n) + (p2 == 0x02 ? " NEXT" : ""));
        if (!aidDirs.empty()) {
            // Occurrences of one identifier in order; P2 02 asks for the next.
            const std::string key(reinterpret_cast<const char*>(aid), n);
            size_t& at = aidCursor[key];
            // A first selection restarts at 0, a next one moves on by one. With entries A:d1,
            // B:d2, A:d3, a first selection of A gives d1. The next sets the cursor to 1, passes
            // d1 (seen 0), skips B and gives d3 (seen 1). One more finds no entry and returns
            // nextAidAnswer.
            at = p2 == 0x02 ? at + 1 : 0;
            size_t seen = 0;
            for (const auto& e : aidDirs) {
                if (e.first != key)
                    continue;
                if (seen++ != at)
                    continue;
                if (fs.find(e.second) == fs.end())
                    return SC_E_FILE_NOT_FOUND;
                select(e.second, header);
                return 0;
            }
            return p2 == 0x02 ? nextAidAnswer : firstAidAnswer;
        }
        // Without a list, the identifier's bytes are not compared: aidDir answers for whichever
        // one is sent, provided it is set and exists.
        auto it = fs.find(aidDir);
        if (aidDir.empty() || it == fs.end())
            return SC_E_FILE_NOT_FOUND;
        select(aidDir, header);
        return 0;
    }
    long ReadBinaryFilePart(unsigned short offset, unsigned char* buffer, unsigned short size) override
    {
        commands.push_back("READ " + std::to_string(offset) + " " + std::to_string(size));
        // Only a non-zero offset is refused, so a caller can still fall back to reading from the
        // start of the file.
        if (!offsetReads && offset != 0)
            return SC_E_UNSUPPORTED_FEATURE;
        return readAt(offset, buffer, size);
    }
    long ReadBinaryFile(unsigned char* buffer, unsigned short size) override
    {
        commands.push_back("READ 0 " + std::to_string(size));
        return readAt(0, buffer, size);
    }
    long WriteBinaryFile(const unsigned char* data, unsigned short size) override
    {
        commands.push_back("WRITE " + std::to_string(size));
        File* f = selected();
        if (f == nullptr || f->dir)
            return SC_E_BAD_USAGE;
        // Writing starts at offset 0 and does not extend the file, so a longer content needs a
        // resize first. A shorter one leaves the tail alone: 5 bytes into an 8-byte file keep the
        // last 3.
        if (size > f->data.size())
            return SC_E_INVALID_FILE_OFFSET;
        // An empty write may come with a null pointer, which memcpy does not allow even for a
        // count of 0.
        if (size != 0)
            std::memcpy(f->data.data(), data, size);
        return size;
    }
    long EraseBinaryFile() override
    {
        commands.push_back("ERASE");
        if (eraseRefusal != 0)
            return eraseRefusal;
        File* f = selected();
        if (f == nullptr)
            return SC_E_BAD_USAGE;
        // Erasing sets the bytes to 00 and keeps the length, so the file can be written again
        // without a resize.
        std::fill(f->data.begin(), f->data.end(), 0);
        return 0;
    }
    long ResizeBinaryFile(unsigned short fid, int size, SCFileHeader** header) override
    {
        commands.push_back("RESIZE" + ids(&fid, 1) + " " + std::to_string(size));
        if (!canResize)
            return resizeRefusal;
        File* f = selected();
        if (f == nullptr)
            return SC_E_FILE_NOT_FOUND;
        // Growing adds 00 bytes at the end and shrinking cuts the tail: 8 to 12 keeps the old 8
        // bytes and adds four zeros.
        f->data.resize(static_cast<size_t>(size));
        if (header != nullptr)
            *header = makeHeader(*f, fid);
        return 0;
    }
    long CreateBinaryFile(int size, unsigned short fid, SCFileLifeStatus, unsigned long long, const SCSecurityObjectInfo&,
                          SCFileHeader** header) override
    {
        commands.push_back("CREATE" + ids(&fid, 1) + " " + std::to_string(size));
        // The new file goes into the current DF and becomes the selected file, ready for a write.
        // If the identifier is already there, its contents are replaced by zeros and no error is
        // given.
        Path p = cwd;
        p.push_back(fid);
        fs[p].dir = false;
        fs[p].data.assign(static_cast<size_t>(size), 0);
        sel = p;
        if (header != nullptr)
            *header = makeHeader(fs[p], fid);
        return 0;
    }
    long DeleteFileById(unsigned short fid) override
    {
        commands.push_back("DELETE" + ids(&fid, 1));
        Path p = cwd;
        p.push_back(fid);
        // The selection is not moved. If the deleted file was the selected one, sel now names a
        // missing entry, and reads and writes answer SC_E_BAD_USAGE until something else is
        // selected.
        if (fs.erase(p) == 0)
            return SC_E_FILE_NOT_FOUND;
        return 0;
    }
    // A DF with files below it is refused, as a card does; deleting with
    // contents removes the named files first.
    long DeleteDir(unsigned short fid) override
    {
        commands.push_back("DELETE_DF" + ids(&fid, 1));
        auto bad = failDelete.find(fid);
        if (bad != failDelete.end())
            return bad->second;
        return eraseDir(fid);
    }
    long DeleteDirWithContents(unsigned short fid, const SCSecurityObjectInfo&, const unsigned short* children,
                               unsigned short count, unsigned long long) override
    {
        commands.push_back("DELETE_DF_WITH" + ids(&fid, 1) + " " + std::to_string(count));
        Path dir = cwd;
        dir.push_back(fid);
        // Identifiers with no file are passed over silently. Whatever is not named stays and makes
        // eraseDir refuse: with 5031 and 5032 in the DF and only 5031 named, 5031 is gone and the
        // answer is SC_E_DIR_NOT_EMPTY.
        for (unsigned short i = 0; i < count; ++i) {
            Path child = dir;
            child.push_back(children[i]);
            fs.erase(child);
        }
        return eraseDir(fid);
    }
    // PINs by reference: values are checked, never logged (the log shows the
    // reference and the length only); what was sent is kept in pinData.
    long VerifyPin(unsigned char ref, const char* value, int length) override
    {
        commands.push_back("VERIFY " + hex(ref) + (value == nullptr ? " status" : " " + std::to_string(length)));
        auto it = pins.find(ref);
        if (it == pins.end())
            return SC_E_FILE_NOT_FOUND;
        Pin& p = it->second;
        if (!p.initialised)
            return SC_E_PIN_NOT_INITIALIZED;
        if (p.tries == 0)
            return SC_E_PIN_BLOCKED;
        // A null value asks for the status: 0 when verified, otherwise the tries left. An
        // uninitialised or blocked PIN has already been answered above, so the count here is not
        // 0. Nothing is added to pinData.
        if (value == nullptr)
            return verified.count(ref) ? 0 : p.tries;
        return check(p, ref, sent(value, length));
    }
    long ChangePin(unsigned char ref, const char* oldValue, const char* newValue, int oldLength,
                   int newLength) override
    {
        commands.push_back("CHANGE " + hex(ref) + " " + std::to_string(oldLength) + " " + std::to_string(newLength));
        auto it = pins.find(ref);
        if (it == pins.end())
            return SC_E_FILE_NOT_FOUND;
        if (it->second.tries == 0)
            return SC_E_PIN_BLOCKED;
        // The old value goes through the same check as a verification: a wrong one costs a try and
        // drops the verified state, a right one restores the counter and marks the PIN verified.
        // The new value reaches pinData only after that succeeds.
        const long r = check(it->second, ref, sent(oldValue, oldLength));
        if (r == 0)
            it->second.value = sent(newValue, newLength);
        return r;
    }
    long UnblockPin(unsigned char ref, const char* puk, const char* newValue, int pukLength,
                    int newLength) override
    {
        commands.push_back("UNBLOCK " + hex(ref) + " " + std::to_string(pukLength) + " " +
                           std::to_string(newLength));
        auto it = pins.find(ref);
        if (it == pins.end())
            return SC_E_FILE_NOT_FOUND;
        Pin& p = it->second;
        // The PIN's own counter is not consulted, since a blocked PIN is the usual case here, and
        // a wrong PUK costs no try.
        if (sent(puk, pukLength) != p.puk)
            return SC_E_VERIFY_FAILED;
        if (newValue != nullptr && newValueRefusal != 0)
            return newValueRefusal;
        // Reached only after both refusals, so a failed unblocking leaves counter and value alone.
        // With a null new value just the counter is restored and the old PIN stays valid.
        p.tries = p.maxTries;
        if (newValue != nullptr)
            p.value = sent(newValue, newLength);
        return 0;
    }
    long ForgetPin(unsigned char ref) override
    {
        commands.push_back("FORGET " + hex(ref));
        if (!canForget)
            return SC_E_UNSUPPORTED_FEATURE;
        verified.erase(ref);
        return 0;
    }
    // The counter runs down from maxTries, and 0 means blocked.
    struct Pin {
        std::string value;
        std::string puk;
        int tries = 3;
        int maxTries = 3;
        bool initialised = true;
    };
    std::map<unsigned char, Pin> pins;
    // Non-zero: an unblocking that sets a new value is refused with this
    // code (the PIN stays as it was).
    long newValueRefusal = 0;
    std::set<unsigned char> verified;
    // Values in the order they were sent, PUKs included.
    std::vector<std::string> pinData;
    bool canForget = true;
    // Files read only after their PIN was verified.
    std::map<Path, unsigned char> readPin;

    long FindUnusedFileIdentifier(const unsigned short*, unsigned short, unsigned short start) override
    {
        commands.push_back("FREE" + ids(&start, 1));
        return freeId ? freeId(start) : SC_E_FILE_NOT_FOUND;
    }

    // Mutable because GetAttachedReader is const but must hand out a pointer to a non-const
    // reader.
    mutable IdleReader idle;
    // Keyed by the full path from 3F00. The tree exists only through these keys: a file is inside
    // a DF when its path begins with the DF's path.
    std::map<Path, File> fs;
    Path cwd{0x3F00};
    Path sel;
    std::vector<std::string> commands;

private:
    static std::string hex(unsigned char b)
    {
        char cell[4];
        std::snprintf(cell, sizeof cell, "%02X", b);
        return cell;
    }
    // A negative length means the text ends at its NUL; otherwise exactly that many bytes are
    // taken, zeros included. "1234" gives "1234" with -1 and "12" with 2. Null is recorded as an
    // empty string.
    std::string sent(const char* value, int length)
    {
        std::string v = value == nullptr ? std::string() : length < 0 ? std::string(value) : std::string(value, length);
        pinData.push_back(v);
        return v;
    }
    // Callers must turn away a PIN with no tries left first, or the counter would drop below 0 and
    // miss the blocked case. From 3 tries, two wrong values answer SC_E_VERIFY_FAILED and the
    // third SC_E_PIN_BLOCKED.
    long check(Pin& p, unsigned char ref, const std::string& v)
    {
        if (v == p.value) {
            p.tries = p.maxTries;
            verified.insert(ref);
            return 0;
        }
        verified.erase(ref);
        return --p.tries == 0 ? SC_E_PIN_BLOCKED : SC_E_VERIFY_FAILED;
    }
    // Each identifier brings its own leading space, so the result is appended directly to a
    // command's name, and an empty path adds nothing.
    static std::string ids(const unsigned short* p, unsigned short n)
    {
        std::string s;
        char cell[8];
        for (unsigned short i = 0; i < n; ++i) {
            std::snprintf(cell, sizeof cell, " %04X", p[i]);
            s += cell;
        }
        return s;
    }
    // Every call allocates a new header that is not kept here, so it belongs to the caller.
    static SCFileHeader* makeHeader(const File& f, unsigned short fid)
    {
        // Card-specific types (key files) are told by the header alone.
        struct TypedHeader : SCFileHeader {
            explicit TypedHeader(unsigned short t) : SCFileHeader(0x62), type(t) {}
            unsigned short GetType() const override { return type; }
            unsigned short type;
        };
        SCFileHeader* h = f.type > 7 ? new TypedHeader(static_cast<unsigned short>(f.type)) : new SCFileHeader(0x62);
        h->SetFid(fid);
        // A DF reports 1 whatever small type it was given; an EF reports its own type, or 2 when
        // none was set. Types above 7 are left to the override in TypedHeader.
        if (f.type <= 7)
            h->SetType(f.dir ? 1 : f.type != 0 ? f.type : 2);
        h->SetSize(static_cast<unsigned short>(f.data.size()));
        return h;
    }
    // The path must be non-empty and already in the map, because fs[p] would otherwise create it;
    // callers check first. Selecting a file makes its parent the current DF, so after
    // 3F00/5015/5032 its neighbour 5031 can be selected by identifier.
    void select(const Path& p, SCFileHeader** header)
    {
        const File& f = fs[p];
        sel = p;
        if (f.dir)
            cwd = p;
        else
            cwd = Path(p.begin(), p.end() - 1);
        if (header != nullptr)
            *header = makeHeader(f, p.back());
    }
    // Looks only directly below the current DF, except that 3F00 leads to the root from anywhere.
    // Inside 5015, asking for 5015 again looks for 3F00/5015/5015.
    long byId(unsigned short fid, SCFileHeader** header, bool dirOnly)
    {
        Path p = cwd;
        if (fid == 0x3F00)
            p = {0x3F00};
        else
            p.push_back(fid);
        auto bad = failSelect.find(p);
        if (bad != failSelect.end())
            return bad->second;
        auto it = fs.find(p);
        if (it == fs.end())
            return SC_E_FILE_NOT_FOUND;
        if (dirOnly && !it->second.dir)
            return SC_E_INVALID_FILE_TYPE;
        select(p, header);
        return 0;
    }
    long eraseDir(unsigned short fid)
    {
        Path dir = cwd;
        dir.push_back(fid);
        if (fs.find(dir) == fs.end())
            return SC_E_FILE_NOT_FOUND;
        // Finds entries at any depth whose path begins with this DF's. The length test comes
        // first: it keeps the DF from matching itself and keeps std::equal from running past a
        // shorter path.
        for (const auto& e : fs)
            if (e.first.size() > dir.size() && std::equal(dir.begin(), dir.end(), e.first.begin()))
                return SC_E_DIR_NOT_EMPTY;
        fs.erase(dir);
        return 0;
    }
    File* selected()
    {
        auto it = fs.find(sel);
        return it == fs.end() ? nullptr : &it->second;
    }
    long readAt(unsigned short offset, unsigned char* buffer, unsigned short size)
    {
        // Comes before the other checks, so a read that would have failed anyway also uses up one
        // denial.
        if (denyReads > 0) {
            --denyReads;
            return SC_E_ACCESS_DENIED;
        }
        auto guard = readPin.find(sel);
        if (guard != readPin.end() && verified.count(guard->second) == 0)
            return SC_E_ACCESS_DENIED;
        File* f = selected();
        if (f == nullptr || f->dir)
            return SC_E_BAD_USAGE;
        // An offset equal to the size is allowed and reads 0 bytes; one beyond it is an error.
        // Near the end the count is cut short: 8 bytes asked at offset 16 of a 20-byte file return
        // 4.
        if (offset > f->data.size())
            return SC_E_INVALID_FILE_OFFSET;
        size_t n = f->data.size() - offset;
        if (n > size)
            n = size;
        if (n != 0)
            std::memcpy(buffer, f->data.data() + offset, n);
        return static_cast<long>(n);
    }
};

}  // namespace p15test

#endif
