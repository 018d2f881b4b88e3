// Names of PKCS#11 constants: one table per kind of value (return values,
// mechanisms, attributes, classes, key types, ...), the generic lookup and
// naming rules, the vendor PIN-status texts and the flag-list writer.
//
// Naming functions take a buffer and its size. A known name comes back as a
// constant text; an unknown value is written into the buffer when one is
// given and it fits, else a constant fallback comes back. Nothing is written
// into a null or too small buffer.
#ifndef LIBPKCS11OBJ_P11NAMES_H
#define LIBPKCS11OBJ_P11NAMES_H

#include <cstddef>
#include <cstdint>

#include "p11types.h"

// Value kinds of attributes (the attribute table's third column).
enum Pkcs11AttributeValueType : std::uint32_t {
  P11_AVT_NONE = 0,
  P11_AVT_BYTES = 1,
  P11_AVT_BOOL = 2,
  P11_AVT_ULONG = 3,
  P11_AVT_BIGINT = 4,
  P11_AVT_FLAGS = 5,
  P11_AVT_STRING = 6,
  P11_AVT_ATTR_TYPES = 7,
  P11_AVT_DER = 8,
  P11_AVT_DATE = 9,
  P11_AVT_TIME = 10,
  P11_AVT_CLASS = 11,
  P11_AVT_HW_FEATURE = 12,
  P11_AVT_KEY_TYPE = 13,
  P11_AVT_CERT_TYPE = 14,
  P11_AVT_MECHANISM = 15,
  P11_AVT_TEMPLATE = 16,
  P11_AVT_MECHANISM_ARRAY = 17,
  P11_AVT_OTP_FORMAT = 18,
  P11_AVT_OTP_REQUIREMENT = 19,
  P11_AVT_NSS_TRUST = 20,
};

struct Pkcs11UlongNameMap {
  CK_ULONG value;
  const char* name;
};
struct Pkcs11ErrorDescription {
  CK_ULONG value;
  const char* name;
  CK_ULONG reserved[2];
};
struct Pkcs11MechanismDescription {
  CK_ULONG value;
  const char* name;
  CK_FLAGS operations;      // CKF_ENCRYPT ... CKF_DERIVE the mechanism serves
  CK_KEY_TYPE inputKeyKind;   // key type or set it takes
  CK_KEY_TYPE outputKeyKind;  // key type or set it makes, CKK_UNKNOWN: none
};
struct Pkcs11AttributeDescription {
  CK_ULONG value;
  const char* name;
  std::uint32_t valueType;  // Pkcs11AttributeValueType
  std::uint32_t reserved;
};
typedef Pkcs11AttributeDescription Pkcs11OtpParamDescription;
struct Pkcs11FlagDescription {
  CK_FLAGS value;
  const char* name;
};

extern const Pkcs11ErrorDescription pkcs11ErrorDescriptions[];
extern const std::size_t pkcs11ErrorDescriptionCount;
extern const Pkcs11MechanismDescription pkcs11MechanismDescriptions[];
extern const std::size_t pkcs11MechanismDescriptionCount;
extern const Pkcs11AttributeDescription pkcs11AttributeDescriptions[];
extern const std::size_t pkcs11AttributeDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11ObjectTypeDescriptions[];
extern const std::size_t pkcs11ObjectTypeDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11KeyTypeDescriptions[];
extern const std::size_t pkcs11KeyTypeDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11CertTypeDescriptions[];
extern const std::size_t pkcs11CertTypeDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11HwTypeDescriptions[];
extern const std::size_t pkcs11HwTypeDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11SessionStateDescriptions[];
extern const std::size_t pkcs11SessionStateDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11UserTypeDescriptions[];
extern const std::size_t pkcs11UserTypeDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11MgfDescriptions[];
extern const std::size_t pkcs11MgfDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11KdfDescriptions[];
extern const std::size_t pkcs11KdfDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11RsaOaepSourceTypeDescriptions[];
extern const std::size_t pkcs11RsaOaepSourceTypeDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11NotificationDescriptions[];
extern const std::size_t pkcs11NotificationDescriptionCount;
extern const Pkcs11OtpParamDescription pkcs11OtpParamDescriptions[];
extern const std::size_t pkcs11OtpParamDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11OtpFormatDescriptions[];
extern const std::size_t pkcs11OtpFormatDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11OtpParamRequirementDescriptions[];
extern const std::size_t pkcs11OtpParamRequirementDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11KarvenPinStatusDescriptions[];
extern const std::size_t pkcs11KarvenPinStatusDescriptionCount;
extern const Pkcs11UlongNameMap pkcs11NssTrustDescriptions[];
extern const std::size_t pkcs11NssTrustDescriptionCount;

// Flag tables end with a zero row that the counts leave out.
extern const Pkcs11FlagDescription pkcs11AppInitFlagDescriptions[];
extern const int pkcs11AppInitFlagDescriptionCount;
extern const Pkcs11FlagDescription pkcs11SlotFlagDescriptions[];
extern const int pkcs11SlotFlagDescriptionCount;
extern const Pkcs11FlagDescription pkcs11TokenFlagDescriptions[];
extern const int pkcs11TokenFlagDescriptionCount;
extern const Pkcs11FlagDescription pkcs11SessionFlagDescriptions[];
extern const int pkcs11SessionFlagDescriptionCount;
extern const Pkcs11FlagDescription pkcs11MechanismFlagDescriptions[];
extern const int pkcs11MechanismFlagDescriptionCount;
extern const Pkcs11FlagDescription pkcs11SecondaryAuthFlagDescriptions[];
extern const int pkcs11SecondaryAuthFlagDescriptionCount;
extern const Pkcs11FlagDescription pkcs11KarvenPinFlagDescriptions[];
extern const int pkcs11KarvenPinFlagDescriptionCount;
extern const Pkcs11FlagDescription pkcs11KarvenQualifiedPartStatusFlagDescriptions[];
extern const int pkcs11KarvenQualifiedPartStatusFlagDescriptionCount;
extern const Pkcs11FlagDescription pkcs11OtpFlagDescriptions[];
extern const int pkcs11OtpFlagDescriptionCount;

// Generic lookups over a table whose rows start with {value, name} and are
// rowSize bytes long (at least 16).
const Pkcs11UlongNameMap* LookupPkcs11UlongNameMap(CK_ULONG value, const void* table, std::size_t count,
                                                   std::size_t rowSize);
const Pkcs11UlongNameMap* LookupPkcs11UlongNameMapReverse(CK_ULONG value, const void* table, std::size_t count,
                                                          std::size_t rowSize);
const char* GetPkcs11UlongNameMapName(CK_ULONG value, const void* table, std::size_t count, std::size_t rowSize,
                                      char* buf, std::size_t size);

const Pkcs11ErrorDescription* LookupPkcs11ErrorDescription(CK_RV value);
const char* GetPkcs11ErrorName(CK_RV value, char* buf, std::size_t size);
const Pkcs11MechanismDescription* LookupPkcs11MechanismDescription(CK_MECHANISM_TYPE value);
const char* GetPkcs11MechanismName(CK_MECHANISM_TYPE value, char* buf, std::size_t size);
const Pkcs11AttributeDescription* LookupPkcs11AttributeDescription(CK_ATTRIBUTE_TYPE value);
const char* GetPkcs11AttributeName(CK_ATTRIBUTE_TYPE value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11ClassDescription(CK_OBJECT_CLASS value);
const char* GetPkcs11ClassName(CK_OBJECT_CLASS value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11KeyDescription(CK_KEY_TYPE value);
const char* GetPkcs11KeyTypeName(CK_KEY_TYPE value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11CertTypeDescription(CK_CERTIFICATE_TYPE value);
const char* GetPkcs11CertTypeName(CK_CERTIFICATE_TYPE value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11HwFeatureTypeDescription(CK_ULONG value);
const char* GetPkcs11HwFeatureTypeName(CK_ULONG value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11SessionStateDescription(CK_STATE value);
const char* GetPkcs11SessionStateName(CK_STATE value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11UserTypeDescription(CK_USER_TYPE value);
const char* GetPkcs11UserTypeName(CK_USER_TYPE value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11MgfDescription(CK_ULONG value);
const char* GetPkcs11MgfName(CK_ULONG value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11KdfDescription(CK_ULONG value);
const char* GetPkcs11KdfName(CK_ULONG value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11RsaOaepSourceTypeDescription(CK_ULONG value);
const char* GetPkcs11RsaOaepSourceTypeName(CK_ULONG value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11NotificationDescription(CK_NOTIFICATION value);
const char* GetPkcs11NotificationName(CK_NOTIFICATION value, char* buf, std::size_t size);
const Pkcs11OtpParamDescription* LookupPkcs11OtpParamDescription(CK_ULONG value);
const char* GetPkcs11OtpParamName(CK_ULONG value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11OtpFormatDescription(CK_ULONG value);
const char* GetPkcs11OtpFormatName(CK_ULONG value, char* buf, std::size_t size);
const Pkcs11UlongNameMap* LookupPkcs11OtpParamRequirementDescription(CK_ULONG value);
const char* GetPkcs11OtpParamRequirementName(CK_ULONG value, char* buf, std::size_t size);

const Pkcs11UlongNameMap* LookupPkcs11KarvenPinStatusDescription(long status);
const char* GetPkcs11KarvenPinStatusName(long status, char* buf, std::size_t size);
const char* GetPkcs11KarvenPinStatusText(long status, char* buf, std::size_t size);
const char* GetPkcs11KarvenPinStatusTextPl(long status, char* buf, std::size_t size);

const Pkcs11UlongNameMap* LookupPkcs11NssTrustDescription(CK_ULONG value);
const char* GetPkcs11NssTrustName(CK_ULONG value, char* buf, std::size_t size);

// Flag lists: the names of the set bits joined by ", ", unknown bits as
// CKF_UNKNOWN_<mask>. Returns the size needed with the terminator; when the
// buffer is null or smaller, nothing is written and the negated need comes back.
int GetPkcs11FlagsNames(const Pkcs11FlagDescription* table, int count, CK_FLAGS flags, char* buf, std::size_t size);
int GetPkcs11AppInitFlagsNames(CK_FLAGS flags, char* buf, std::size_t size);
int GetPkcs11SlotFlagsNames(CK_FLAGS flags, char* buf, std::size_t size);
int GetPkcs11TokenFlagsNames(CK_FLAGS flags, char* buf, std::size_t size);
int GetPkcs11SessionFlagsNames(CK_FLAGS flags, char* buf, std::size_t size);
int GetPkcs11MechanismFlagsNames(CK_FLAGS flags, char* buf, std::size_t size);
int GetPkcs11SecondaryAuthFlagsNames(CK_FLAGS flags, char* buf, std::size_t size);
int GetPkcs11KarvenPinFlagsNames(CK_FLAGS flags, char* buf, std::size_t size);
int GetPkcs1OtpFlagsNames(CK_FLAGS flags, char* buf, std::size_t size);
// With a prefix naming the overall state of the qualified part; returns the
// need (no buffer), its negation (buffer too small) or the need after writing.
int GetPkcs11KarvenQualifiedPartStatusFlagsNames(CK_FLAGS flags, char* buf, std::size_t size);
// The row of one bit value; count < 0 walks to the zero row, which a zero value finds.
const Pkcs11FlagDescription* LookupPkcs11FlagDescription(CK_FLAGS value, const Pkcs11FlagDescription* table,
                                                         int count);

#endif
