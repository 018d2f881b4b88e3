// OCSP requests, response checks, responder verification and retrieval over
// the openssl responder: the request (no nonce) answered by `openssl ocsp`,
// the error statuses, the time window with the retry signal, critical
// response extensions, the accepted signers (the CA, a delegated responder by
// name and by key, one with noCheck) and the refused ones (no OCSPSigning,
// another CA's responder, a response about the responder itself, a bad
// signature, another CertID), and retrieval through the HTTP double: the
// cache, tryLater stopping at once, too-early answers with waits of 1, 2 and
// 4 s, a responder whose own status needs the same response.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "src/src/tests/net/netmgr_double.h"
#include "src/src/validation/ocspcheck.h"
#include "ocspreq.h"
#include "ocspresp.h"
#include "src/src/validation/revmgr.h"
#include "src/src/tests/validation/rev_pki.h"
#include "src/api/core/mrvctx.h"
#include "src/api/cades/sigrefs.h"

namespace {

using revtest::Blob;
using revtest::pki;

// Null means that the manager refused the answer; the reason is then in the report of its context,
// which is where ErrorStatusesAndMalformedAnswers looks for it. Callers that need the response
// must check for null first.
std::unique_ptr<BasicOCSPResponse> unwrap(RevocationManager& rev, const Blob& der)
{
  OCSPResponse r;
  // The read must consume the whole blob, so trailing octets fail the test. EXPECT is used because
  // ASSERT macros return without a value and do not compile in a function that returns a pointer.
  EXPECT_EQ(r.readFromVector(der, 0), static_cast<long>(der.size()));
  std::unique_ptr<BasicOCSPResponse> b(new BasicOCSPResponse());
  if (!rev.correctBasicResponseFromOcspResponse(r, *b))
    return nullptr;
  return b;
}

// Returns `t` moved by a number of seconds, which may be negative: 60 gives a time one minute
// later, -1 one second earlier. Tests derive verification times from the answer itself this way,
// so they do not depend on when the PKI was made.
ASNgenTime shifted(const ASNgenTime& t, long seconds)
{
  X509time x = revmgr::utcTimeOf(t);
  X509time y;
  y.build(static_cast<long>(x.exportTime(true) + seconds), true);
  return ASNgenTime(y);
}

class RevOcsp : public ::testing::Test {
protected:
  RevOcsp()
  {
    revtest::trustRoot(ctx);
    ca = pki().cert("ca");
  }
  RevocationManager& rev() { return ctx.revManager; }
  std::unique_ptr<BasicOCSPResponse> answer(const std::string& name)
  {
    return unwrap(rev(), pki().bytes(name + ".ocsp"));
  }

  revtest::Context env;
  // A reference into `env`, so `env` has to stay declared before it: members are initialised in
  // declaration order.
  MRVctx& ctx = env.ctx;
  std::shared_ptr<SignedCertificate> ca;
};

TEST_F(RevOcsp, RequestWithoutNonceAnsweredByOpenssl)
{
  for (LvHashAlgo hash : {LV_HASH_DHF_ALGO_SHA1, LV_HASH_DHF_ALGO_SHA256}) {
    SCOPED_TRACE(hash);
    // The certificate is the revoked one although the variable is called `good`. Its expected
    // status is therefore not the first choice, which a status left at zero could imitate.
    auto good = pki().cert("revoked");
    OCSPRequest request;
    ASSERT_TRUE(rev().prepareOCSPRequest(*good, ca.get(), request, hash));
    Blob der;
    ASSERT_GT(request.writeToVector(der), 0);
    // The request goes into the PKI folder because the openssl commands run there and name their
    // files relatively. The second pass of the loop overwrites the files of the first.
    suitetest::writeFile(pki().file("our.req"), suitetest::Bytes(der.begin(), der.end()));
    std::string text;
    ASSERT_TRUE(suitetest::run(pki().dir, "openssl ocsp -reqin our.req -req_text", text));
    EXPECT_EQ(text.find("Request Extensions"), std::string::npos) << text;
    EXPECT_EQ(text.find("Nonce"), std::string::npos) << text;
    ASSERT_TRUE(pki().sh("openssl ocsp -index cadb/index.txt -CA ca.pem -rsigner ocsp.pem -rkey ocsp.key "
                         "-reqin our.req -respout our.ocsp"));
    std::unique_ptr<BasicOCSPResponse> r = unwrap(rev(), pki().bytes("our.ocsp"));
    ASSERT_TRUE(r);
    SingleResponse* single = nullptr;
    ASSERT_TRUE(rev().getOcspValidForCertificate(*good, ca.get(), *r, &single));
    EXPECT_EQ(single->certStatus.getChosenIndex(), 1);  // revoked, as the index says
    // Another certificate does not match the answer.
    EXPECT_FALSE(rev().getOcspValidForCertificate(*pki().cert("good"), ca.get(), *r, nullptr));
  }

  // Without the issuer only SHA-1 works, from the authority key identifier.
  auto good = pki().cert("good");
  // A CertID needs a hash of the issuer's key. The authority key identifier in the certificate is
  // already the SHA-1 of that key, so it can stand in for SHA-1, but a SHA-256 value cannot be
  // derived from it.
  OCSPRequest bySha256, bySha1;
  EXPECT_FALSE(rev().prepareOCSPRequest(*good, nullptr, bySha256, LV_HASH_DHF_ALGO_SHA256));
  // A refused call must not leave a half-built entry in the request.
  EXPECT_EQ(bySha256.tbsRequest.requestList.GetCount(), 0);
  EXPECT_NE(revtest::reportOf(ctx).find("Nie można ustalić skrótu z klucza wystawcy"), std::string::npos);
  ASSERT_TRUE(rev().prepareOCSPRequest(*good, nullptr, bySha1, LV_HASH_DHF_ALGO_SHA1));
  OCSPRequest withIssuer;
  ASSERT_TRUE(rev().prepareOCSPRequest(*good, ca.get(), withIssuer, LV_HASH_DHF_ALGO_SHA1));
  Blob a, b;
  bySha1.writeToVector(a);
  withIssuer.writeToVector(b);
  // Equal bytes show that the identifier copied from the certificate and the hash computed from
  // the issuer's key agree. This relies on the PKI issuing with subjectKeyIdentifier=hash for the
  // CA and authorityKeyIdentifier=keyid for the leaf.
  EXPECT_EQ(a, b);
}

TEST_F(RevOcsp, ErrorStatusesAndMalformedAnswers)
{
  struct Case {
    // A std::string built with an explicit length, since some answers contain zero octets at which
    // a plain C string would end. A changed literal needs its length changed too.
    std::string der;
    const char* text;
  };
  const Case cases[] = {
      {std::string("\x30\x03\x0a\x01\x01", 5), "Odpowiedź OCSP zawiera kod błędu: Niepoprawne żądanie OCSP."},
      {std::string("\x30\x03\x0a\x01\x02", 5), "Odpowiedź OCSP zawiera kod błędu: Błąd wewnętrzny serwera OCSP."},
      {std::string("\x30\x03\x0a\x01\x03", 5), "Odpowiedź OCSP zawiera kod błędu: Proszę spróbować później."},
      {std::string("\x30\x03\x0a\x01\x04", 5), "Odpowiedź OCSP zawiera nieznany kod błędu."},
      {std::string("\x30\x03\x0a\x01\x05", 5), "Odpowiedź OCSP zawiera kod błędu: Wymagane podpisane żądanie OCSP."},
      {std::string("\x30\x03\x0a\x01\x06", 5),
       "Odpowiedź OCSP zawiera kod błędu: Brak autoryzacji do otrzymania odpowiedzi OCSP."},
      {std::string("\x30\x03\x0a\x01\x00", 5), "nie zawierała ona bajtów odpowiedzi."},
      {std::string("\x30\x0e\x0a\x01\x00\xa0\x09\x30\x07\x06\x03\x2a\x03\x04\x04\x00", 16),
       "Odpowiedź OCSP jest innego typu niż obsługiwany typ podstawowy (basic)."},
      {std::string("\x30\x15\x0a\x01\x00\xa0\x10\x30\x0e\x06\x09\x2b\x06\x01\x05\x05\x07\x30\x01\x01\x04\x01\x00",
                   23),
       "Błędny format odpowiedzi OCSP."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    // All cases share one context, so the report is emptied first; otherwise a text left by an
    // earlier case could satisfy the search below.
    ctx.reportMem.free_mem();
    EXPECT_FALSE(unwrap(rev(), Blob(k.der.begin(), k.der.end())));
    EXPECT_NE(revtest::reportOf(ctx).find(k.text), std::string::npos) << revtest::reportOf(ctx);
  }
}

TEST_F(RevOcsp, TimeWindowAndRetrySignal)
{
  std::unique_ptr<BasicOCSPResponse> r = answer("delegated");
  ASSERT_TRUE(r);
  auto good = pki().cert("good");
  const SingleResponse* single = r->tbsResponseData.responses.GetAt(r->tbsResponseData.responses.GetHeadPosition());
  // Offsets are counted from thisUpdate, the time that the requirement of a later answer is
  // measured against.
  const ASNgenTime& produced = single->thisUpdate;
  struct Case {
    long offset;  // the time of verification minus thisUpdate
    bool requireLater;
    bool accepted;
    bool retry;
  };
  // With offset 3 the verification time is 3 s after thisUpdate: a later answer is required, so
  // this one is refused, but asking again soon may help and retry is set. At 7, the limit passed
  // as the last argument, retry is no longer set. At -1 the answer is already later and is
  // accepted. 400000 s is over four days, past the one day the answer lasts.
  const Case cases[] = {
      {3, true, false, true}, {0, true, false, true}, {7, true, false, false},
      {-1, true, true, false}, {3, false, true, false}, {400000, false, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.offset);
    ctx.reportMem.free_mem();
    bool retry = false;
    SingleResponse* out = nullptr;
    EXPECT_EQ(rev().checkIfOcspValidForCertificate(shifted(produced, k.offset), k.requireLater, *good, ca.get(), *r,
                                                   &out, retry, 7),
              k.accepted);
    EXPECT_EQ(retry, k.retry);
    // The single response is handed out only on acceptance; a refusal, with or without retry,
    // leaves the pointer null.
    EXPECT_EQ(out != nullptr, k.accepted);
    // A day and more after thisUpdate the answer (one day long) has expired.
    EXPECT_EQ(revtest::reportOf(ctx).find("Odpowiedź OCSP jest przeterminowana") != std::string::npos,
              k.offset == 400000);
  }

  // A critical response extension is refused, the nonce included.
  ResponseData data;
  // The extensions are an optional field, so the presence flag is set by hand along with the list.
  data.responseExtensionsPresent = true;
  Extension* nonce = data.responseExtensions.inner.AddNewTail();
  nonce->extnID = "1.3.6.1.5.5.7.48.1.2";
  nonce->critical = 1;
  EXPECT_FALSE(rev().hasValidExtensions(data));
  // Only the critical flag changes between the two checks, so it is this flag and not the
  // identifier that decides.
  nonce->critical = 0;
  EXPECT_TRUE(rev().hasValidExtensions(data));
}

TEST_F(RevOcsp, ResponderAcceptedOrRefused)
{
  struct Case {
    const char* answer;
    const char* cert;
    bool accepted;
    const char* text;
  };
  const Case cases[] = {
      {"by_ca", "good", true, nullptr},
      {"delegated", "good", true, nullptr},
      {"by_key", "good", true, nullptr},
      {"nocheck", "good", true, nullptr},
      {"noeku", "good", false, "nie należy do serwera OCSP autoryzowanego"},
      {"other_ca", "good", false, "nie należy do serwera OCSP autoryzowanego"},
      {"self", "ocsp", false, "Zakłada się, że odpowiedź została negatywnie zweryfikowana"},
      {"other_certid", "good", false, nullptr},
      {"bad_signature", "good", false, "Weryfikacja odpowiedzi OCSP nie powiodła się"},
  };
  // The delegated answer with one octet of its signature changed.
  {
    Blob der = pki().bytes("delegated.ocsp");
    std::unique_ptr<BasicOCSPResponse> b = answer("delegated");
    Blob basic;
    b->writeToVector(basic);
    auto at = std::search(der.begin(), der.end(), basic.begin(), basic.end());
    // The offset below is computed from the re-encoded response, so these bytes must occur
    // unchanged in the file; a different encoding would make the offset meaningless.
    ASSERT_NE(at, der.end());
    // Skips the 4-octet header of the outer SEQUENCE, the signed data and the algorithm, then 10
    // octets into the signature BIT STRING. Octets 0 to 2 are its tag, length and unused-bit
    // count, 3 to 6 the headers of the ECDSA SEQUENCE and first INTEGER, so octet 10 is the fourth
    // octet of that number. The structure still parses, and only the signature check can fail.
    const size_t sig = static_cast<size_t>(at - der.begin()) + 4 + static_cast<size_t>(b->tbsResponseData.getLength()) +
                       static_cast<size_t>(b->signatureAlgorithm.getLength()) + 10;
    der[sig] = static_cast<char>(der[sig] ^ 0x01);
    suitetest::writeFile(pki().file("bad_signature.ocsp"), suitetest::Bytes(der.begin(), der.end()));
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.answer);
    // Each case gets its own context, because an accepted answer is cached for the certificate and
    // would otherwise be found by the cases that follow about the same one.
    revtest::Context cenv;
    MRVctx& c = cenv.ctx;
    revtest::trustRoot(c);
    // The lists of the root and the CA let the status of the CA and of a responder be settled
    // without a server, as none is configured here.
    c.revManager.insertNonVer(pki().crlOf("root").release());
    c.revManager.insertNonVer(pki().crlOf("ca").release());
    std::unique_ptr<BasicOCSPResponse> r = unwrap(c.revManager, pki().bytes(std::string(k.answer) + ".ocsp"));
    ASSERT_TRUE(r);
    auto cert = pki().cert(k.cert);
    // One minute after production lies well inside the one-day life of the answers, however long
    // ago in this run the PKI was made.
    const ASNgenTime now = shifted(r->tbsResponseData.producedAt, 60);
    bool retry = false;
    EXPECT_EQ(c.revManager.postDownloadOcspVerification(*r, *cert, ca.get(), &now, false, nullptr, nullptr, false,
                                                        retry, 7, nullptr),
              k.accepted)
        << revtest::reportOf(c);
    // A null text means that only the verdict is checked. That covers the accepted answers and
    // also other_certid, which is refused without a message being expected.
    if (k.text != nullptr) {
      EXPECT_NE(revtest::reportOf(c).find(k.text), std::string::npos);
    }
    // A verified answer is cached for the certificate; a refused one is not.
    BasicOCSPResponse* cached = nullptr;
    EXPECT_EQ(c.revManager.checkIfInVerifiedOCSPResponsesCache(*cert, &cached), k.accepted);
    // The cache lookup hands out an object that the caller frees. For a refused answer the pointer
    // is still null, and deleting null does nothing.
    delete cached;
    // Openssl has to agree with each acceptance. The command can name good.pem throughout because
    // every accepted case is about that certificate.
    if (k.accepted) {
      std::string out;
      EXPECT_TRUE(suitetest::run(pki().dir,
                                 "openssl ocsp -respin " + std::string(k.answer) +
                                     ".ocsp -CAfile chain.pem -issuer ca.pem -cert good.pem -no_nonce",
                                 out))
          << out;
      EXPECT_NE(out.find("good.pem: good"), std::string::npos) << out;
    }
  }
}

TEST_F(RevOcsp, ResponsesCarriedBySignatureAndTheirReferences)
{
  rev().insertNonVer(pki().crlOf("root").release());
  rev().insertNonVer(pki().crlOf("ca").release());
  std::shared_ptr<BasicOCSPResponse> carried(answer("delegated").release());
  rev().insertToTmp(carried);
  auto good = pki().cert("good");
  const ASNgenTime when = shifted(carried->tbsResponseData.producedAt, 60);

  SignatureCrlOrOcspRefs none;  // no entry: every carried response counts
  SignatureCrlOrOcspRefs crlOnly;
  // An entry that holds only a CRL reference makes the set non-empty, so a carried OCSP response
  // no longer counts unless some entry designates it.
  crlOnly.entries.push_back({std::make_shared<SignatureCrlRef>(), nullptr});
  SignatureCrlOrOcspRefs designating;
  auto ref = std::make_shared<SignatureOcspRef>();
  ref->producedAt = carried->tbsResponseData.producedAt;
  // The name form applies because this answer was made without -resp_key_id; by_key would identify
  // its responder by key instead.
  ref->responderName = carried->tbsResponseData.responderID.byName.inner;
  designating.entries.push_back({nullptr, ref});
  SignatureCrlOrOcspRefs otherTime;
  // A copy, so that moving the time by one second leaves the reference in `designating` intact.
  // That single second is enough for the response not to match.
  auto late = std::make_shared<SignatureOcspRef>(*ref);
  late->producedAt = shifted(carried->tbsResponseData.producedAt, 1);
  otherTime.entries.push_back({nullptr, late});
  struct Case {
    const char* label;
    const SignatureCrlOrOcspRefs* refs;
    bool found;
  };
  const Case cases[] = {
      {"no references", nullptr, true},
      {"empty reference set", &none, true},
      {"references without OCSP", &crlOnly, false},
      {"a reference designating it", &designating, true},
      {"a reference to another time", &otherTime, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    // No cache and no responder to fall back on: only the carried response counts.
    rev().eraseVerifiedOCSPResponsesCache();
    // With the cache emptied on each pass, a response found and verified in one case cannot answer
    // the next. Without that, the case with only CRL references could succeed from the cache.
    std::unique_ptr<BasicOCSPResponse> r(rev().getValidAndVerifiedOcspResponse(
        *good, ca.get(), false, false, &when, nullptr, nullptr, false, k.refs, nullptr));
    EXPECT_EQ(r != nullptr, k.found) << revtest::reportOf(ctx);
  }
  // The report is not cleared between the cases, so one successful case is enough for this text.
  EXPECT_NE(revtest::reportOf(ctx).find("Znaleziono odpowiedź OCSP w podpisie archiwalnym."), std::string::npos);
}

// Retrieval through the HTTP double with the CA's configured responder.
class RevOcspNet : public ::testing::Test {
protected:
  RevOcspNet() : http(pki().dir.path())
  {
    revtest::trustRoot(net.ctx);
    net.ctx.revManager.insertNonVer(pki().crlOf("root").release());
    net.ctx.revManager.insertNonVer(pki().crlOf("ca").release());
    // Replaces the real sleep: the requested milliseconds are recorded, so tests can compare the
    // waits without spending the time.
    net.ctx.revManager.setSleeper([this](long ms) { waits.push_back(ms); });
    ca = pki().cert("ca");
  }
  void responder(const std::string& path)
  {
    net.addServer("ocsp", SU_OCSP, http.url(path), nettest::storedCaText(ca->tbsCertificate.subject));
  }
  // A certificate of the CA whose authorityInfoAccess names `path` of the double.
  std::shared_ptr<SignedCertificate> withAia(const std::string& name, const std::string& path)
  {
    // The certificate is made during the test because its extension holds a URL that is known only
    // once the HTTP double exists.
    suitetest::writeFile(pki().file(name + ".ext"),
                         "[aia]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nauthorityKeyIdentifier=keyid\n"
                         "authorityInfoAccess=OCSP;URI:" + http.url(path) + "\n");
    pki().sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
             ".key -config cadb/ca.cnf -subj '/CN=" + name + "' -out " + name + ".csr");
    // This also records the certificate in the cadb index, so an answer about it can be made only
    // after this step. The top-level index.txt was copied when the PKI was built and does not list
    // it.
    pki().sh("openssl ca -batch -notext -config cadb/ca.cnf -cert ca.pem -keyfile ca.key -extfile " + name +
             ".ext -extensions aia -in " + name + ".csr -out " + name + ".pem");
    pki().der(name);
    return pki().cert(name);
  }
  // The caller owns the result, which is why the tests wrap it in a unique_ptr. Null means that no
  // acceptable response was found.
  BasicOCSPResponse* get(SignedCertificate& cert, bool requireLater, const ASNgenTime* when)
  {
    return net.ctx.revManager.getValidAndVerifiedOcspResponse(cert, ca.get(), false, requireLater, when, nullptr,
                                                              nullptr, false, nullptr, nullptr);
  }

  nettest::HttpDouble http;
  nettest::NetContext net;
  // Declared after `net` because it keeps a reference to that context and closes the database in
  // its destructor, which must run while the context still exists.
  revtest::MemoryDb db{net.ctx};
  std::shared_ptr<SignedCertificate> ca;
  std::vector<long> waits;
};

TEST_F(RevOcspNet, ConfiguredResponderThenCache)
{
  responder("/file/delegated.ocsp");
  auto good = pki().cert("good");
  std::unique_ptr<BasicOCSPResponse> r(get(*good, false, nullptr));
  ASSERT_TRUE(r) << revtest::reportOf(net.ctx);
  EXPECT_EQ(http.count("/file/delegated.ocsp"), 1);
  // The responder's certificates (without the anchor) are in the answer now.
  EXPECT_TRUE(r->certsPresent);
  // A second search uses the verified answer without a request.
  std::unique_ptr<BasicOCSPResponse> again(get(*good, false, nullptr));
  ASSERT_TRUE(again);
  EXPECT_EQ(http.count("/file/delegated.ocsp"), 1);
  EXPECT_NE(revtest::reportOf(net.ctx).find("Znaleziono ważną odpowiedź OCSP w cache"), std::string::npos);
  // With embedded values only, neither the cache nor the network is asked.
  EXPECT_EQ(net.ctx.revManager.getValidAndVerifiedOcspResponse(*good, ca.get(), false, false, nullptr, nullptr,
                                                               nullptr, true, nullptr, nullptr),
            nullptr);
  EXPECT_TRUE(waits.empty());
}

TEST_F(RevOcspNet, LiveResponderAnswersOurRequest)
{
  // The /file paths return a stored answer whatever is sent, whereas here openssl has to read the
  // request and answer it, so a badly encoded request would show.
  responder("/ocsp");
  auto good = pki().cert("good");
  std::unique_ptr<BasicOCSPResponse> r(get(*good, false, nullptr));
  ASSERT_TRUE(r) << revtest::reportOf(net.ctx);
  EXPECT_EQ(http.count("/ocsp"), 1);
}

TEST_F(RevOcspNet, TryLaterStopsAtOnce)
{
  responder("/file/trylater.ocsp");
  // Gives the search a second responder to move on to. Its count of 0 below shows that tryLater
  // from the configured responder ends the whole search, not just that one address.
  auto cert = withAia("aia_trylater", "/file/delegated.ocsp");
  EXPECT_EQ(get(*cert, false, nullptr), nullptr);
  EXPECT_EQ(http.count("/file/trylater.ocsp"), 1);
  EXPECT_EQ(http.count("/file/delegated.ocsp"), 0);
  EXPECT_TRUE(waits.empty());
}

TEST_F(RevOcspNet, TooEarlyAnswersAreAskedThreeTimesWithGrowingWaits)
{
  auto cert = withAia("aia_early", "/file/early_aia.ocsp");
  // Has to follow withAia, since the answer is made from the index that withAia has just extended.
  // The copy below gives the second responder a path of its own, so requests to each are counted
  // separately.
  pki().answer("early", "aia_early", "cadb", "ca", "ocsp");
  pki().sh("cp early.ocsp early_aia.ocsp");
  responder("/file/early.ocsp");
  std::unique_ptr<BasicOCSPResponse> r = unwrap(net.ctx.revManager, pki().bytes("early.ocsp"));
  ASSERT_TRUE(r);
  const SingleResponse* single = r->tbsResponseData.responses.GetAt(r->tbsResponseData.responses.GetHeadPosition());
  // The answers were produced 2 s before the time of verification; a later one is required.
  const ASNgenTime when = shifted(single->thisUpdate, 2);
  EXPECT_EQ(get(*cert, true, &when), nullptr);
  EXPECT_EQ(http.count("/file/early.ocsp"), 3);
  EXPECT_EQ(http.count("/file/early_aia.ocsp"), 3);
  // The waits start again at 1 s for the second responder. There are three waits for three
  // requests, so waiting is not limited to the gaps between requests.
  EXPECT_EQ(waits, (std::vector<long>{1000, 2000, 4000, 1000, 2000, 4000}));
}

TEST_F(RevOcspNet, ResponderWhoseStatusNeedsTheSameAnswer)
{
  // One answer about the certificate and about the responder itself.
  pki().sh("openssl ocsp -issuer ca.pem -cert good.pem -cert ocsp.pem -no_nonce -reqout both.req");
  // The signer is also one of the two certificates asked about, so checking the responder's status
  // can lead back to the answer being verified.
  pki().sh("openssl ocsp -index cadb/index.txt -CA ca.pem -rsigner ocsp.pem -rkey ocsp.key -ndays 1 -reqin both.req "
           "-respout both.ocsp");
  responder("/file/both.ocsp");
  auto good = pki().cert("good");
  std::unique_ptr<BasicOCSPResponse> r(get(*good, false, nullptr));
  // The walk ends, asking the responder a bounded number of times.
  EXPECT_LE(http.count("/file/both.ocsp"), 6);
  // At least one request shows that the responder was really reached. Whether a response comes
  // back is left open; the test is about the search ending.
  EXPECT_GE(http.count("/file/both.ocsp"), 1);
  (void)r;
}

}  // namespace
