// SecretKeyType: one secret-key directory entry. Three members are held at
// all times and one of them is chosen and encoded: the secret-key object of
// the genericSecretKey and [0] to [13] alternatives (its tag names which),
// otherKey [14], and the [15] object with a key-type identifier.
#ifndef LIBPKCS15_ASNPKCS15SECRETKEYTYPE_H
#define LIBPKCS15_ASNPKCS15SECRETKEYTYPE_H

#include "asnpkcs15secretkeyattributes.h"
#include "libfmtasn/libasn/asnany.h"

class ASNPkcs15SecretKeyType : public ASNobject {
public:
    enum KeyAlgo : int {
        ALGO_UNKNOWN = -1,
        ALGO_GENERIC = 0,
        ALGO_RC2 = 1,
        ALGO_RC4 = 2,
        ALGO_DES = 3,
        ALGO_DES2 = 4,
        ALGO_DES3 = 5,
        ALGO_CAST = 6,
        ALGO_CAST3 = 7,
        ALGO_CAST128 = 8,
        ALGO_RC5 = 9,
        ALGO_IDEA = 10,
        ALGO_SKIPJACK = 11,
        ALGO_BATON = 12,
        ALGO_JUNIPER = 13,
        ALGO_RC6 = 14,
        ALGO_AES = 15,
    };
    enum KeyStorage : int { STORAGE_DEFAULT = -1, STORAGE_KEY_OBJECT = 0, STORAGE_OTHER_KEY = 1, STORAGE_GENERIC_KEY = 2 };
    // Alternative indexes: 0 genericSecretKey, 1..14 [0]..[13], 15 [14], 16 [15].
    enum { ALTERNATIVES = 17 };

    explicit ASNPkcs15SecretKeyType(unsigned char tag = 0x30);
    ~ASNPkcs15SecretKeyType() override;

    long read(GenericFile* file, long maxLen, unsigned char readFlags) override;
    long write(GenericFile* file) const override;
    void computeDigest(LvHash* hash) const override;
    using ASNobject::computeDigest;
    long getLength() const override;
    int readAny(const ASNany* any) override;
    void clean() override;
    // Never called: the chosen member encodes the value.
    long read_contents(GenericFile* file, long length) override;
    long write_contents(GenericFile* file) const override;
    long lenOfBody() const override;
    unsigned char getDefaultTag() const override { return 0x30; }

    // A deep copy through the encoding; std::bad_alloc when it fails.
    ASNPkcs15SecretKeyType& operator=(const ASNPkcs15SecretKeyType& other);

    void setChosen(unsigned char tag);
    void setChosenIndex(int index);
    void setChosen(ASNobject* member);
    ASNobject* getChosen() const;
    unsigned char getChosenTag() const;
    int getChosenIndex() const;

    static int getKeyAlgoFromObjectId(const ASNobjectId& oid);
    static int getKeyAlgoFromObjectId(const char* dottedText);
    const ASNobjectId* getAlgoObjectId() const;
    int getKeyAlgo() const;
    // Bits; 0 when not known.
    unsigned long getKeyLength() const;

    ASNPkcs15CommonObjectAttributes* getCommonObjectAttributesPtr() const;
    ASNPkcs15CommonKeyAttributes* getCommonKeyAttributesPtr() const;
    ASNPkcs15CommonSecretKeyAttributes* getCommonSecretKeyAttributesPtr() const;
    ASNPkcs15ObjectValue<ASNoctstr>* getObjectValuePtr() const;

    bool buildIndirectValue(const ASNobjectId& keyType, const ASNPkcs15Path* path);
    bool buildIndirectValue(const char* dottedText, const ASNPkcs15Path* path);
    bool buildIndirectValue(int algo, int storage, const ASNPkcs15Path* path);
    bool buildDirectValue(const ASNobjectId& keyType, const unsigned char* bytes, unsigned long count);
    bool buildDirectValue(const char* dottedText, const unsigned char* bytes, unsigned long count);
    bool buildDirectValue(int algo, int storage, const unsigned char* bytes, unsigned long count);

    ASNPkcs15SecretKeyBody keyObject;
    ASNPkcs15OtherKey otherKey;
    ASNPkcs15SecretKeyObject<ASNPkcs15GenericKeyAttributes> genericKey;

private:
    enum Member : int { NONE = -1, KEY_OBJECT = 0, OTHER_KEY = 1, GENERIC_KEY = 2 };
    // The member a build by algorithm and storage goes to, or NONE.
    static int memberFor(int algo, int storage);
    ASNobject* member(int m) const;
    int readMember(const ASNany* element, unsigned char t);
    bool giveKeyType(int m, int algo);
    void chooseKeyObjectTag(unsigned char tag);
    bool setValue(int m, const ASNPkcs15Path* path, const unsigned char* bytes, unsigned long count, bool direct);

    unsigned char m_ownTag;
    int m_chosen;
};

#endif
