// Text forms of XML signatures and XML encryption: distinguished names in the
// string form of X509IssuerName (RFC 4514 style), INTEGER values in decimal
// (X509SerialNumber) and times as xsd:dateTime. The DN string form is also a
// storage format: what DnToXmlString writes, XmlStringToDn reads back into the
// same attributes.
//
// Failures are MrvApiException 89 (invalid message format) or 100 (out of
// memory), and ZirizException for broken invariants.
#ifndef SRC_CONV_XML_H
#define SRC_CONV_XML_H

#include <map>
#include <string>

#include "libfmtasn/libasn/asngent.h"
#include "libfmtasn/libasn/asnint.h"
#include "libfmtasn/libx509/dname.h"
#include "libfmtasn/libx509/x509time.h"

// The labels of the DN string form by one-letter attribute code: one label per
// code for writing, and every accepted label (case-sensitive) for reading.
class DnFieldTypeMappings {
public:
    DnFieldTypeMappings();

    // The writing label of a code; null when the code has none.
    const std::string* label(char code) const;
    // The code of a reading label; 0 when the label is unknown.
    char code(const std::string& label) const;

    std::map<char, std::string> codeToLabel;
    std::map<std::string, char> labelToCode;
};

// The process-wide mappings, built during static initialisation.
const DnFieldTypeMappings& dnFieldTypeMappings();

// The name, most specific RDN first: RDNs joined by ',', the attributes of a
// multi-valued RDN by '+'.
void DnToXmlString(const DistinguishedName* dn, std::string& out);
// Appends the attributes of the text to `dn`; nothing is appended when the text
// does not parse.
void XmlStringToDn(const std::string& text, DistinguishedName& dn);

// Decimal digits of the content octets read as an unsigned big-endian number.
void ASNintegerToXmlString(const ASNinteger* value, std::string& out);
// The non-negative INTEGER of a text of decimal digits.
void XmlStringToASNpositiveInteger(const std::string& text, ASNinteger& out);

// An xsd:dateTime as UTC fields.
void XmlDateTimeToTime(const std::string& text, int& year, int& month, int& day, int& hour, int& minute,
                       int& second);
void XmlDateTimeToTime(const std::string& text, X509time& out);
void XmlDateTimeToTime(const std::string& text, ASNgenTime& out);
// YYYY-MM-DDThh:mm:ssZ of the time in UTC.
void TimeToXmlDateTime(const ASNgenTime* time, std::string& out);
void TimeToXmlDateTime(const X509time* time, std::string& out);

// Days of the month (1 to 12) in the year, -1 for another month.
int numberOfDaysInMonth(int year, int month);
// Carries minutes and hours out of range (by at most a day) into the date;
// false when the month is not 1 to 12.
bool normalizeHoursAndMins(int& year, int& month, int& day, int& hour, int& minute);

#endif
