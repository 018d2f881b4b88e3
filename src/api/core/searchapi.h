#pragma once
// The certificate-search filter functions of the C interface.
//
// A filter handle is a DbSearchFilter* handed out by mrvGetDbSearchFilterCtxAPI,
// owned by the caller and released with mrvDeleteObject. Every handle is looked
// up in the registry of live MRVObjects and checked for its type before use, so
// a null, released or foreign pointer answers 20 and is never read through.
//
// A search context is a DbSearchCtx* handed out by mrvGetCrtDbSearchCtxAPI: the
// cursor over the certificates one finished search found. It refers to its
// context and is released with mrvDeleteObject before the context is closed.
//
// The direct look-ups ask the context's certificate stores, then its further
// stores, then its certificate database.
//
// Result codes: 0 success, 20 invalid parameter, 21 foreign context, 67 no
// certificate found, 100 out of memory, 158 database failure; 141 and 161 from
// the interface's exception guard.
#include "src/api/core/mrvobject_int.h"
#include "src/src/certstore/dbsearchfilter.h"
#include "src/src/certstore/dbwander.h"

class ASNinteger;
class CertificateList;
class DistinguishedName;
class SignedCertificate;
struct MRVctx;

class DbSearchCtx : public MRVObject {
public:
  SearchWander& cursor() { return m_cursor; }

private:
  SearchWander m_cursor;
};

// A new filter with every criterion switched off in `*filter`; 20 when `filter`
// is null.
int mrvGetDbSearchFilterCtxAPI(DbSearchFilter** filter);

// Sets the status (type 0) or key-usage (type 1) criterion of `filter`: `onoff`
// 0 switches it off (its values stay); otherwise `value` must hold a 4-byte
// integer (`valueLen` 4) in the machine's byte order, which is added to the
// criterion's values, and the criterion is switched on. 20 for a bad handle,
// another type, a missing value or another length.
int mrvSetCrtDbSearchFilterAPI(DbSearchFilter* filter, SearchFilterType type, int onoff, const char* value,
                               long valueLen);

// Runs the certificate search of `filter` (null: every certificate) over the
// context's certificate database and hands out a new search context holding its
// hits in `*searchCtx`; 20 for a null context or output or a filter handle that
// is not a live filter, 21 for a foreign context, 158 when the search fails
// (nothing is handed out then).
int mrvGetCrtDbSearchCtxAPI(MRVctx* ctx, const DbSearchFilter* filter, DbSearchCtx** searchCtx);

// The number of certificates the search found; 20 for a null or dead handle or
// a null output.
int mrvGetCrtDbCountAPI(const DbSearchCtx* searchCtx, int* count);

// A new list in `*out` with copies of up to `count` found certificates from
// position `start` (from 0) on, in the search's order. A `start` outside the
// hits gives an empty list; a certificate that can no longer be read from the
// database ends the page. 20 for a bad handle, a null output or `count` < 1.
int mrvGetCrtDbFetchAPI(DbSearchCtx* searchCtx, int start, int count, CertificateList** out);

// The certificate of this issuer and serial number, as a new object in `*out`.
int mrvFindCertInDb1API(MRVctx* ctx, SignedCertificate** out, const DistinguishedName* issuer,
                        const ASNinteger* serial);
// Every certificate of the e-mail address (subject emailAddress field, without
// regard to case, else an e-mail name), in a new list; with `forEncryption`
// only those whose key may encrypt (or that restrict no key usage).
int mrvFindCertInDb2API(MRVctx* ctx, CertificateList** out, const char* email, int forEncryption);
// Every certificate of the subject name, of `issuer` only when it is given.
int mrvFindCertInDb3API(MRVctx* ctx, CertificateList** out, const DistinguishedName* subject,
                        DistinguishedName* issuer, int forEncryption);
