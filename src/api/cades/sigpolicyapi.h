#pragma once
// The signature policy of a context, read by the CAdES and XAdES signers of
// policy-based signatures.
#include "src/misc/hashalgo.h"

struct MRVctx;

// Stores the dotted policy identifier, its digest algorithm (an unknown one
// as 0), the digest text and the URI (empty when null). 20 when policyId or
// digest is null; the context check, reset and warning rule apply.
int mrvSetSigPolicyAPI(MRVctx* ctx, const char* policyId, HashAlgo digestAlgo, const char* digest, const char* uri);
