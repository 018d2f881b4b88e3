// The card-side key object: a file-backed object that knows where a key of a
// PKCS#15 application lives on the card (a key file, or a key reference of
// the card operating system), in which layout its file is written, and how
// it is deleted. The RSA, EC and DSA-family objects derive from it.
#ifndef LIBPKCS15_SCPKCS15KEYOBJECT_H
#define LIBPKCS15_SCPKCS15KEYOBJECT_H

#include <cstdint>

#include "scpkcs15pathobjectinfo.h"

class SCPkcs15KeyObject : public SCPkcs15PathObjectInfo {
public:
    enum KeyType : std::int32_t { KEY_TYPE_NONE = -1, KEY_TYPE_RSA = 0, KEY_TYPE_EC = 1, KEY_TYPE_DSA = 2,
                                  KEY_TYPE_DH = 3, KEY_TYPE_KEA = 4 };
    // 0: the card operating system holds the key; 1 to 4 name file layouts
    // of each key class.
    enum KeyFormat : std::int32_t { KEY_FORMAT_UNKNOWN = -1, KEY_FORMAT_NATIVE = 0 };

    // Capability bits of the card information that the key objects test.
    static constexpr std::uint32_t CAP_GENERATE = 0x00000001;
    static constexpr std::uint32_t CAP_NEED_PUB = 0x00000002;
    static constexpr std::uint32_t CAP_PUB_NATIVE = 0x00000008;
    static constexpr std::uint32_t CAP_GEN_PUB_NATIVE = 0x00000020;
    static constexpr std::uint32_t CAP_GEN_PUB_NATIVE2 = 0x00000080;
    static constexpr std::uint32_t CAP_PUB_FROM_PRIVATE = 0x00008000;
    static constexpr std::uint32_t CAP_PUB_NO_FID = 0x04000000;
    static constexpr std::uint32_t CAP_BY_REFERENCE = 0x08000000;
    static constexpr unsigned char NO_KEY_REFERENCE = 0xFF;

    SCPkcs15KeyObject(SCCard* card, KeyType type);
    ~SCPkcs15KeyObject() override;

    void Clean(bool full) override;
    // Fills the in-memory key from what the card reveals of a native key.
    virtual long ReadNativeKey() = 0;

    KeyType GetKeyType() const { return m_keyType; }
    KeyFormat GetKeyFormat() const { return m_keyFormat; }
    void SetKeyFormat(KeyFormat format) { m_keyFormat = format; }
    bool IsLocal() const { return m_local; }
    void SetLocal(bool local) { m_local = local; }
    unsigned char GetKeyReference() const { return m_keyReference; }
    void SetKeyReference(unsigned char reference) { m_keyReference = reference; }
    bool IsNative() const { return m_keyFormat == KEY_FORMAT_NATIVE; }
    void SetNative() { m_keyFormat = KEY_FORMAT_NATIVE; }

    // Significant bits of a big-endian unsigned integer.
    static unsigned long GetBitCount(const unsigned char* value, unsigned long length);

    // The RSA capability word and the word of the EC and DSA-family keys of
    // the card information (0 when the card reports nothing).
    static std::uint32_t GetRsaCaps(const SCCardInfo_t& info);
    static std::uint32_t GetEcCaps(const SCCardInfo_t& info);

protected:
    enum DeleteRule { DELETE_FILE_FIRST, DELETE_REFERENCE_FIRST };
    // Deletes the key by file identifier or key reference in its directory,
    // with one PIN verification on a denied access. `byReferenceCaps` is the
    // capability word that says whether keys are addressed by reference.
    long RemoveKey(std::uint32_t byReferenceCaps, unsigned short kind, DeleteRule rule);
    // The absolute path, or the frame's error when there is none.
    long TakeAbsolutePath(SCPath& out);
    // The PIN verification that follows a denied card command; 0 when a
    // repetition is worth trying.
    long VerifyAfterDenial(SCPath* current);

    KeyType m_keyType;
    KeyFormat m_keyFormat;
    bool m_local;
    unsigned char m_keyReference;
};

#endif
