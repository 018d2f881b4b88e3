// Recipient lookup for encryption: the address list of a message is read item
// by item (text form: comma-separated e-mail addresses; binary form: typed
// entries naming a subject, an issuer and subject, or a certificate), each
// recipient's encryption certificates are looked up in the local stores, the
// certificate database and, where the profile allows, on the certificate
// servers of the configured authorities, and every candidate whose
// certification path holds is kept with its path.
#ifndef SRC_RECIPIENTS_H
#define SRC_RECIPIENTS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "PtrList.h"
#include "asnseql.h"
#include "src/src/validation/certpath.h"
#include "dname.h"
#include "signcert.h"

struct MRVctx;

// The verified paths gathered for a message, one per accepted certificate, in
// the order of discovery; the list owns them.
using RecipientPaths = TypedPointerList<CertificatePath>;

// ---- the address list

namespace adrlist {

// Room of one text item; a longer item is refused, not cut.
constexpr std::size_t kTextItemMax = 263;
// Largest value of one field of a subject given field by field.
constexpr std::size_t kFieldValueMax = 128;
// Largest length a binary entry may declare for one of its parts.
constexpr std::uint64_t kPartMax = 0x7FFFFFFF;

// Results of reading one entry.
enum : int {
  ENTRY_OK = 0,
  // The entry cannot be used; `consumed` steps over it when it is not 0.
  ENTRY_BAD = 20,
};

// One field of a subject given field by field: the one-letter attribute code
// and the value up to its first NUL.
struct Field {
  char code = 0;
  std::string value;
};

// A binary entry as read, before its names or certificate are decoded. The
// DER parts point into the list.
struct Entry {
  int type = 0;
  std::vector<Field> fields;            // type 2
  const char* der = nullptr;            // types 3 and 4
  std::size_t derLength = 0;
  std::string issuerText, subjectText;  // type 5; type 6 uses subjectText
};

// Reads the binary entry at `p` (its leading NUL), of which at most `avail`
// bytes may be read. On ENTRY_OK `consumed` is the entry's size. On ENTRY_BAD
// `consumed` is the entry's declared size when that is known and lies within
// `avail` (the walk may go on after it), else 0 (the walk cannot go on: an
// unknown type, a truncated entry, a length beyond kPartMax).
int readEntry(const char* p, std::size_t avail, Entry& out, std::size_t& consumed);

// The names an entry carries: its subject, and for type 5 its issuer. 0, 20
// for a name that does not decode, 100 for lack of memory.
int decodeNames(const Entry& entry, DistinguishedName& subject, DistinguishedName& issuer);
// The certificate of a type-4 entry: 0, or 20 unless the DER is read exactly.
int decodeCertificate(const Entry& entry, SignedCertificate& out);

// Cuts the text form at each comma: every item trimmed of its spaces, empty
// items left out. An item longer than kTextItemMax (before trimming) is kept
// as it is and marked in `tooLong`.
void splitTextList(const char* list, std::vector<std::string>& items, std::vector<bool>& tooLong);

}  // namespace adrlist

// ---- the lookup

// 0; 10 when option 30 let the walk pass a failed recipient; the first
// failure otherwise; 91 for a null list or when no path was gathered.
int prepareRecipientsList(RecipientPaths& paths, const char* addressList, MRVctx* ctx);
// One recipient: a text item (`bytesRead` null) or the binary entry at
// `address` (its size goes to `bytesRead`; 0 when the walk cannot go on).
// 0, 91, 20, 100 or 158.
int addRecipient(RecipientPaths& paths, const char* address, MRVctx* ctx, long* bytesRead);
// Builds and verifies a path for each candidate and appends the ones that
// hold: 0 when one was appended, 91 when none; 100, 158 and 39 end it at once.
int addRecipientIfValid(MRVctx* ctx, RecipientPaths& paths, ASNsequenceList<SignedCertificate>& candidates);
// Adds to `found` what the certificate servers of every configured authority
// give for the recipient: by e-mail address for a text item, by `subject` for
// a binary entry (`address` starting with NUL). Always 0.
int getCertFromNetwork(MRVctx* ctx, const char* address, DistinguishedName& subject,
                       ASNsequenceList<SignedCertificate>& found);
// The same walks without paths: the candidates go straight into `found`.
int prepareRecipientsListNoPath(ASNsequenceList<SignedCertificate>& found, const char* addressList, MRVctx* ctx);
int addRecipientNoPath(ASNsequenceList<SignedCertificate>& found, const char* address, MRVctx* ctx, long* bytesRead);
// Appends the interface's text of `code` to the context's report.
void logMrvError(MRVctx* ctx, int code);

// The bounded forms: at most `avail` bytes of the list (of the entry) are
// read. The unbounded entry points above pass SIZE_MAX, since their callers
// hand over a list whose end is its terminator.
int prepareRecipientsListBounded(RecipientPaths& paths, const char* addressList, std::size_t avail, MRVctx* ctx);
int addRecipientBounded(RecipientPaths& paths, const char* address, std::size_t avail, MRVctx* ctx,
                        long* bytesRead);

#endif
