// The path-backed card file: base of every file of a PKCS#15 application
// (EF.ODF, EF.TokenInfo, the object directory files and the value files). It
// resolves its path against the application's directory, selects the file
// with as few SELECTs as it can, reads the file or the window its path names,
// rewrites, resizes, creates and deletes it, answers access questions from
// the card's access conditions and finds a free identifier for a new file.
// Decoding and encoding the contents belong to the derived classes.
#ifndef LIBPKCS15_SCPKCS15PATHOBJECTINFO_H
#define LIBPKCS15_SCPKCS15PATHOBJECTINFO_H

#include <cstdint>
#include <vector>

#include "MemFile.h"
#include "PtrList.h"
#include "libfmtasn/libasn/asnbool.h"
#include "libsmartcard/sc_card.h"
#include "libsmartcard/sc_path.h"

#include "asnpkcs15commonauthenticationobjectattributes.h"
#include "asnpkcs15object.h"
#include "asnpkcs15path.h"
#include "asnpkcs15pinattributes.h"
#include "scpkcs15err.h"

class SCPkcs15App;
class SCPkcs15ObjectAttribute;
class SCPkcs15ObjectAttributeList;

typedef ASNPkcs15Object<ASNPkcs15CommonAuthObjectAttributes, ASNnull, ASNPkcs15PinAttributes> SCPkcs15AuthObject;

class SCPkcs15PathObjectInfo {
public:
    enum StateFlags : std::uint32_t {
        STATE_CHANGED = 0x2000,
        STATE_READ_ATTEMPTED = 0x4000,
        STATE_IN_STEP = 0x8000,
    };
    // No creation parameters set.
    static constexpr unsigned long long kNoCreationTemplate = 0xFFFFFFFFull;
    // The most bytes one file operation moves.
    static constexpr unsigned int kMaxFileSize = 65535;

    explicit SCPkcs15PathObjectInfo(SCCard* card);
    SCPkcs15PathObjectInfo(const SCPkcs15PathObjectInfo&) = delete;
    SCPkcs15PathObjectInfo& operator=(const SCPkcs15PathObjectInfo&) = delete;

    // ---- virtual operations, in slot order ----
    virtual ~SCPkcs15PathObjectInfo();
    virtual void SetCard(SCCard* card);
    virtual void SetCreationParams(SCFileLifeStatus lifeStatus, unsigned long long accessTemplate,
                                   const SCSecurityObjectInfo& securityInfo);
    virtual void SetProtectingAuthObjectPointer(SCPkcs15AuthObject* auth);
    virtual void SetPkcs15AppPointer(SCPkcs15App* app);
    virtual long GetFileType();
    virtual long GetFileSize();
    virtual bool IsWritable(unsigned short ref, bool* exists);
    virtual bool IsReadable(unsigned short ref);
    virtual bool IsDeletable(unsigned short ref);
    virtual bool IsCryptoAvailable(unsigned short ref);
    virtual bool FileExists();
    virtual long ReadFromFile(bool force);
    virtual long ReadDataFromFile(MemFile* out, bool force);
    virtual long UpdateFile(const unsigned char* data, unsigned int length, SCPath* currentDir);
    virtual long RemoveFile();
    virtual PointerList* GetObjectList();
    virtual long FindNextMatchingObject(__ListPosition*& position, SCPkcs15ObjectAttributeList* criteria,
                                        void** found, bool publicOnly);
    virtual long GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute);
    virtual long GetObjectType(void* handle) const;
    virtual long GetObjectSize(void* handle);
    virtual long GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create);
    virtual long IsPrivateObject(void* handle);
    virtual long IsReadOnlyObject(void* handle);
    virtual long SetObjectAttribute(const SCPkcs15ObjectAttribute* attribute, void* handle);
    virtual long CreateNewObject(void** record, unsigned int objectType);
    virtual void DeleteNewObject(void* record);
    virtual long UpdateObject(void* handle);
    virtual long UpdateAllConnectedObjects();
    virtual long RestoreObject(void* handle, MemFile& in, long length) const;
    virtual long SaveObject(void* handle, MemFile& out) const;
    virtual long DestroyObject(void* handle, bool fromCard);
    virtual long RsaSign(void* handle, SCRsaSignType type, SCHashAlgo hash, const unsigned char* data,
                         unsigned int length, unsigned char* out, unsigned int* outLength);
    virtual long EcSign(void* handle, SCHashAlgo hash, const unsigned char* data, unsigned int length,
                        unsigned char* out, unsigned int* outLength);
    virtual long EcDecrypt(void* handle, const unsigned char* data, unsigned int length, unsigned char* out,
                           unsigned int* outLength);
    virtual long RsaDecrypt(void* handle, SCRsaDecryptType type, const unsigned char* data, unsigned int length,
                            unsigned char* out, unsigned int* outLength);
    virtual long ReadObjects(GenericFile* file, unsigned int size);
    virtual void ClearObjects();
    virtual long WriteObjects(GenericFile* file) const;
    virtual void Clean(bool full);
    // Takes what another program changed in this file on the card: a list
    // of records merges the card's contents, records still there keeping
    // their objects; the objects of records gone are named in `removed`
    // (freed). Other files take nothing.
    virtual long RefreshFromCard(std::vector<const void*>* removed);

    // ---- plain members ----
    // Refuses an index, a length or their sum above 65,535: a window must
    // lie inside what one file operation can address.
    bool SetPath(const ASNPkcs15Path* path);
    bool SetPath(const unsigned short* ids, unsigned short count, unsigned short index, unsigned short length);
    void SetPath(const SCPath& path, unsigned short index, unsigned short length);
    bool SetPath(unsigned short id, unsigned short index, unsigned short length);
    bool SetCurrentPath(const unsigned short* ids, unsigned short count);
    bool SetCurrentPath(const SCPath& path);
    const unsigned short* GetAbsolutePath(unsigned short* count);
    bool GetAbsolutePath(SCPath& out);
    long FindUnusedIdAndSetPath(unsigned short startId, const unsigned short* dir, unsigned short dirCount);
    long SelectFileByPath(const unsigned short* ids, unsigned short count, SCPath* currentDir, SCFileHeader** header);
    long SelectFileByPath(const SCPath& path, SCPath* currentDir, SCFileHeader** header);
    long ChangeDirByPath(const unsigned short* ids, unsigned short count, SCPath* currentDir, SCFileHeader** header);
    long ChangeDirByPath(const SCPath& path, SCPath* currentDir, SCFileHeader** header);
    long ReadBinaryFile(MemFile* out);
    long UpdateBinaryFile(const unsigned char* data, unsigned int length);
    long CreateAndWriteBinaryFile(const unsigned char* data, unsigned int length);
    // Writes `data` into a new binary file `newFid` beside this one, in the
    // same directory: made like this file when it is on the card
    // (`*existed` true), else from the creation parameters. This file is not
    // changed. ClassIC cards only (SC_E_UNSUPPORTED_FEATURE on others).
    long WriteBeside(unsigned short newFid, const unsigned char* data, unsigned int length, bool* existed);
    void ClearReadStatus();
    // Whether the file on the card differs from what this program last read
    // of it: 1 changed, 0 the same (or never read whole, or holding a change
    // of this program not written yet), < 0 the card's error. The file's
    // state and records stay as they are.
    long ChangedOnCard();
    static long ReadAsnObject(ASNobject* object, GenericFile* file, unsigned int maxLength);
    static long WriteAsnObject(const ASNobject* object, GenericFile* file);
    static unsigned long long GetPinReferenceFromPkcs15AuthObject(const SCPkcs15AuthObject* auth);

    const SCPath& GetPath() const { return m_path; }
    const SCPath& GetCurrentPath() const { return m_currentPath; }
    unsigned int GetPathIndex() const { return m_pathIndex; }
    unsigned int GetPathLength() const { return m_pathLength; }
    std::uint32_t GetStateFlags() const { return m_stateFlags; }
    void SetStateFlags(std::uint32_t f) { m_stateFlags = f; }
    long GetLastReadResult() const { return m_lastReadResult; }
    void SetLastReadResult(long r) { m_lastReadResult = r; }
    bool IsKnownMissing() const
    {
        return (m_stateFlags & STATE_READ_ATTEMPTED) != 0 && m_lastReadResult == SC_E_FILE_NOT_FOUND;
    }
    SCCard* GetCard() const { return m_pCard; }
    SCPkcs15App* GetPkcs15App() const { return m_pPkcs15App; }
    SCPkcs15AuthObject* GetProtectingAuthObject() const { return m_pProtectingAuthObject; }
    const SCFileHeader* GetFileHeader() const { return m_pFileHeader; }
    unsigned long long GetCreationAccessTemplate() const { return m_creationAccessTemplate; }

protected:
    SCPath m_path;
    std::uint32_t m_pathIndex;
    std::uint32_t m_pathLength;
    SCFileLifeStatus m_creationLifeStatus;
    unsigned long long m_creationAccessTemplate;
    SCSecurityObjectInfo m_creationSecurityInfo;
    std::uint32_t m_stateFlags;
    long m_lastReadResult;
    SCPath m_currentPath;
    SCFileHeader* m_pFileHeader;
    SCFileHeader* m_pDirHeader;
    SCCard* m_pCard;
    SCPkcs15App* m_pPkcs15App;
    SCPkcs15AuthObject* m_pProtectingAuthObject;
    // The contents of the last whole read (valid when m_seenValid).
    std::vector<unsigned char> m_seen;
    bool m_seenValid = false;

private:
    long walkIdentifiers(const unsigned short* ids, unsigned short count, SCPath* currentDir, SCFileHeader** header);
    long changeDirWalk(const unsigned short* ids, unsigned short count, SCPath* currentDir, SCFileHeader** header);
    long selectAndRead(const unsigned short* abs, unsigned short count, SCPath& tracker, MemFile* out);
    long writeOnce(const unsigned short* abs, unsigned short count, SCPath& tracker, const unsigned char* data,
                   unsigned int length);
    long analyse(const unsigned short* ids, unsigned short count, SCAccessInfo* infos, int infoCount,
                 bool withDirHeader, bool fileOnly);
};

// Equal octets, index and length present in both or neither, equal values.
bool CompareASNPkcs15Paths(const ASNPkcs15Path& a, const ASNPkcs15Path& b);

#endif
