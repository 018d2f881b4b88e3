// The SigG application of SetCOS 4.4.1 cards: its directory, the global data
// object file, the user's RSA key file, the user certificate and the root CA
// key files, created, filled, checked and deleted over one card; and the
// signature PIN (card reference 0x81).
#ifndef LIBPKCS15_SIGGAPP_H
#define LIBPKCS15_SIGGAPP_H

#include "libsmartcard/sc_card.h"

class SCFileHeader;
struct SCSecurityObjectInfo;

class SiggApp {
public:
    explicit SiggApp(SCCard* card) : m_card(card) {}
    ~SiggApp();
    SiggApp(const SiggApp&) = delete;
    SiggApp& operator=(const SiggApp&) = delete;

    bool IsCardSetCOS441() const;
    long ChangeDirToSigg();

    static const unsigned short* GetSigGAppPath(unsigned short* count);
    static const unsigned short* GetGDOFilePath(unsigned short* count);
    static const unsigned short* GetUserRsaPrivateKeyFilePath(unsigned short* count);
    static const unsigned short* GetUserCertificateFilePath(unsigned short* count);
    static const unsigned short* GetRootCaRsaPublicKeyFilePath(unsigned short* count);

    long GenerateUserRsaPrivateKey(int keyBits, const unsigned char* exponent, int exponentBits);
    long InitializeSignPin(const char* pin, int pinTries, const char* unblockCode, int unblockTries,
                           int unblockLimit);
    long VerifySignPin(const char* pin);
    long GetSignPinStatus();
    long ActivateProfile(bool) { return -1; }
    long ActivateFile(unsigned short fid);
    long ActivateCurrentFile();
    long UpdateBinaryFile(unsigned short fid, unsigned char* data, unsigned int length);
    long UpdateUserCertificateFile(unsigned char* data, unsigned int length)
    {
        return UpdateBinaryFile(0xC000, data, length);
    }
    long UpdateGDOFile(const char* holderName);
    long EraseBinaryFile(unsigned short fid);
    long EraseUserCertificateFile() { return EraseBinaryFile(0xC000); }
    long EraseUserRsaPrivateKey() { return EraseBinaryFile(0xEFD5); }

    long CreateProfile(unsigned int flags, int pinKind);
    long CreateSiggDir(unsigned int flags, int pinKind);
    long CreateUserRsaPrivateKeyFile(unsigned int flags);
    long CreateBinaryFile(unsigned short fid, int size, unsigned int flags, int pinRef);
    long CreateRootCaRsaPublicKeyFile(unsigned int flags, int size);
    long CreateUserCertificateFile(unsigned int flags, int size, int pinRef);
    long CreateGDOFile(unsigned int flags);

    // A bit mask (0x100 GDO missing, 0x200 directory missing, 0x1 free, 0x2
    // system key, 0x4 SO PIN, 0x8 user PIN) or a smart-card error code.
    long CheckDeleteProfileConditions(const SCSecurityObjectInfo& info);
    long DeleteProfile();

    // The system's exponent constants: GenerateUserRsaPrivateKey knows them
    // by address.
    static const unsigned char kExponent3[1];
    static const unsigned char kExponent65537[3];

private:
    long Usable() const;

    SCCard* m_card;
    SCFileHeader* m_dirHeader = nullptr;
};

#endif
