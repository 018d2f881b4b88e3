#pragma once
// The certification authorities of a context's trusted hierarchy: its trust
// anchors, then every CA certificate of the certificate database issued under
// a name already listed. The list is kept in the context (caList).
#include "libfmtasn/libx509/dname.h"

struct MRVctx;

// Rebuilds the context's list and gives its size: 0, 100 or 158.
int mrvGetCACountInt(MRVctx* ctx, unsigned long* count);
// A new copy of the name of the authority at `index` of the list (the caller
// deletes it) with its root flag and marker: 0, 20 past the end or for a
// null output, 100.
int mrvGetCADescriptionInt(MRVctx* ctx, unsigned long index, DistinguishedName** name,
                           unsigned long* firstAttribute, unsigned long* secondAttribute);
