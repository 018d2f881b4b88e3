#include "src/pkcs11/pkcs11impl/front/constants.h"

#define KARVEN_MAKER "KARVEN Systems"

const char* const LibraryDescription = "KARVEN PKCS#11/cloud";
const char* const LibraryManufacturerID = KARVEN_MAKER;
const char* const SlotManufacturerIDDefault = KARVEN_MAKER;
const char* const TokenManufacturerIDDefault = KARVEN_MAKER;
const char* const SlotSoftwareManufacturerIDDefault = KARVEN_MAKER;
const char* const TokenManufacturerIDUnknown = "unknown";
const char* const TokenLabelGenericPkcs15 = "Generic PKCS#15 R/O Token";
const char* const library_version =
    "KARVEN PKCS#11/cloud 4.99.5.25 (build 2025112701, Linux x64)\n"
    "Copyright (C) " KARVEN_MAKER ". All rights reserved.";
const char* const kVersionShort = "4.99";
const char* const kVersionLong = "4.99.5.25";
const char* const kBuildNumber = "2025112701";
