// The writers of the operation report that need the certificate layer: times,
// integers, public keys, names, certificates, CRLs and OCSP responses.
#include "infofile.h"

#include <cstdio>
#include <memory>
#include <string>

#include "algnames.h"
#include "asnint.h"
#include "asngent.h"
#include "asnoids.h"
#include "crl.h"
#include "crldb.h"
#include "dname.h"
#include "dnutils.h"
#include "ocspresp.h"
#include "oidtbl.h"
#include "signcert.h"
#include "subpubki.h"
#include "x509ext.h"
#include "x509time.h"

namespace {

// Runs `body` between the opening and the closing tag of `caption`. The element
// is closed also when `body` throws, so that a failing writer leaves the
// report well-formed; the exception passes on.
template <class Body>
void element(InfoFile& w, const char* caption, Body body)
{
    // The name is converted once for both tags.
    const InfoFile::Tag tag(caption);
    w.writeOpeningTag(tag);
    try {
        body();
    } catch (...) {
        w.writeClosingTag(tag);
        throw;
    }
    w.writeClosingTag(tag);
}

// Makes the writer bare for the duration of `body` and clears the flag at the
// end (also when `body` throws).
template <class Body>
void bareWhile(InfoFile& w, Body body)
{
    w.bare = true;
    try {
        body();
    } catch (...) {
        w.bare = false;
        throw;
    }
    w.bare = false;
}

void writeTime(InfoFile& w, int year, int month, int day, int hour, int minute, int second)
{
    char text[96];
    std::snprintf(text, sizeof text, "%d.%2.2d.%2.2d %2.2d:%2.2d:%2.2d", year, month, day, hour, minute, second);
    w.write(text);
}

}  // namespace

void InfoFile::write(const X509time& t) { writeTime(*this, t.year, t.month, t.day, t.hour, t.minute, t.second); }

void InfoFile::write(const ASNgenTime& t) { writeTime(*this, t.year, t.month, t.day, t.hour, t.minute, t.second); }

void InfoFile::write(const ASNinteger& v)
{
    const long length = v.getContentsLength();
    std::size_t rest = 0;
    const unsigned char* p = NormalizeInt(reinterpret_cast<const unsigned char*>(v.getMemory()),
                                          length > 0 ? static_cast<std::size_t>(length) : 0, &rest);
    std::string text;
    if (rest <= 4) {
        const unsigned long value = static_cast<unsigned long>(rest == 0 ? 0 : Bytes2Dword(p, static_cast<int>(rest)));
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%lu (HEX: %04lX)", value, value);
        text = buffer;
    } else {
        std::string hex;
        ZUDAVARUVO::cs_Bin2Hex(p, static_cast<int>(rest), "", hex);
        text = "HEX: " + hex;
    }
    insertText(text.data(), text.size());
}

void InfoFile::write(const SubPubKeyInfo& key)
{
    element(*this, "Algorytm", [&] {
        std::string description;
        if (buildPublicKeyAlgoDescription(description, key.algorithm, true))
            write(description.c_str());
        write(' ');
        const int bits = key.keyBits();
        write(static_cast<unsigned long>(bits > 0 ? bits : 0));
    });
    element(*this, "Wartość klucza", [&] {
        const long length = key.subjectPublicKey.getContentsLength();
        const char* bytes = key.subjectPublicKey.getMemory();
        if (bytes != nullptr && length > 1) {
            std::string hex;
            ZUDAVARUVO::cs_Bin2Hex(reinterpret_cast<const unsigned char*>(bytes) + 1, static_cast<int>(length - 1), "",
                                   hex);
            write(hex.c_str());
        }
    });
}

void InfoFile::write(const DistinguishedName& name)
{
    const unsigned long count = name.getNumFields();
    for (unsigned long i = 0; i < count; ++i) {
        const AttributeValue* attr = name.getAttributeAtIndex(i);
        if (attr == nullptr)
            continue;
        char buffer[512];
        unsigned long length = sizeof buffer;
        long code = 0;
        const int r = attrValueToUtf8(*attr, &code, buffer, &length, nullptr);

        std::string tag;
        const char* caption = code != 0 ? charTypeToDescr(static_cast<char>(code)) : nullptr;
        if (caption != nullptr) {
            convertToTag(tag, caption);
        } else {
            std::string dotted;
            attr->type.convToString(dotted, nullptr);
            convertToTag(tag, dotted.c_str());
        }

        std::string piece = "<" + tag + ">";
        if (r == 0 && length <= sizeof buffer)
            report_xml::appendXmlText(piece, buffer, length);
        else
            piece += "Error encoding DN field string to UTF-8";
        piece += "</" + tag + ">";
        insertMarkup(std::move(piece));
    }
}

void InfoFile::write(const SignedCertificate& cert)
{
    const TBSCertificate& tbs = cert.tbsCertificate;
    bareWhile(*this, [&] {
        element(*this, "Certyfikat", [&] {
            element(*this, "Wersja", [&] { write(static_cast<long>(tbs.getVersion() + 1)); });
            element(*this, "Numer seryjny", [&] { write(tbs.serialNumber); });
            element(*this, "Identyfikator wyróżniający wystawcy certyfikatu", [&] { write(tbs.issuer); });
            element(*this, "Identyfikator wyróżniający właściciela certyfikatu", [&] { write(tbs.subject); });
            element(*this, "Ważny od", [&] { write(tbs.validity.notBefore); });
            element(*this, "Ważny do", [&] { write(tbs.validity.notAfter); });
            if (debugEnabled)
                element(*this, "Klucz publiczny", [&] { write(tbs.subjectPublicKeyInfo); });
            std::string algorithm;
            if (buildSignatureAlgoDescription(algorithm, cert.signatureAlgorithm, true) && !algorithm.empty())
                element(*this, "Algorytm podpisu", [&] { write(algorithm); });
        });
    });
}

void InfoFile::write(const SignedCertRevList& crl)
{
    const TBSCertRevList& tbs = crl.tbsCertList;
    bareWhile(*this, [&] {
        element(*this, "ListaCRL", [&] {
            element(*this, "Wystawca", [&] { write(tbs.issuer); });
            element(*this, "Ostatnia aktualizacja (UTC)", [&] { write(tbs.thisUpdate); });
            if (tbs.nextUpdatePresent)
                element(*this, "Następna aktualizacja (UTC)", [&] { write(tbs.nextUpdate); });
            element(*this, "Zawartość", [&] {
                switch (getCrlScope(tbs.crlExtensions.inner)) {
                case 0:
                    write("Unieważnienia wszystkich certyfikatów");
                    break;
                case 1:
                    write("Unieważnienia tylko certyfikatów urzędów");
                    break;
                case 2:
                    write("Unieważnienia tylko certyfikatów użytkowników");
                    break;
                default:
                    break;
                }
            });
            const Extension* number = tbs.crlExtensions.inner.findExtension(OID_CRL_NUMBER);
            if (number != nullptr) {
                ASNinteger value;
                if (value.readFromOctStr(&number->extnValue, 0) > 0)
                    element(*this, "Numer listy", [&] { write(value); });
            }
        });
    });
}

void InfoFile::write(const BasicOCSPResponse& response)
{
    const ResponseData& data = response.tbsResponseData;
    bareWhile(*this, [&] {
        if (data.responderID.getChosenIndex() == 0)
            element(*this, "Wystawca", [&] { write(data.responderID.byName.inner); });
        element(*this, "Utworzona (UTC)", [&] { write(data.producedAt); });
        for (__ListPosition* p = data.responses.GetHeadPosition(); p != nullptr;) {
            const SingleResponse* single = data.responses.GetNext(p);
            char hex[99] = "";
            single->certID.serialNumber.getHex(hex, sizeof hex, true);
            const std::string caption = std::string("NumerSeryjny:") + hex;
            element(*this, caption.c_str(), [&] {
                element(*this, "Ważna od (UTC)", [&] { write(single->thisUpdate); });
                if (single->nextUpdatePresent)
                    element(*this, "Ważna do (UTC)", [&] { write(single->nextUpdate.inner); });
            });
        }
    });
}

// The append operators of the writers above: the left writer's class filters,
// and the writer returned is of class 1 and not bare.
#define INFOFILE_APPEND(T)                      \
    InfoFile InfoFile::operator<<(const T& v)   \
    {                                           \
        if (passes())                           \
            write(v);                           \
        else                                    \
            activate();                         \
        return handle(false);                   \
    }

INFOFILE_APPEND(X509time)
INFOFILE_APPEND(ASNgenTime)
INFOFILE_APPEND(ASNinteger)
INFOFILE_APPEND(SubPubKeyInfo)
INFOFILE_APPEND(DistinguishedName)
INFOFILE_APPEND(SignedCertificate)
INFOFILE_APPEND(SignedCertRevList)
INFOFILE_APPEND(BasicOCSPResponse)

#undef INFOFILE_APPEND
