// The suite's own declarations of the PKCS#11 (Cryptoki) interface: the
// types, structures, function list and constant values that the client uses to
// talk to any module. Layout is the platform's default alignment (Unix form).
#ifndef SRC_PKCS11_PKCS11_H
#define SRC_PKCS11_PKCS11_H

extern "C" {

// These scalar types are the binary contract with a separately built module. Changing a width here
// would shift structure fields and call arguments without a compile error on either side.
typedef unsigned char CK_BYTE;
typedef CK_BYTE CK_CHAR;
typedef CK_BYTE CK_UTF8CHAR;
// One byte, unlike an int flag, so an attribute that holds a boolean has a ulValueLen of 1.
typedef CK_BYTE CK_BBOOL;
// The width follows the platform's unsigned long: 8 bytes on 64-bit Linux, 4 on 32-bit. Handles,
// lengths, flags and return codes share it, so storing one in an int or a 32-bit field can drop
// its upper half.
typedef unsigned long CK_ULONG;
typedef long CK_LONG;
typedef CK_ULONG CK_FLAGS;
typedef void* CK_VOID_PTR;
typedef CK_VOID_PTR* CK_VOID_PTR_PTR;
typedef CK_BYTE* CK_BYTE_PTR;
typedef CK_UTF8CHAR* CK_UTF8CHAR_PTR;
typedef CK_ULONG* CK_ULONG_PTR;

// The names from here on are plain aliases of one integer type. The compiler accepts a slot number
// where a session handle belongs, or a length in place of a result code, so the order of arguments
// has to be checked by eye.
typedef CK_ULONG CK_RV;
typedef CK_ULONG CK_SLOT_ID;
typedef CK_SLOT_ID* CK_SLOT_ID_PTR;
typedef CK_ULONG CK_SESSION_HANDLE;
typedef CK_SESSION_HANDLE* CK_SESSION_HANDLE_PTR;
typedef CK_ULONG CK_OBJECT_HANDLE;
typedef CK_OBJECT_HANDLE* CK_OBJECT_HANDLE_PTR;
typedef CK_ULONG CK_OBJECT_CLASS;
typedef CK_ULONG CK_KEY_TYPE;
typedef CK_ULONG CK_CERTIFICATE_TYPE;
typedef CK_ULONG CK_ATTRIBUTE_TYPE;
typedef CK_ULONG CK_MECHANISM_TYPE;
typedef CK_MECHANISM_TYPE* CK_MECHANISM_TYPE_PTR;
typedef CK_ULONG CK_USER_TYPE;
typedef CK_ULONG CK_STATE;
typedef CK_ULONG CK_NOTIFICATION;
typedef CK_ULONG CK_EC_KDF_TYPE;

// Two single bytes with an alignment of 1, so this type adds no padding before itself. The gap
// appears before the next CK_ULONG or pointer instead.
struct CK_VERSION {
  CK_BYTE major;
  CK_BYTE minor;
};

// Default alignment leaves a hole here. With 8-byte CK_ULONG the version takes bytes 0-1 and the
// manufacturer 2-33, then flags starts at 40, not 34. A build that packs structures to one byte
// would read flags from the wrong place.
struct CK_INFO {
  CK_VERSION cryptokiVersion;
  // Text fields of this kind are padded with blanks to their full width and carry no terminating
  // zero. Copy by the array size and trim the blanks; strlen could run on into the next field.
  CK_UTF8CHAR manufacturerID[32];
  CK_FLAGS flags;
  CK_UTF8CHAR libraryDescription[32];
  CK_VERSION libraryVersion;
};
typedef CK_INFO* CK_INFO_PTR;

struct CK_SLOT_INFO {
  CK_UTF8CHAR slotDescription[64];
  CK_UTF8CHAR manufacturerID[32];
  // Takes the slot group of flags, CKF_TOKEN_PRESENT to CKF_HW_SLOT. The same bits mean other
  // things in CK_TOKEN_INFO.
  CK_FLAGS flags;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
};
typedef CK_SLOT_INFO* CK_SLOT_INFO_PTR;

// The four text fields fill 32 + 32 + 16 + 16 = 96 bytes, so flags is aligned without padding.
// With 8-byte CK_ULONG the versions start at 184, utcTime at 188, and the whole structure takes
// 208 bytes.
struct CK_TOKEN_INFO {
  CK_UTF8CHAR label[32];
  CK_UTF8CHAR manufacturerID[32];
  CK_UTF8CHAR model[16];
  CK_CHAR serialNumber[16];
  CK_FLAGS flags;
  // A maximum of 0 here is CK_EFFECTIVELY_INFINITE and means no practical limit, not that sessions
  // are forbidden. A token that won't tell reports CK_UNAVAILABLE_INFORMATION, so test for both
  // before comparing counts.
  CK_ULONG ulMaxSessionCount;
  CK_ULONG ulSessionCount;
  CK_ULONG ulMaxRwSessionCount;
  CK_ULONG ulRwSessionCount;
  // The maximum comes before the minimum, so an initialiser written by position must keep that
  // order. Both count bytes, which differ from characters when a PIN holds non-ASCII UTF-8.
  CK_ULONG ulMaxPinLen;
  CK_ULONG ulMinPinLen;
  CK_ULONG ulTotalPublicMemory;
  CK_ULONG ulFreePublicMemory;
  CK_ULONG ulTotalPrivateMemory;
  CK_ULONG ulFreePrivateMemory;
  CK_VERSION hardwareVersion;
  CK_VERSION firmwareVersion;
  CK_CHAR utcTime[16];
};
typedef CK_TOKEN_INFO* CK_TOKEN_INFO_PTR;

struct CK_SESSION_INFO {
  CK_SLOT_ID slotID;
  // Holds one of the CKS_ values, which are consecutive numbers and must be compared for equality,
  // while flags below is a bit mask.
  CK_STATE state;
  CK_FLAGS flags;
  // A code defined by the device itself, not a CK_RV, so it can't be looked up among the CKR_
  // values.
  CK_ULONG ulDeviceError;
};
typedef CK_SESSION_INFO* CK_SESSION_INFO_PTR;

// One structure serves both directions. In a search or creation template the value is input; in
// C_GetAttributeValue the caller offers a buffer and the module fills it. An entry of CKA_LABEL, a
// 32-byte buffer and 32 offers room for 32 bytes, while CKA_MODULUS with a null pointer and 0 asks
// only for the length.
struct CK_ATTRIBUTE {
  CK_ATTRIBUTE_TYPE type;
  // The structure doesn't own this memory: the caller must keep it alive for the whole call. The
  // pointer isn't const even for input templates, so constant data needs a cast or a local copy.
  CK_VOID_PTR pValue;
  // Goes in as the buffer's capacity and comes back as the real length. For an attribute that
  // can't be read it comes back as CK_UNAVAILABLE_INFORMATION, so compare with that before
  // allocating: adding 1 to it for a terminator wraps round to 0.
  CK_ULONG ulValueLen;
};
typedef CK_ATTRIBUTE* CK_ATTRIBUTE_PTR;

// Eight ASCII digits without separators or terminator: July is the characters '0' and '7', not the
// number 7. With only byte arrays inside, the size is 4 + 2 + 2 = 8 with no padding.
struct CK_DATE {
  CK_CHAR year[4];
  CK_CHAR month[2];
  CK_CHAR day[2];
};

// The mechanism decides what pParameter points to. CKM_ECDH1_DERIVE needs a CK_ECDH1_DERIVE_PARAMS
// and its size, while CKM_RSA_PKCS and CKM_ECDSA take a null pointer and 0.
struct CK_MECHANISM {
  CK_MECHANISM_TYPE mechanism;
  CK_VOID_PTR pParameter;
  CK_ULONG ulParameterLen;
};
typedef CK_MECHANISM* CK_MECHANISM_PTR;

struct CK_MECHANISM_INFO {
  // The unit of both sizes depends on the mechanism: RSA sizes are in bits, AES key sizes in
  // bytes. The same 256-bit AES key therefore shows up as 32.
  CK_ULONG ulMinKeySize;
  CK_ULONG ulMaxKeySize;
  CK_FLAGS flags;
};
typedef CK_MECHANISM_INFO* CK_MECHANISM_INFO_PTR;

// Each length stands before its pointer, the reverse of CK_ATTRIBUTE, which matters when filling
// it by position. With CKD_NULL there is no shared data, so that pair is 0 and null.
struct CK_ECDH1_DERIVE_PARAMS {
  CK_EC_KDF_TYPE kdf;
  CK_ULONG ulSharedDataLen;
  CK_BYTE_PTR pSharedData;
  // Length of the other party's public point. An uncompressed point on a 256-bit curve takes 1 +
  // 32 + 32 = 65 bytes, the first being the form byte 0x04.
  CK_ULONG ulPublicDataLen;
  CK_BYTE_PTR pPublicData;
};

// The module calls back into the application through this pointer. pApplication is the value given
// to C_OpenSession, which lets the callback find its own state without a global.
typedef CK_RV (*CK_NOTIFY)(CK_SESSION_HANDLE hSession, CK_NOTIFICATION event, CK_VOID_PTR pApplication);
// Creation hands the new mutex back through a pointer to a pointer; the other three callbacks
// receive that mutex itself.
typedef CK_RV (*CK_CREATEMUTEX)(CK_VOID_PTR_PTR ppMutex);
typedef CK_RV (*CK_DESTROYMUTEX)(CK_VOID_PTR pMutex);
typedef CK_RV (*CK_LOCKMUTEX)(CK_VOID_PTR pMutex);
typedef CK_RV (*CK_UNLOCKMUTEX)(CK_VOID_PTR pMutex);

// The four callbacks go together: set them all or leave them all null, as a mixture is refused
// with CKR_ARGUMENTS_BAD. With all four null, CKF_OS_LOCKING_OK asks the module to use the
// system's own locks, which a client with several threads needs.
struct CK_C_INITIALIZE_ARGS {
  CK_CREATEMUTEX CreateMutex;
  CK_DESTROYMUTEX DestroyMutex;
  CK_LOCKMUTEX LockMutex;
  CK_UNLOCKMUTEX UnlockMutex;
  CK_FLAGS flags;
  // Must be null; a module rejects another value with CKR_ARGUMENTS_BAD.
  CK_VOID_PTR pReserved;
};
typedef CK_C_INITIALIZE_ARGS* CK_C_INITIALIZE_ARGS_PTR;

// Declared ahead of its definition because C_GetFunctionList, itself a member of the list, takes a
// pointer to a pointer to the list.
struct CK_FUNCTION_LIST;
typedef CK_FUNCTION_LIST* CK_FUNCTION_LIST_PTR;
typedef CK_FUNCTION_LIST_PTR* CK_FUNCTION_LIST_PTR_PTR;

// The 68 entry points, in the order every module lays out its function list.
#define SUITE_P11_FUNCTIONS(F)                                                                          \
  F(C_Initialize, (CK_VOID_PTR pInitArgs))                                                              \
  F(C_Finalize, (CK_VOID_PTR pReserved))                                                                \
  F(C_GetInfo, (CK_INFO_PTR pInfo))                                                                     \
  F(C_GetFunctionList, (CK_FUNCTION_LIST_PTR_PTR ppFunctionList))                                       \
  F(C_GetSlotList, (CK_BBOOL tokenPresent, CK_SLOT_ID_PTR pSlotList, CK_ULONG_PTR pulCount))            \
  F(C_GetSlotInfo, (CK_SLOT_ID slotID, CK_SLOT_INFO_PTR pInfo))                                         \
  F(C_GetTokenInfo, (CK_SLOT_ID slotID, CK_TOKEN_INFO_PTR pInfo))                                       \
  F(C_GetMechanismList, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE_PTR pMechanismList, CK_ULONG_PTR pulCount)) \
  F(C_GetMechanismInfo, (CK_SLOT_ID slotID, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO_PTR pInfo))       \
  F(C_InitToken, (CK_SLOT_ID slotID, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen, CK_UTF8CHAR_PTR pLabel))  \
  F(C_InitPIN, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen))                   \
  F(C_SetPIN, (CK_SESSION_HANDLE hSession, CK_UTF8CHAR_PTR pOldPin, CK_ULONG ulOldLen,                  \
               CK_UTF8CHAR_PTR pNewPin, CK_ULONG ulNewLen))                                             \
  F(C_OpenSession, (CK_SLOT_ID slotID, CK_FLAGS flags, CK_VOID_PTR pApplication, CK_NOTIFY Notify,      \
                    CK_SESSION_HANDLE_PTR phSession))                                                   \
  F(C_CloseSession, (CK_SESSION_HANDLE hSession))                                                       \
  F(C_CloseAllSessions, (CK_SLOT_ID slotID))                                                            \
  F(C_GetSessionInfo, (CK_SESSION_HANDLE hSession, CK_SESSION_INFO_PTR pInfo))                          \
  F(C_GetOperationState, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState,                      \
                          CK_ULONG_PTR pulOperationStateLen))                                           \
  F(C_SetOperationState, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pOperationState,                      \
                          CK_ULONG ulOperationStateLen, CK_OBJECT_HANDLE hEncryptionKey,                \
                          CK_OBJECT_HANDLE hAuthenticationKey))                                         \
  F(C_Login, (CK_SESSION_HANDLE hSession, CK_USER_TYPE userType, CK_UTF8CHAR_PTR pPin, CK_ULONG ulPinLen)) \
  F(C_Logout, (CK_SESSION_HANDLE hSession))                                                             \
  F(C_CreateObject, (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount,          \
                     CK_OBJECT_HANDLE_PTR phObject))                                                    \
  F(C_CopyObject, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_PTR pTemplate,    \
                   CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phNewObject))                                 \
  F(C_DestroyObject, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject))                            \
  F(C_GetObjectSize, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject, CK_ULONG_PTR pulSize))      \
  F(C_GetAttributeValue, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,                         \
                          CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount))                                \
  F(C_SetAttributeValue, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hObject,                         \
                          CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount))                                \
  F(C_FindObjectsInit, (CK_SESSION_HANDLE hSession, CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulCount))      \
  F(C_FindObjects, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE_PTR phObject, CK_ULONG ulMaxObjectCount, \
                    CK_ULONG_PTR pulObjectCount))                                                       \
  F(C_FindObjectsFinal, (CK_SESSION_HANDLE hSession))                                                   \
  F(C_EncryptInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))    \
  F(C_Encrypt, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,                      \
                CK_BYTE_PTR pEncryptedData, CK_ULONG_PTR pulEncryptedDataLen))                          \
  F(C_EncryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,                \
                      CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen))                    \
  F(C_EncryptFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastEncryptedPart,                        \
                     CK_ULONG_PTR pulLastEncryptedPartLen))                                             \
  F(C_DecryptInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))    \
  F(C_Decrypt, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedData, CK_ULONG ulEncryptedDataLen,    \
                CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen))                                            \
  F(C_DecryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart, CK_ULONG ulEncryptedPartLen, \
                      CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen))                                      \
  F(C_DecryptFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pLastPart, CK_ULONG_PTR pulLastPartLen))  \
  F(C_DigestInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism))                            \
  F(C_Digest, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pDigest,  \
               CK_ULONG_PTR pulDigestLen))                                                              \
  F(C_DigestUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen))                \
  F(C_DigestKey, (CK_SESSION_HANDLE hSession, CK_OBJECT_HANDLE hKey))                                   \
  F(C_DigestFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pDigest, CK_ULONG_PTR pulDigestLen))        \
  F(C_SignInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))       \
  F(C_Sign, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, \
             CK_ULONG_PTR pulSignatureLen))                                                             \
  F(C_SignUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen))                  \
  F(C_SignFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen))    \
  F(C_SignRecoverInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)) \
  F(C_SignRecover, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen,                  \
                    CK_BYTE_PTR pSignature, CK_ULONG_PTR pulSignatureLen))                              \
  F(C_VerifyInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey))     \
  F(C_Verify, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pData, CK_ULONG ulDataLen, CK_BYTE_PTR pSignature, \
               CK_ULONG ulSignatureLen))                                                                \
  F(C_VerifyUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen))                \
  F(C_VerifyFinal, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen))       \
  F(C_VerifyRecoverInit, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hKey)) \
  F(C_VerifyRecover, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSignature, CK_ULONG ulSignatureLen,      \
                      CK_BYTE_PTR pData, CK_ULONG_PTR pulDataLen))                                      \
  F(C_DigestEncryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,          \
                            CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen))              \
  F(C_DecryptDigestUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart,                     \
                            CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen))   \
  F(C_SignEncryptUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pPart, CK_ULONG ulPartLen,            \
                          CK_BYTE_PTR pEncryptedPart, CK_ULONG_PTR pulEncryptedPartLen))                \
  F(C_DecryptVerifyUpdate, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pEncryptedPart,                     \
                            CK_ULONG ulEncryptedPartLen, CK_BYTE_PTR pPart, CK_ULONG_PTR pulPartLen))   \
  F(C_GenerateKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_ATTRIBUTE_PTR pTemplate, \
                    CK_ULONG ulCount, CK_OBJECT_HANDLE_PTR phKey))                                      \
  F(C_GenerateKeyPair, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,                        \
                        CK_ATTRIBUTE_PTR pPublicKeyTemplate, CK_ULONG ulPublicKeyAttributeCount,        \
                        CK_ATTRIBUTE_PTR pPrivateKeyTemplate, CK_ULONG ulPrivateKeyAttributeCount,      \
                        CK_OBJECT_HANDLE_PTR phPublicKey, CK_OBJECT_HANDLE_PTR phPrivateKey))           \
  F(C_WrapKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hWrappingKey, \
                CK_OBJECT_HANDLE hKey, CK_BYTE_PTR pWrappedKey, CK_ULONG_PTR pulWrappedKeyLen))         \
  F(C_UnwrapKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism,                              \
                  CK_OBJECT_HANDLE hUnwrappingKey, CK_BYTE_PTR pWrappedKey, CK_ULONG ulWrappedKeyLen,   \
                  CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey))   \
  F(C_DeriveKey, (CK_SESSION_HANDLE hSession, CK_MECHANISM_PTR pMechanism, CK_OBJECT_HANDLE hBaseKey,   \
                  CK_ATTRIBUTE_PTR pTemplate, CK_ULONG ulAttributeCount, CK_OBJECT_HANDLE_PTR phKey))   \
  F(C_SeedRandom, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR pSeed, CK_ULONG ulSeedLen))                  \
  F(C_GenerateRandom, (CK_SESSION_HANDLE hSession, CK_BYTE_PTR RandomData, CK_ULONG ulRandomLen))       \
  F(C_GetFunctionStatus, (CK_SESSION_HANDLE hSession))                                                  \
  F(C_CancelFunction, (CK_SESSION_HANDLE hSession))                                                     \
  F(C_WaitForSlotEvent, (CK_FLAGS flags, CK_SLOT_ID_PTR pSlot, CK_VOID_PTR pReserved))

// Turns a table row into a function pointer type: C_Finalize gives typedef CK_RV (*CK_C_Finalize)
// (CK_VOID_PTR pReserved). The table wraps each parameter list in parentheses so that its commas
// don't split it into several macro arguments.
#define SUITE_P11_FN_TYPE(name, args) typedef CK_RV (*CK_##name) args;
// This first pass must come before the structure, whose fields use the types it creates. There is
// no semicolon here because each expansion ends with its own.
SUITE_P11_FUNCTIONS(SUITE_P11_FN_TYPE)
#undef SUITE_P11_FN_TYPE

struct CK_FUNCTION_LIST {
  // Stays first, since modules lay out the version before the pointers. It takes 2 bytes, and
  // alignment then moves the first pointer to offset 8 on a 64-bit platform.
  CK_VERSION version;
// Gives each field the type made in the first pass, so C_Login becomes CK_C_Login C_Login. Names
// and signatures can't drift apart, as both passes read the same table.
#define SUITE_P11_FN_FIELD(name, args) CK_##name name;
  // A field's place in the table is its only link to the module's function. With 8-byte pointers
  // C_Initialize lies at 8, C_Finalize at 16 and C_GetInfo at 24, and the structure ends at 8 + 68
  // * 8 = 552. Swapping or removing a row would still compile but call the wrong entry point.
  SUITE_P11_FUNCTIONS(SUITE_P11_FN_FIELD)
#undef SUITE_P11_FN_FIELD
};

}  // extern "C"

// Typed as a single byte so that sizeof gives the length a boolean attribute needs. An int
// constant used the same way would give 4.
constexpr CK_BBOOL CK_FALSE = 0;
constexpr CK_BBOOL CK_TRUE = 1;
// All bits set at the full width of unsigned long, so 64 bits on 64-bit Unix. Comparing a length
// with 0xFFFFFFFF would miss it there.
constexpr CK_ULONG CK_UNAVAILABLE_INFORMATION = ~0UL;
// Shares the value 0 with CK_INVALID_HANDLE and CKR_OK; only the field it is read from tells which
// is meant.
constexpr CK_ULONG CK_EFFECTIVELY_INFINITE = 0UL;
// No live session or object has this handle, so a handle variable that starts at 0 can't be
// mistaken for a found object.
constexpr CK_ULONG CK_INVALID_HANDLE = 0UL;

// Slot, token, session, initialisation and mechanism flags.
constexpr CK_FLAGS CKF_TOKEN_PRESENT = 0x00000001UL;
// Flag values repeat between groups: 0x2 is also CKF_WRITE_PROTECTED, CKF_RW_SESSION and
// CKF_OS_LOCKING_OK. The compiler can't catch a flag tested against the wrong structure.
constexpr CK_FLAGS CKF_REMOVABLE_DEVICE = 0x00000002UL;
constexpr CK_FLAGS CKF_HW_SLOT = 0x00000004UL;
// The token group starts here, for CK_TOKEN_INFO, and the bits begin again at 1.
constexpr CK_FLAGS CKF_RNG = 0x00000001UL;
constexpr CK_FLAGS CKF_WRITE_PROTECTED = 0x00000002UL;
constexpr CK_FLAGS CKF_LOGIN_REQUIRED = 0x00000004UL;
constexpr CK_FLAGS CKF_USER_PIN_INITIALIZED = 0x00000008UL;
// The PIN is typed on the device itself, so C_Login is then given a null PIN with length 0.
constexpr CK_FLAGS CKF_PROTECTED_AUTHENTICATION_PATH = 0x00000100UL;
constexpr CK_FLAGS CKF_TOKEN_INITIALIZED = 0x00000400UL;
// The three PIN warnings are separate bits and may be set together: 0x00030000 means both a low
// count and a final try. Test each with a bitwise and, not by equality.
constexpr CK_FLAGS CKF_USER_PIN_COUNT_LOW = 0x00010000UL;
constexpr CK_FLAGS CKF_USER_PIN_FINAL_TRY = 0x00020000UL;
constexpr CK_FLAGS CKF_USER_PIN_LOCKED = 0x00040000UL;
// Session group, for C_OpenSession and CK_SESSION_INFO. Leaving this bit out opens a read-only
// session.
constexpr CK_FLAGS CKF_RW_SESSION = 0x00000002UL;
// Required on each C_OpenSession call, or the module answers CKR_SESSION_PARALLEL_NOT_SUPPORTED. A
// read-write session thus passes 0x2 | 0x4 = 0x6.
constexpr CK_FLAGS CKF_SERIAL_SESSION = 0x00000004UL;
// Initialisation group, for the flags of CK_C_INITIALIZE_ARGS.
constexpr CK_FLAGS CKF_LIBRARY_CANT_CREATE_OS_THREADS = 0x00000001UL;
constexpr CK_FLAGS CKF_OS_LOCKING_OK = 0x00000002UL;
// Mechanism group, for CK_MECHANISM_INFO. One mechanism can carry several: signing and decryption
// together give 0x800 | 0x200 = 0xA00.
constexpr CK_FLAGS CKF_HW = 0x00000001UL;
constexpr CK_FLAGS CKF_ENCRYPT = 0x00000100UL;
constexpr CK_FLAGS CKF_DECRYPT = 0x00000200UL;
constexpr CK_FLAGS CKF_DIGEST = 0x00000400UL;
constexpr CK_FLAGS CKF_SIGN = 0x00000800UL;
constexpr CK_FLAGS CKF_SIGN_RECOVER = 0x00001000UL;
constexpr CK_FLAGS CKF_VERIFY = 0x00002000UL;
constexpr CK_FLAGS CKF_VERIFY_RECOVER = 0x00004000UL;
constexpr CK_FLAGS CKF_GENERATE = 0x00008000UL;
constexpr CK_FLAGS CKF_GENERATE_KEY_PAIR = 0x00010000UL;
constexpr CK_FLAGS CKF_WRAP = 0x00020000UL;
constexpr CK_FLAGS CKF_UNWRAP = 0x00040000UL;
constexpr CK_FLAGS CKF_DERIVE = 0x00080000UL;

// User types and session states.
constexpr CK_USER_TYPE CKU_SO = 0UL;
constexpr CK_USER_TYPE CKU_USER = 1UL;
// Used for a fresh login tied to one operation when the key has CKA_ALWAYS_AUTHENTICATE: it goes
// after C_SignInit and before C_Sign, not at the start of the session.
constexpr CK_USER_TYPE CKU_CONTEXT_SPECIFIC = 2UL;
// The states are numbers, not bits. A normal user is logged in at 1 and at 3, so a check for that
// has to name both values.
constexpr CK_STATE CKS_RO_PUBLIC_SESSION = 0UL;
constexpr CK_STATE CKS_RO_USER_FUNCTIONS = 1UL;
constexpr CK_STATE CKS_RW_PUBLIC_SESSION = 2UL;
constexpr CK_STATE CKS_RW_USER_FUNCTIONS = 3UL;
// There is no read-only counterpart: a security officer login fails with
// CKR_SESSION_READ_ONLY_EXISTS while a read-only session is open.
constexpr CK_STATE CKS_RW_SO_FUNCTIONS = 4UL;

// Object classes, key types, certificate types, key derivation functions.
constexpr CK_OBJECT_CLASS CKO_DATA = 0x0UL;
constexpr CK_OBJECT_CLASS CKO_CERTIFICATE = 0x1UL;
constexpr CK_OBJECT_CLASS CKO_PUBLIC_KEY = 0x2UL;
constexpr CK_OBJECT_CLASS CKO_PRIVATE_KEY = 0x3UL;
constexpr CK_OBJECT_CLASS CKO_SECRET_KEY = 0x4UL;
// Bit 31 marks the start of the vendor range, also where CK_ULONG has 64 bits, so this is not the
// top bit there.
constexpr CK_OBJECT_CLASS CKO_VENDOR_DEFINED = 0x80000000UL;
// Zero is a real value here, as it is for CKO_DATA and CKC_X_509. A zeroed variable reads as RSA,
// not as unset, so check that the attribute was actually returned.
constexpr CK_KEY_TYPE CKK_RSA = 0x0UL;
constexpr CK_KEY_TYPE CKK_DSA = 0x1UL;
constexpr CK_KEY_TYPE CKK_DH = 0x2UL;
constexpr CK_KEY_TYPE CKK_EC = 0x3UL;
constexpr CK_KEY_TYPE CKK_GENERIC_SECRET = 0x10UL;
constexpr CK_KEY_TYPE CKK_DES3 = 0x15UL;
constexpr CK_KEY_TYPE CKK_AES = 0x1FUL;
constexpr CK_CERTIFICATE_TYPE CKC_X_509 = 0x0UL;
// The plain "no derivation function" choice is 1, not 0, so a zeroed parameter structure doesn't
// select it.
constexpr CK_EC_KDF_TYPE CKD_NULL = 0x1UL;

// Attribute types.
constexpr CK_ATTRIBUTE_TYPE CKA_CLASS = 0x0UL;
constexpr CK_ATTRIBUTE_TYPE CKA_TOKEN = 0x1UL;
// Objects with this set are left out of search results before login. The search succeeds and finds
// nothing instead of reporting an error.
constexpr CK_ATTRIBUTE_TYPE CKA_PRIVATE = 0x2UL;
constexpr CK_ATTRIBUTE_TYPE CKA_LABEL = 0x3UL;
constexpr CK_ATTRIBUTE_TYPE CKA_APPLICATION = 0x10UL;
// What it holds depends on the class: the encoded certificate for an X.509 certificate, the key
// bytes for a secret key. A sensitive key answers CKR_ATTRIBUTE_SENSITIVE instead.
constexpr CK_ATTRIBUTE_TYPE CKA_VALUE = 0x11UL;
constexpr CK_ATTRIBUTE_TYPE CKA_OBJECT_ID = 0x12UL;
constexpr CK_ATTRIBUTE_TYPE CKA_CERTIFICATE_TYPE = 0x80UL;
constexpr CK_ATTRIBUTE_TYPE CKA_ISSUER = 0x81UL;
// Holds the DER encoding of the integer, tag and length included: serial number 5 is the three
// bytes 02 01 05. A search with the bare number won't match.
constexpr CK_ATTRIBUTE_TYPE CKA_SERIAL_NUMBER = 0x82UL;
constexpr CK_ATTRIBUTE_TYPE CKA_TRUSTED = 0x86UL;
constexpr CK_ATTRIBUTE_TYPE CKA_KEY_TYPE = 0x100UL;
constexpr CK_ATTRIBUTE_TYPE CKA_SUBJECT = 0x101UL;
// Arbitrary bytes, not text, by which a certificate, its public key and its private key are
// matched. It may contain zeros, so it needs an explicit length.
constexpr CK_ATTRIBUTE_TYPE CKA_ID = 0x102UL;
constexpr CK_ATTRIBUTE_TYPE CKA_SENSITIVE = 0x103UL;
constexpr CK_ATTRIBUTE_TYPE CKA_ENCRYPT = 0x104UL;
constexpr CK_ATTRIBUTE_TYPE CKA_DECRYPT = 0x105UL;
constexpr CK_ATTRIBUTE_TYPE CKA_WRAP = 0x106UL;
constexpr CK_ATTRIBUTE_TYPE CKA_UNWRAP = 0x107UL;
constexpr CK_ATTRIBUTE_TYPE CKA_SIGN = 0x108UL;
constexpr CK_ATTRIBUTE_TYPE CKA_SIGN_RECOVER = 0x109UL;
constexpr CK_ATTRIBUTE_TYPE CKA_VERIFY = 0x10AUL;
constexpr CK_ATTRIBUTE_TYPE CKA_VERIFY_RECOVER = 0x10BUL;
constexpr CK_ATTRIBUTE_TYPE CKA_DERIVE = 0x10CUL;
constexpr CK_ATTRIBUTE_TYPE CKA_START_DATE = 0x110UL;
constexpr CK_ATTRIBUTE_TYPE CKA_END_DATE = 0x111UL;
// An unsigned number with the highest byte first: 256 bytes for a 2048-bit key. CKA_MODULUS_BITS
// gives the size as a CK_ULONG instead.
constexpr CK_ATTRIBUTE_TYPE CKA_MODULUS = 0x120UL;
constexpr CK_ATTRIBUTE_TYPE CKA_MODULUS_BITS = 0x121UL;
// Also highest byte first, and of variable length: 65537 is the three bytes 01 00 01, not a
// CK_ULONG.
constexpr CK_ATTRIBUTE_TYPE CKA_PUBLIC_EXPONENT = 0x122UL;
constexpr CK_ATTRIBUTE_TYPE CKA_PRIVATE_EXPONENT = 0x123UL;
// Counts bytes, so a derived 256-bit secret is requested with 32.
constexpr CK_ATTRIBUTE_TYPE CKA_VALUE_LEN = 0x161UL;
constexpr CK_ATTRIBUTE_TYPE CKA_EXTRACTABLE = 0x162UL;
constexpr CK_ATTRIBUTE_TYPE CKA_LOCAL = 0x163UL;
constexpr CK_ATTRIBUTE_TYPE CKA_NEVER_EXTRACTABLE = 0x164UL;
constexpr CK_ATTRIBUTE_TYPE CKA_ALWAYS_SENSITIVE = 0x165UL;
constexpr CK_ATTRIBUTE_TYPE CKA_MODIFIABLE = 0x170UL;
constexpr CK_ATTRIBUTE_TYPE CKA_EC_PARAMS = 0x180UL;
// The point is wrapped in a DER octet string. On a 256-bit curve that is 04 41 followed by the
// 65-byte point, 67 bytes in all, and the leading 04 is a tag here, not the point's form byte.
constexpr CK_ATTRIBUTE_TYPE CKA_EC_POINT = 0x181UL;
constexpr CK_ATTRIBUTE_TYPE CKA_ALWAYS_AUTHENTICATE = 0x202UL;
constexpr CK_ATTRIBUTE_TYPE CKA_VENDOR_DEFINED = 0x80000000UL;

// Mechanism types.
constexpr CK_MECHANISM_TYPE CKM_RSA_PKCS_KEY_PAIR_GEN = 0x0UL;
// Adds the padding but doesn't hash, so for a signature the caller supplies the DigestInfo. For
// SHA-256 that is a 19-byte prefix plus the 32-byte hash, 51 bytes.
constexpr CK_MECHANISM_TYPE CKM_RSA_PKCS = 0x1UL;
constexpr CK_MECHANISM_TYPE CKM_RSA_X_509 = 0x3UL;
constexpr CK_MECHANISM_TYPE CKM_SHA1_RSA_PKCS = 0x6UL;
constexpr CK_MECHANISM_TYPE CKM_RSA_PKCS_OAEP = 0x9UL;
constexpr CK_MECHANISM_TYPE CKM_RSA_PKCS_PSS = 0xDUL;
constexpr CK_MECHANISM_TYPE CKM_DSA_KEY_PAIR_GEN = 0x10UL;
constexpr CK_MECHANISM_TYPE CKM_DSA = 0x11UL;
constexpr CK_MECHANISM_TYPE CKM_SHA256_RSA_PKCS = 0x40UL;
constexpr CK_MECHANISM_TYPE CKM_GENERIC_SECRET_KEY_GEN = 0x350UL;
constexpr CK_MECHANISM_TYPE CKM_DSA_PARAMETER_GEN = 0x2000UL;
constexpr CK_MECHANISM_TYPE CKM_BLOWFISH_KEY_GEN = 0x1090UL;
constexpr CK_MECHANISM_TYPE CKM_EC_KEY_PAIR_GEN = 0x1040UL;
// Signs a ready-made hash and returns r and s side by side at fixed width, 32 + 32 = 64 bytes on a
// 256-bit curve. Protocols that expect a DER sequence need a conversion.
constexpr CK_MECHANISM_TYPE CKM_ECDSA = 0x1041UL;
constexpr CK_MECHANISM_TYPE CKM_ECDSA_SHA1 = 0x1042UL;
constexpr CK_MECHANISM_TYPE CKM_ECDH1_DERIVE = 0x1050UL;
constexpr CK_MECHANISM_TYPE CKM_AES_KEY_GEN = 0x1080UL;
constexpr CK_MECHANISM_TYPE CKM_AES_ECB = 0x1081UL;
constexpr CK_MECHANISM_TYPE CKM_AES_CBC = 0x1082UL;
// The result is 8 bytes longer than the key, so a 32-byte key needs a 40-byte buffer. The input
// must be a multiple of 8 bytes.
constexpr CK_MECHANISM_TYPE CKM_AES_KEY_WRAP = 0x2109UL;
constexpr CK_MECHANISM_TYPE CKM_AES_KEY_WRAP_PAD = 0x210AUL;
constexpr CK_MECHANISM_TYPE CKM_VENDOR_DEFINED = 0x80000000UL;

// Return values.
constexpr CK_RV CKR_OK = 0x0UL;
constexpr CK_RV CKR_CANCEL = 0x1UL;
constexpr CK_RV CKR_HOST_MEMORY = 0x2UL;
constexpr CK_RV CKR_SLOT_ID_INVALID = 0x3UL;
constexpr CK_RV CKR_GENERAL_ERROR = 0x5UL;
constexpr CK_RV CKR_FUNCTION_FAILED = 0x6UL;
constexpr CK_RV CKR_ARGUMENTS_BAD = 0x7UL;
constexpr CK_RV CKR_NO_EVENT = 0x8UL;
constexpr CK_RV CKR_NEED_TO_CREATE_THREADS = 0x9UL;
constexpr CK_RV CKR_CANT_LOCK = 0xAUL;
constexpr CK_RV CKR_ATTRIBUTE_READ_ONLY = 0x10UL;
// In C_GetAttributeValue this, like the next code, may concern only one entry of the template. The
// other entries are still filled in, so look at each ulValueLen before discarding the whole
// answer.
constexpr CK_RV CKR_ATTRIBUTE_SENSITIVE = 0x11UL;
constexpr CK_RV CKR_ATTRIBUTE_TYPE_INVALID = 0x12UL;
constexpr CK_RV CKR_ATTRIBUTE_VALUE_INVALID = 0x13UL;
constexpr CK_RV CKR_ACTION_PROHIBITED = 0x1BUL;
constexpr CK_RV CKR_DATA_INVALID = 0x20UL;
constexpr CK_RV CKR_DATA_LEN_RANGE = 0x21UL;
constexpr CK_RV CKR_DEVICE_ERROR = 0x30UL;
constexpr CK_RV CKR_DEVICE_MEMORY = 0x31UL;
constexpr CK_RV CKR_DEVICE_REMOVED = 0x32UL;
constexpr CK_RV CKR_ENCRYPTED_DATA_INVALID = 0x40UL;
constexpr CK_RV CKR_ENCRYPTED_DATA_LEN_RANGE = 0x41UL;
constexpr CK_RV CKR_FUNCTION_CANCELED = 0x50UL;
constexpr CK_RV CKR_FUNCTION_NOT_PARALLEL = 0x51UL;
constexpr CK_RV CKR_FUNCTION_NOT_SUPPORTED = 0x54UL;
constexpr CK_RV CKR_KEY_HANDLE_INVALID = 0x60UL;
constexpr CK_RV CKR_KEY_SIZE_RANGE = 0x62UL;
constexpr CK_RV CKR_KEY_TYPE_INCONSISTENT = 0x63UL;
constexpr CK_RV CKR_KEY_NOT_NEEDED = 0x64UL;
constexpr CK_RV CKR_KEY_CHANGED = 0x65UL;
constexpr CK_RV CKR_KEY_NEEDED = 0x66UL;
constexpr CK_RV CKR_KEY_INDIGESTIBLE = 0x67UL;
constexpr CK_RV CKR_KEY_FUNCTION_NOT_PERMITTED = 0x68UL;
constexpr CK_RV CKR_KEY_NOT_WRAPPABLE = 0x69UL;
constexpr CK_RV CKR_KEY_UNEXTRACTABLE = 0x6AUL;
constexpr CK_RV CKR_MECHANISM_INVALID = 0x70UL;
constexpr CK_RV CKR_MECHANISM_PARAM_INVALID = 0x71UL;
constexpr CK_RV CKR_OBJECT_HANDLE_INVALID = 0x82UL;
// A session runs one search at a time. A search left without C_FindObjectsFinal makes the next
// C_FindObjectsInit fail with this code.
constexpr CK_RV CKR_OPERATION_ACTIVE = 0x90UL;
constexpr CK_RV CKR_OPERATION_NOT_INITIALIZED = 0x91UL;
constexpr CK_RV CKR_PIN_INCORRECT = 0xA0UL;
constexpr CK_RV CKR_PIN_INVALID = 0xA1UL;
constexpr CK_RV CKR_PIN_LEN_RANGE = 0xA2UL;
constexpr CK_RV CKR_PIN_EXPIRED = 0xA3UL;
constexpr CK_RV CKR_PIN_LOCKED = 0xA4UL;
constexpr CK_RV CKR_SESSION_CLOSED = 0xB0UL;
constexpr CK_RV CKR_SESSION_COUNT = 0xB1UL;
constexpr CK_RV CKR_SESSION_HANDLE_INVALID = 0xB3UL;
constexpr CK_RV CKR_SESSION_PARALLEL_NOT_SUPPORTED = 0xB4UL;
constexpr CK_RV CKR_SESSION_READ_ONLY = 0xB5UL;
constexpr CK_RV CKR_SESSION_EXISTS = 0xB6UL;
constexpr CK_RV CKR_SESSION_READ_ONLY_EXISTS = 0xB7UL;
constexpr CK_RV CKR_SESSION_READ_WRITE_SO_EXISTS = 0xB8UL;
constexpr CK_RV CKR_SIGNATURE_INVALID = 0xC0UL;
constexpr CK_RV CKR_SIGNATURE_LEN_RANGE = 0xC1UL;
constexpr CK_RV CKR_TEMPLATE_INCOMPLETE = 0xD0UL;
constexpr CK_RV CKR_TEMPLATE_INCONSISTENT = 0xD1UL;
constexpr CK_RV CKR_TOKEN_NOT_PRESENT = 0xE0UL;
constexpr CK_RV CKR_TOKEN_NOT_RECOGNIZED = 0xE1UL;
constexpr CK_RV CKR_TOKEN_WRITE_PROTECTED = 0xE2UL;
constexpr CK_RV CKR_UNWRAPPING_KEY_HANDLE_INVALID = 0xF0UL;
constexpr CK_RV CKR_UNWRAPPING_KEY_SIZE_RANGE = 0xF1UL;
constexpr CK_RV CKR_UNWRAPPING_KEY_TYPE_INCONSISTENT = 0xF2UL;
// Login state belongs to the application and token, not to one session, so a second session that
// logs in gets this although it already has access.
constexpr CK_RV CKR_USER_ALREADY_LOGGED_IN = 0x100UL;
constexpr CK_RV CKR_USER_NOT_LOGGED_IN = 0x101UL;
constexpr CK_RV CKR_USER_PIN_NOT_INITIALIZED = 0x102UL;
constexpr CK_RV CKR_USER_TYPE_INVALID = 0x103UL;
constexpr CK_RV CKR_USER_ANOTHER_ALREADY_LOGGED_IN = 0x104UL;
constexpr CK_RV CKR_USER_TOO_MANY_TYPES = 0x105UL;
constexpr CK_RV CKR_WRAPPED_KEY_INVALID = 0x110UL;
constexpr CK_RV CKR_WRAPPED_KEY_LEN_RANGE = 0x112UL;
constexpr CK_RV CKR_WRAPPING_KEY_HANDLE_INVALID = 0x113UL;
constexpr CK_RV CKR_WRAPPING_KEY_SIZE_RANGE = 0x114UL;
constexpr CK_RV CKR_WRAPPING_KEY_TYPE_INCONSISTENT = 0x115UL;
constexpr CK_RV CKR_RANDOM_SEED_NOT_SUPPORTED = 0x120UL;
constexpr CK_RV CKR_RANDOM_NO_RNG = 0x121UL;
constexpr CK_RV CKR_DOMAIN_PARAMS_INVALID = 0x130UL;
constexpr CK_RV CKR_CURVE_NOT_SUPPORTED = 0x140UL;
// The length argument now holds the size needed and the operation stays active, so the call can be
// repeated with a larger buffer without a new Init call.
constexpr CK_RV CKR_BUFFER_TOO_SMALL = 0x150UL;
constexpr CK_RV CKR_SAVED_STATE_INVALID = 0x160UL;
constexpr CK_RV CKR_INFORMATION_SENSITIVE = 0x170UL;
constexpr CK_RV CKR_STATE_UNSAVEABLE = 0x180UL;
constexpr CK_RV CKR_CRYPTOKI_NOT_INITIALIZED = 0x190UL;
// Another component in the same process has already initialised the module. C_Finalize would end
// its use for that component too.
constexpr CK_RV CKR_CRYPTOKI_ALREADY_INITIALIZED = 0x191UL;
constexpr CK_RV CKR_MUTEX_BAD = 0x1A0UL;
constexpr CK_RV CKR_MUTEX_NOT_LOCKED = 0x1A1UL;
constexpr CK_RV CKR_FUNCTION_REJECTED = 0x200UL;
constexpr CK_RV CKR_VENDOR_DEFINED = 0x80000000UL;

#endif
