// The module's identity: version texts, library description and the
// manufacturer names of its slots and tokens.
#ifndef PKCS11IMPL_CONSTANTS_H
#define PKCS11IMPL_CONSTANTS_H

extern const char* const LibraryDescription;
extern const char* const LibraryManufacturerID;
extern const char* const SlotManufacturerIDDefault;
extern const char* const TokenManufacturerIDDefault;
extern const char* const SlotSoftwareManufacturerIDDefault;
extern const char* const TokenManufacturerIDUnknown;
extern const char* const TokenLabelGenericPkcs15;
// The two-line version text the module prints when started as a program.
extern const char* const library_version;

constexpr unsigned char kLibraryVersionMajor = 4;
constexpr unsigned char kLibraryVersionMinor = 99;
extern const char* const kVersionShort;  // "4.99"
extern const char* const kVersionLong;   // "4.99.5.25"
extern const char* const kBuildNumber;   // "2025112701"

#endif
