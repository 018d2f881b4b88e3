#pragma once
#include "src/api/core/calist.h"
// The certification authorities of a context's trusted hierarchy and its
// trusted roots. The hierarchy (caList) is the key manager's trusted roots,
// then for each root its subordinate CAs of the certificate database, level
// by level, each verified under its parent; the roots list (rootList) holds a
// copy of every trusted root with where the key manager keeps it. Both are
// snapshots, rebuilt by the count functions; the others read or remove by an
// index into the last snapshot.
#include "libfmtasn/libx509/dname.h"
#include "libfmtasn/libx509/signcert.h"
#include "libut/PtrList.h"
#include "src/api/core/trustdesc.h"

struct MRVctx;


// Rebuilds the context's list and gives its size: 0, 20, 100 or 158, or the
// result of a subordinate walk above 10.
int mrvGetCACountInt(MRVctx* ctx, unsigned long* count);
// A new copy of the name of the authority at `index` of the list (the caller
// deletes it) with its root flag and marker: 0, 20 past the end or for a
// null output, 100.
int mrvGetCADescriptionInt(MRVctx* ctx, unsigned long index, DistinguishedName** name,
                           unsigned long* firstAttribute, unsigned long* secondAttribute);
// Appends to `list` the CAs of `caCerts` below `root` (breadth first, each
// verified with its parent's key), skipping names already listed with the
// same marker: 0, or 20 for a null context.
int addChilCAsToList(MRVctx* ctx, TypedPointerList<CADescription>& list, SignedCertificate& root,
                     const ASNsequenceList<SignedCertificate>& caCerts, bool marker);

// The interface forms (context check and reset; the warning rule on the
// counts). Each output of the readers may be null.
int mrvGetCACountAPI(MRVctx* ctx, unsigned long* count);
int mrvGetCADescriptionAPI(MRVctx* ctx, unsigned long index, DistinguishedName** name, unsigned long* rootFlag,
                           unsigned long* marker);
// 22 while the context is not authenticated.
int mrvGetRootCountAPI(MRVctx* ctx, unsigned long* count);
int mrvGetRootCertAPI(MRVctx* ctx, unsigned long index, SignedCertificate** cert, unsigned long* location,
                      unsigned long* second);
// Trusts a self-signed root at location 1, 2 or 4 and saves the place it
// went: 20 for another location or no certificate, 137 location 3 (or 4
// without a roots store), 63 not self-issued, 70 a broken signature; the
// same root twice adds it once.
int mrvInstallRootAPI(MRVctx* ctx, SignedCertificate* cert, TrustPointLocation location, unsigned long extra);
int mrvInstallRootInt(MRVctx* ctx, SignedCertificate* cert, TrustPointLocation location);
// Forgets the root of entry `index` of the last roots snapshot: 67 when it
// is no longer trusted there, 137 for location 2.
int mrvRemoveRootAPI(MRVctx* ctx, unsigned long index);
