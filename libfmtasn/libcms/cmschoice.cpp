// Certificate choices of the signed-data certificate set.
#include "cmschoice.h"

CertChoiceRaw::CertChoiceRaw(unsigned char t) : ASNany(t)
{
    flags |= ASN_FLAG_CONSTRUCTED | ASN_FLAG_TAGGED;
    defaultTag = 0x30;
}

CertChoiceRaw::~CertChoiceRaw() {}

long CertChoiceRaw::read(GenericFile* file, long maxLen, unsigned char readFlags)
{
    std::int64_t pos = file->get_pos();
    unsigned char b = 0;
    std::uint64_t got = 0;
    long r = EASN_NOMATCH;
    if (file->read(1, &b, &got) == -1 || file->set_pos(pos) != 0)
        r = EASN_FILE;
    else if (got == 1 && ((b ^ expectedTag) & ~0x20) == 0)
        return ASNany::read(file, maxLen, readFlags);
    resetAfterFailedRead();
    return r;
}

CertificateChoices::CertificateChoices(unsigned char t)
    : ASNchoice(t), certificate(), extendedCertificate(0xA0), v1AttrCert(0xA1), v2AttrCert(0xA2), other(0xA3)
{
    m_list[0] = &certificate;
    m_list[1] = &extendedCertificate;
    m_list[2] = &v1AttrCert;
    m_list[3] = &v2AttrCert;
    m_list[4] = &other;
    m_list[5] = nullptr;
}

CertificateChoices::~CertificateChoices() {}

CertificateChoices& CertificateChoices::operator=(const CertificateChoices& other)
{
    ASNchoice::operator=(other);
    return *this;
}

ASNobject** CertificateChoices::getAllowedList() const { return const_cast<ASNobject**>(m_list); }
