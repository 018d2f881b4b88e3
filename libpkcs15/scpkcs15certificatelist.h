// Certificate directory files (CDF) and the card files holding certificates.
// What an entry does not say about its certificate (subject, issuer, serial
// number, key identifier, public key) is taken from the certificate itself.
#ifndef LIBPKCS15_SCPKCS15CERTIFICATELIST_H
#define LIBPKCS15_SCPKCS15CERTIFICATELIST_H

#include "MemFile.h"

#include "asnpkcs15commoncertificateattributes.h"
#include "asnpkcs15x509certificateattributes.h"
#include "scpkcs15objectlist.h"

typedef ASNPkcs15Object<ASNPkcs15CommonCertificateAttributes, ASNnull, ASNPkcs15X509CertificateAttributes>
    SCPkcs15CertificateRecord;

// The bytes of one certificate file, and whether they decode as one DER
// element (else they are handed out as they are).
class SCPkcs15X509CertificateObject : public SCPkcs15PathObjectInfo {
public:
    explicit SCPkcs15X509CertificateObject(SCCard* card = nullptr) : SCPkcs15PathObjectInfo(card) {}
    ~SCPkcs15X509CertificateObject() override = default;

    long ReadObjects(GenericFile* file, unsigned int size) override;
    void ClearObjects() override;
    long WriteObjects(GenericFile* file) const override;

    const std::vector<unsigned char>& Bytes() const { return m_bytes; }
    bool IsDecoded() const { return m_decoded; }
    // The certificate to write: its encoding.
    void SetCertificate(const unsigned char* der, size_t length);

private:
    std::vector<unsigned char> m_bytes;
    bool m_decoded = false;
};

class SCPkcs15CertificateList : public SCPkcs15ObjectList<SCPkcs15CertificateRecord> {
public:
    explicit SCPkcs15CertificateList(SCCard* card = nullptr, bool trusted = false);
    bool IsTrusted() const { return m_trusted; }
    void SetTrusted(bool trusted) { m_trusted = trusted; }

    long GetObjectAttribute(void* handle, SCPkcs15ObjectAttribute* attribute) override;
    long GetObjectValue(void* handle, SCPkcs15PathObjectInfo** valueFile, bool create) override;
    const ASNPkcs15Path* GetObjectValuePath(const SCPkcs15CertificateRecord* record) const override;

    long CreateIndirectCertObject(SCPkcs15CertificateRecord* record);
    // Sets the entry's value path, or picks the first free identifier from
    // 9000 in the directory file's DF when `path` is null.
    long ChangeObjectValuePath(void* handle, const ASNPkcs15Path* path);
    long CreateNewIndirectCertObjectValue(void* handle, SCFileLifeStatus lifeStatus, unsigned long long creationCode,
                                          const SCSecurityObjectInfo& securityInfo);
    // Gives the entry the existing certificate file at `path`.
    long AddNewIndirectCertObjectValue(const SCPath* path, void* handle);
    // Without object flags the card's access conditions of the CDF and of
    // the certificate file answer.
    long IsPrivateObject(void* handle) override;
    long IsReadOnlyObject(void* handle) override;

protected:
    long TypeOf(const SCPkcs15CertificateRecord& record) const override;
    const ASNPkcs15CommonObjectAttributes* CommonOf(const SCPkcs15CertificateRecord& record) const override;
    long TypedAttribute(const SCPkcs15CertificateRecord& record, SCPkcs15ObjectAttribute* attribute) const override;
    long SetTypedAttribute(SCPkcs15CertificateRecord& record, const SCPkcs15ObjectAttribute* attribute) override;

private:
    SCPkcs15X509CertificateObject* valueObjectOf(const SCPkcs15CertificateRecord& record) const;
    // The certificate's encoding, into `out`; 0, or an error code.
    long certificateBytes(SCPkcs15CertificateRecord& record, std::vector<unsigned char>& out);
    // An attribute taken from the certificate; `kept` when it cannot help.
    long fromCertificate(SCPkcs15CertificateRecord& record, SCPkcs15ObjectAttribute* attribute, long kept);

    unsigned short pinReferenceForWrites() const;

    bool m_trusted;
};

#endif
