#pragma once
// Hash lists and hash-algorithm iterators handed to callers, and the check of
// a single certificate. HashPairList is the (algorithm, digest text) list the
// long-term form of a detached PDF signature takes; HashAlgoIterator hands out
// the digest algorithms a signature needs one by one; mrvVerifyCert judges one
// certificate into a CertInfo. All three are handles released with
// mrvDeleteObject.
#include <list>
#include <set>
#include <string>
#include <utility>

#include "LvHash.h"
#include "src/api/messages/certinfo.h"
#include "src/api/core/mrvobject_int.h"
#include "src/misc/hashalgo.h"

struct MRVctx;
class SignedCertificate;

class HashPairList : public MRVObject {
public:
  HashPairList() : m_cursor(m_pairs.end()) {}
  HashPairList(const HashPairList&) = delete;
  HashPairList& operator=(const HashPairList&) = delete;
  ~HashPairList() override = default;

  // Each init replaces the whole content and puts the cursor at the first
  // pair. The text form reads two ';'-separated texts in turns, a decimal
  // algorithm number from `keys` and the digest text from `values`, until
  // either runs out; an algorithm item that is no signed 32-bit decimal
  // number throws std::invalid_argument (the list is then left empty).
  void init(const std::string& keys, const std::string& values);
  void init(const std::list<std::pair<LvHashAlgo, std::string>>& pairs);
  void init(const std::list<std::pair<HashAlgo, std::string>>& pairs);

  // The pair at the cursor, advancing it; false (nothing changed) at the end
  // or for a null `algo`.
  bool getNext(HashAlgo* algo, std::string& digest);

  std::size_t size() const { return m_pairs.size(); }
  // Every pair in order, whatever the cursor.
  const std::list<std::pair<HashAlgo, std::string>>& pairs() const { return m_pairs; }

private:
  std::list<std::pair<HashAlgo, std::string>> m_pairs;
  std::list<std::pair<HashAlgo, std::string>>::const_iterator m_cursor;
};

class HashAlgoIterator : public MRVObject {
public:
  HashAlgoIterator() : m_cursor(m_algorithms.end()) {}
  HashAlgoIterator(const HashAlgoIterator&) = delete;
  HashAlgoIterator& operator=(const HashAlgoIterator&) = delete;
  ~HashAlgoIterator() override = default;

  // Replaces the set by the interface numbers of `algorithms` (0 for one
  // without a number) and puts the cursor at the smallest; a null list gives
  // an empty set.
  void init(const std::list<LvHashAlgo>* algorithms);
  // As HashPairList::getNext, in ascending order without duplicates.
  bool getNext(HashAlgo* algo);

private:
  std::set<HashAlgo> m_algorithms;
  std::set<HashAlgo>::const_iterator m_cursor;
};

// 20 for a null argument; 161 for an algorithm item that is no number (or any
// other failure), with nothing handed out; else 0 with a new list.
int mrvCreateHashPairListAPI(const char* keys, const char* values, HashPairList** hashpairList);
// 20 for a null iterator; 0 with the next algorithm; 206 at the end of the
// set, and for a null `hashAlgo`.
int mrvGetNextHashAlgoAPI(HashAlgoIterator* hashAlgoIterator, HashAlgo* hashAlgo);
// Builds and checks the certification path of `cert` at the context's
// verification time into a new CertInfo: 0 or 10 with the result handed out;
// 20, 21; the verifier's code, or the error of moving the network store into
// the databases, with nothing handed out.
int mrvVerifyCertAPI(MRVctx* mrvCtx, SignedCertificate* cert, CertInfo** certInfo);
// The digest algorithms a PDF signature's hexadecimal /Contents value needs:
// 20, 21; 20 for null arguments or a length of 0 or less; a new iterator is
// handed out before the value is read and stays with the caller whatever the
// result (SHA-1 and the configured hash always, the signature's algorithms
// when it reads); the PDF signer's codes above 10.
int mrvHashAlgorithmsFromContentsAPI(MRVctx* mrvCtx, const char* contents, long contentsLen,
                                     HashAlgoIterator** iterator);

extern "C" {
int mrvCreateHashPairList(const char* keys, const char* values, HashPairList** hashpairList) noexcept;
int mrvHashAlgorithmsFromContents(MRVctx* mrvCtx, const char* contents, long contentsLen,
                                  HashAlgoIterator** iterator) noexcept;
int mrvGetNextHashAlgo(HashAlgoIterator* hashAlgoIterator, HashAlgo* hashAlgo) noexcept;
int mrvVerifyCert(MRVctx* mrvCtx, SignedCertificate* cert, CertInfo** certInfo) noexcept;
}
