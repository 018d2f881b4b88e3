// Name text utilities of the core: distinguished names, relative distinguished
// names and single attribute values as UTF-8 text (and in the local 8-bit
// encoding), attribute values built from text, and the e-mail addresses of a
// certificate.
//
// Buffer protocol of the UTF-8 renderers: `length` points to the capacity of
// `buffer` on entry. With a null buffer it receives the size needed (terminating
// zero included). When the text fits it is written with its zero and `length`
// receives the text length; otherwise `length` receives the size needed and the
// result is DNU_BUFFER_TOO_SMALL.
#ifndef SRC_DNUTILS_H
#define SRC_DNUTILS_H

#include <string>

#include "PtrList.h"
#include "libfmtasn/libasn/asnany.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libasn/asnobjid.h"
#include "libfmtasn/libx509/dname.h"

class SignedCertificate;

// Results of the text functions.
enum {
    DNU_OK = 0,
    DNU_UNDECODABLE = 33,        // a postal address that does not decode
    DNU_BUFFER_TOO_SMALL = 34,   // `length` holds the size needed
    DNU_HEX = 35,                // not a convertible string: written in hexadecimal (or nothing converted)
    DNU_UNKNOWN_TYPE = 36        // type outside the attribute table: written as a dotted identifier
};

// Bits of the caller's warning word.
enum : unsigned long {
    DNU_WARN_UNKNOWN_TYPE = 0x10,
    DNU_WARN_HEX_POSTAL_LINE = 0x20
};

// Results of addFieldToDN.
enum {
    DNU_FIELD_ADDED = 0,
    DNU_FIELD_NOT_BUILT = 1,     // the value cannot be built or added
    DNU_FIELD_BAD_INPUT = 2      // bad arguments or undecodable input
};

// `n` bytes as 2n upper-case hexadecimal digits and a zero; `out` holds 2n+1 bytes.
void bufToHex(const char* data, int n, char* out);
// Content octets of the INTEGER in upper-case hexadecimal, one leading 00 octet
// dropped; "00" for empty content. `out` holds twice the content length plus one.
void asnIntToHex(ASNinteger& value, char* out);

// One attribute value as UTF-8 by its universal tag: DNU_OK, DNU_BUFFER_TOO_SMALL
// or DNU_HEX.
int asnStringToUtf8(const ASNany& value, char* buffer, unsigned long* length);
// The type label: short (shortLabel) or long label of the type's code, or the
// dotted identifier (DNU_UNKNOWN_TYPE when written into a buffer).
int attrTypeToUtf8(const AttributeValue& attr, char* buffer, unsigned long* length, bool shortLabel);
// The value; stores the type's one-letter code (0 when not in the table) through
// `code` and ORs DNU_WARN_* bits into `warnings` (both may be null).
int attrValueToUtf8(const AttributeValue& attr, long* code, char* buffer, unsigned long* length,
                    unsigned long* warnings);
// label=value.
int attrTypeAndValueToUtf8(const AttributeValue& attr, char* buffer, unsigned long* length, bool shortLabel);
// Every attribute of the name in DN order, separated by CR LF (crlf) or by
// `separator` and a space.
int dnToUtf8(const DistinguishedName& dn, char* buffer, unsigned long* length, bool crlf, bool shortLabel,
             char separator);
// The same as a string; empty on any failure.
std::string dnToUtf8String(const DistinguishedName& dn, bool crlf, bool shortLabel, char separator);
// dnToUtf8 with ';' converted to the process locale's encoding: true and a new[]
// array the caller deletes, or false and nothing allocated.
bool dnToAnsi(const DistinguishedName& dn, char** out, bool crlf, bool shortLabel);
// The attributes of one RDN, separated by CR LF (crlf) or by "; ".
int rdnToUtf8(const RDname& rdn, char* buffer, unsigned long* length, bool crlf, bool shortLabel);
bool rdnToAnsi(const RDname& rdn, char** out, bool crlf, bool shortLabel);

// Builds the value of an attribute of the given type from `length` bytes:
// with derFlag the bytes are the value's own BER element; otherwise a
// x500UniqueIdentifier is a BIT STRING of the bytes, internationalISDNNumber a
// NumericString, emailAddress an IA5String, countryName a PrintableString, and
// every other type a UTF8String of the bytes (textKind 1: UTF-8) or of the bytes
// converted from the locale's encoding. DNU_FIELD_* result.
int buildFieldValue(const ASNobjectId& type, const char* text, long length, int textKind, int derFlag,
                    ASNany& value);
// Appends a new RDN holding one attribute of the type with one-letter `code`.
int addFieldToDN(DistinguishedName& dn, char code, const char* text, long length, int textKind, int derFlag);

// Appends the certificate's e-mail addresses (emailAddress attributes of the
// subject, then rfc822Name entries of subjectAltName), lower-cased on request.
void getEmail(SignedCertificate& cert, TextStringList& out, bool lowerCase);
// True when `email` is among the certificate's addresses: ASCII case ignored, or
// with wildcard as a wildcard pattern over the lower-cased addresses.
bool isEmailInCrt(SignedCertificate& cert, const char* email, bool wildcard);

// True when the text holds only PrintableString characters; length <= 0 means
// the text ends at its zero.
bool isASN1PrnString(const char* text, long length);

#endif
