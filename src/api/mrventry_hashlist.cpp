// The logged entry points of the hash lists, the hash-algorithm iterators and
// the certificate check: each writes its BEGIN entry, calls its
// implementation (the function of the same name with the suffix API) with the
// same arguments, writes its END entry and returns the result unchanged.
#include "calllog.h"
#include "hashlistapi.h"

int mrvCreateHashPairList(const char* keys, const char* values, HashPairList** hashpairList) noexcept
{
  return calllog::callInteger("mrvCreateHashPairList",
                              [&] { return mrvCreateHashPairListAPI(keys, values, hashpairList); });
}

int mrvGetNextHashAlgo(HashAlgoIterator* hashAlgoIterator, HashAlgo* hashAlgo) noexcept
{
  return calllog::callInteger("mrvGetNextHashAlgo",
                              [&] { return mrvGetNextHashAlgoAPI(hashAlgoIterator, hashAlgo); });
}

int mrvVerifyCert(MRVctx* mrvCtx, SignedCertificate* cert, CertInfo** certInfo) noexcept
{
  return calllog::callInteger("mrvVerifyCert", [&] { return mrvVerifyCertAPI(mrvCtx, cert, certInfo); });
}

int mrvHashAlgorithmsFromContents(MRVctx* mrvCtx, const char* contents, long contentsLen,
                                  HashAlgoIterator** iterator) noexcept
{
  return calllog::callInteger("mrvHashAlgorithmsFromContents", [&] {
    return mrvHashAlgorithmsFromContentsAPI(mrvCtx, contents, contentsLen, iterator);
  });
}
