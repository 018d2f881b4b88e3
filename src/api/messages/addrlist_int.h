#pragma once
// The C++ side of src/api/messages/addrlist.h: working functions and helpers of the interface code.
#include "src/api/messages/addrlist.h"
// Recipient address lists: a byte buffer owned by the caller that names the
// recipients of a message to be encrypted.
//
// Text form (first byte not 0): e-mail addresses separated by ",".
// Byte form (first byte 0): entries, each a zero byte and a kind byte, ended by
// 00 00. Lengths are unsigned 64-bit little-endian numbers.
//   kind 2  items [code][n][value], n 1..128, up to the next entry's zero byte
//   kind 3  L, then the DER of a distinguished name (L bytes)
//   kind 4  L, then the DER of a certificate (L bytes)
//   kind 5  L1, L2, then the issuer's and the subject's name as text
//   kind 6  L, then the subject's name as text
//   kind 1  marks a kind-2 entry still being built (00 01 instead of 00 00)
// The list functions take no context; each leaves the list untouched when it
// fails, and a list built through them holds entries of one kind only. The
// readers that resolve a list are those of src/src/keys/recipients.h.
#include <cstddef>

#include "libfmtasn/libx509/dname.h"
#include "libut/GenericFile.h"

struct MRVctx;
class CertificateList;

// Entry kinds of the byte form.
enum AdrListKind : unsigned char {
  ADRLIST_END = 0,
  ADRLIST_OPEN_DN = 1,
  ADRLIST_DN_ITEMS = 2,
  ADRLIST_DN_DER = 3,
  ADRLIST_CERT = 4,
  ADRLIST_ISSUER_SUBJECT = 5,
  ADRLIST_SUBJECT = 6,
};

// The longest value of one kind-2 item.
inline constexpr std::size_t kAdrListItemMax = 128;

// Writes the empty list 00 00: 0, or 20 for a null buffer or a size below 2.
int initAdrList(char* list, unsigned size);
int mrvInitAdrListAPI(char* list, int size);
// A new zero-filled buffer of `size` bytes (an empty list), released with
// mrvDeleteBuffer: 0, 20 for a null output or a size of 0 or less.
int mrvAllocateAdrListAPI(char** list, int size);
// Code 0 starts a new list, code 1 closes the distinguished name being built,
// any other code (a one-letter attribute code) appends an item.
int mrvBuildDnAdrListAPI(char* list, int size, int code, const char* value);
// Kind-3 entries from a DER name in memory or a file holding one.
int mrvAddDnToAdrListMemAPI(char* list, int size, const void* der, long derLength);
int mrvAddDnToAdrListFileAPI(char* list, int size, const char* dnFile);
// Kind-4 entries from a certificate (DER, or a DUD block) in memory or a file.
int mrvAddCertToAdrListMemAPI(char* list, int size, const void* certificate, long certificateLength);
int mrvAddCertToAdrListFileAPI(char* list, int size, const char* crtFile);
// Kind-5 and kind-6 entries: the texts are stored as given and parsed only
// when the list is read.
int mrvAddIssuerSubjectToAdrListAPI(char* list, int size, const char* issuer, const char* subject);
int mrvAddSubjectToAdrListAPI(char* list, int size, const char* subject);
// The recipients' certificates from the local database (and the network when
// option 6 asks for it), without certification paths: a new list handed out
// on a result of at most 10 (reported as 0); 91 for a null list, 20 for a
// null output.
int mrvGetRecipientCertificatesAPI(MRVctx* ctx, const char* list, CertificateList** certificates);
// A new empty name, released with mrvDeleteObject.
int mrvBuildDnInitAPI(DistinguishedName** name);
// Appends one attribute (UTF-8 value) by its one-letter code: 0, 20 for a bad
// argument, an unknown code or an unusable value, 100 when it cannot be built.
int mrvBuildDnAPI(DistinguishedName* name, int code, const char* value, long length);

// Appends a kind-3 entry holding the name's DER.
int addDnToAdrList(char* list, unsigned size, DistinguishedName& name);
// Reads a certificate from the rest of the stream and appends a kind-4 entry.
int mrvAddCertToAdrListGF(char* list, unsigned size, GenericFile* in);

