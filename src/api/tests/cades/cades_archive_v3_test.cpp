// Archive time stamps v3 on signatures our code did not make: `openssl cms
// -sign -cades` signs, `openssl ts -reply` stamps (the signature time stamp,
// then the archive time stamp), and a short script (data/ats_v3.py, hashlib
// and a DER walker) assembles the pieces, writes the hash index and computes
// the imprint from the file alone. The intact file verifies with the archive
// stamp good; every tampered copy loses the archive stamp's proof only, and
// the signature keeps the verdict it has without the stamp.
#include <gtest/gtest.h>

#include <ctime>
#include <list>
#include <memory>
#include <string>

#include "src/api/cades/signatureverifier.h"
#include "src/api/core/mrvobject.h"
#include "src/api/core/profileapi.h"
#include "src/api/core/rawkeyapi.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/resultapi.h"
#include "src/api/messages/siginfo.h"
#include "src/api/messages/tsapi.h"
#include "src/api/protect/protectapi.h"
#include "src/api/tests/cades/cades_forms_support.h"
#include "suite_need.h"

using namespace formstest;

namespace {

const char kArchiveV3[] = "0.4.0.1733.2.4";
const char kTimeStamp[] = "1.2.840.113549.1.9.16.2.14";
const char kStampFailed[] = "Błąd weryfikacji archiwalnego znacznika czasu";

struct Verdict {
  long long status = 0;
  long long reason = 0;
  SignatureForm form = 0;
  std::shared_ptr<TimeStampToken> stamp;  // the newest archive time stamp
  std::list<std::shared_ptr<TimeStampToken>> stamps;  // all, newest first
  std::string report;
};

class ArchiveV3 : public ::testing::Test {
protected:
  void SetUp() override
  {
    SUITE_NEED_PROGRAM("python3", "python3");
    SUITE_NEED_PROGRAM("openssl", "openssl");
    SUITE_NEED_PATH(suitetest::kFaketimeLib, "faketime");
    ASSERT_TRUE(pki.ok);
    static const std::string failed = makeFixture();
    ASSERT_EQ(failed, "");
  }

  bool sh(const std::string& command, std::string* out = nullptr) const
  {
    std::string log;
    const bool ok = suitetest::run(pki.dir, command, log);
    if (out != nullptr)
      *out = log;
    if (!ok)
      ADD_FAILURE() << command << "\n" << log;
    return ok;
  }
  static std::string script() { return "python3 '" + std::string(SUITE_SOURCE_DIR) + "/src/api/tests/cades/data/ats_v3.py' "; }
  std::string file(const std::string& name) const { return suitetest::readFile<std::string>(pki.dir.file(name)); }

  // A time-stamp token of the authority over a digest given in hex (SHA-256
  // unless `hash` names another), made `offset` from now on the authority's
  // clock.
  std::string stamp(const std::string& hex, const std::string& offset, const std::string& out,
                    const std::string& hash = "sha256") const
  {
    return "openssl ts -query -digest " + hex + " -" + hash + " -cert -no_nonce -out v3q.tsq && " +
           suitetest::fakeClock(offset) + "openssl ts -reply -config tsa.cnf -queryfile v3q.tsq -token_out -out " +
           out;
  }

  // The signature (CAdES-BES with the root and one certificate no path
  // needs), its signature time stamp now, a CRL issued two minutes later and
  // held in the SignedData, and an archive time stamp v3 four minutes later
  // over the imprint the script computes for the index it writes (in SHA-256,
  // and as a second file in SHA-512); a third file holds an archive time
  // stamp v2 under the v3 one. Empty, or the step that failed.
  std::string makeFixture() const
  {
    const std::string steps[] = {
        "cat ca.pem ocsp.pem > v3extra.pem",
        "openssl cms -sign -cades -binary -nodetach -md sha256 -in content.txt -signer leaf.pem -inkey leaf.key "
        "-certfile v3extra.pem -outform DER -out v3bes.der",
        script() + "sigvalue v3bes.der v3sig.bin",
        "openssl ts -query -data v3sig.bin -sha256 -cert -no_nonce -out v3q.tsq && "
        "openssl ts -reply -config tsa.cnf -queryfile v3q.tsq -token_out -out v3sts.der",
        // A second signature time stamp over the same value, a minute later.
        "openssl ts -query -data v3sig.bin -sha256 -cert -no_nonce -out v3q.tsq && " + suitetest::fakeClock("+1m") +
            "openssl ts -reply -config tsa.cnf -queryfile v3q.tsq -token_out -out v3sts2.der",
        suitetest::fakeClock("+2m") + "openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out v3crl.pem",
        "openssl crl -in v3crl.pem -outform DER -out v3crl.der",
        script() + "add-unsigned v3bes.der " + kTimeStamp + " v3sts.der v3t.der",
        script() + "add-crl v3t.der v3crl.der v3x.der",
        script() + "index v3x.der v3index.der",
        script() + "index v3x.der v3index512.der sha512",
        stamp("$(" + script() + "imprint v3x.der v3index.der)", "+4m", "v3ats.der"),
        stamp("$(" + script() + "imprint v3x.der v3index512.der)", "+4m", "v3ats512.der"),
        stamp("$(echo other | sha256sum | cut -c1-64)", "+4m", "v3atswrong.der"),
        script() + "attach v3x.der v3ats.der v3index.der v3a.der",
        script() + "attach v3x.der v3ats512.der v3index512.der v3a512.der",
        // An archive time stamp v2 a minute before the v3 one, which covers it.
        stamp("$(" + script() + "imprint-v2 v3x.der)", "+3m", "v3atsv2.der"),
        script() + "add-unsigned v3x.der 1.2.840.113549.1.9.16.2.48 v3atsv2.der v3y.der",
        script() + "index v3y.der v3indexy.der",
        stamp("$(" + script() + "imprint v3y.der v3indexy.der)", "+4m", "v3atsy.der"),
        script() + "attach v3y.der v3atsy.der v3indexy.der v3b.der",
        // Archive time stamps whose imprint is in SHA-512, an algorithm the
        // SHA-256 signature does not name: a v3 one, and a v2 one alone.
        stamp("$(" + script() + "imprint v3x.der v3index.der sha512)", "+4m", "v3atsimp512.der", "sha512"),
        script() + "attach v3x.der v3atsimp512.der v3index.der v3c.der",
        stamp("$(" + script() + "imprint-v2 v3x.der sha512)", "+4m", "v3atsv2512.der", "sha512"),
        script() + "add-unsigned v3x.der 1.2.840.113549.1.9.16.2.48 v3atsv2512.der v3d.der",
    };
    for (const std::string& s : steps) {
      std::string log;
      if (!suitetest::run(pki.dir, s, log))
        return s + "\n" + log;
    }
    return std::string();
  }

  // A context that trusts the root and holds the later CRL, and `extraCrl`
  // (DER) when given; nothing is fetched.
  void trusting(MRVctx& ctx, const std::string& extraCrl = std::string()) const
  {
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({pki.cert(pki.caDer), KeyManager::KML_USER_LIST});
    for (const std::string& der : {file("v3crl.der"), extraCrl}) {
      if (der.empty())
        continue;
      SignedCertRevList* crl = new SignedCertRevList();
      EXPECT_TRUE(readDer(*crl, der));
      if (ctx.revManager.insertNonVer(crl) == 0)
        delete crl;
    }
  }

  // The time the verifications judge at: six minutes from now, after every
  // time the fixture holds.
  static std::time_t verificationTime() { return std::time(nullptr) + 6 * 60; }

  // The first signer analysed with the content digests the pipe feeds and
  // verified at verificationTime() in a trusting context.
  Verdict verify(const std::string& der, const std::string& extraCrl = std::string()) const
  {
    Verdict v;
    MRVctx ctx;
    trusting(ctx, extraCrl);
    SignerUnderTest s(der);
    s.owner = &ctx;
    EXPECT_TRUE(s.ok);
    if (!s.ok)
      return v;
    EXPECT_EQ(s.analyze(), 0) << reportOf(ctx);
    v.form = s.props->form;
    v.stamps = s.props->m_archiveTimeStamps;
    if (!v.stamps.empty())
      v.stamp = v.stamps.front();
    SignatureVerifier verifier(&ctx);
    verifier.localPathOnly = true;
    ASNgenTime when;
    X509time t;
    t.build(static_cast<long>(verificationTime()), true);
    when.assign(t);
    SigInfo r;
    verifier.verifySignatureETSI(&r, s.props.get(), nullptr, &when);
    v.status = r.status;
    v.reason = r.reason;
    v.report = reportOf(ctx);
    return v;
  }

  // The script's lines for the archive time stamps v3 of a file.
  std::string check(const std::string& name) const
  {
    std::string out;
    sh(script() + "check " + name, &out);
    return out;
  }

  // `openssl ts -verify` accepts the token over the imprint given in hex.
  bool opensslAccepts(const TimeStampToken& token, const std::string& hex) const
  {
    suitetest::writeFile(pki.dir.file("v3token.tst"), derOf(token.contentInfo));
    std::string log;
    return suitetest::run(pki.dir,
                          "openssl ts -verify -token_in -in v3token.tst -digest " + hex +
                              " -CAfile ca.pem -untrusted tsa.pem",
                          log);
  }

  const Pki& pki = Pki::get();
};

// The intact signature, its archive time stamp v3 with the hash index in
// SHA-256 (algorithm left out, as DER writes the default) and in SHA-512
// (algorithm written): openssl accepts the signature and the token over the
// imprint the script computes; the verifier computes the same imprint, finds
// every index entry and judges the signature valid with the stamp good. An
// older archive time stamp v2 stays good under a newer v3 one: its own input
// leaves the newer stamp out.
TEST_F(ArchiveV3, IntactStampVerifiesOverTheImprintAnIndependentComputationGives)
{
  for (const char* name : {"v3a.der", "v3a512.der", "v3b.der"}) {
    SCOPED_TRACE(name);
    std::string log;
    EXPECT_TRUE(pki.opensslVerifies(file(name), &log)) << log;
    const std::string line = check(name);
    ASSERT_EQ(line.size(), 64 + 1 + 64 + 1 + 2 + 1u) << line;
    const std::string computed = line.substr(0, 64);
    EXPECT_EQ(line.substr(65, 64), computed) << line;
    EXPECT_EQ(line.substr(130, 2), "ok") << line;

    const Verdict v = verify(file(name));
    EXPECT_EQ(v.form, 12);
    ASSERT_TRUE(v.stamp);
    ASSERT_EQ(v.stamp->digestValues.size(), 1u) << v.stamp->digestFault;
    EXPECT_EQ(hexOf(v.stamp->digestValues.front()), computed);
    EXPECT_TRUE(opensslAccepts(*v.stamp, computed));
    EXPECT_EQ(v.status, 4) << v.report;
    EXPECT_EQ(v.reason, 0) << v.report;
    EXPECT_EQ(v.stamps.size(), std::string(name) == "v3b.der" ? 2u : 1u);
    for (const auto& t : v.stamps) {
      EXPECT_TRUE(t->verified);
      EXPECT_EQ(t->status, 4u) << v.report;
    }
    EXPECT_EQ(v.report.find(kStampFailed), std::string::npos) << v.report;
  }
}

// A CRL that the CA issued after the archive time stamp, at hand at the
// verification beside the older one the file holds, gives the answer at the
// signature time stamp's time: a revocation dated before that token makes
// the signature negative, one dated after it leaves it valid, and the CRL is
// never refused as issued in the future.
TEST_F(ArchiveV3, CrlIssuedAfterTheStampJudgedAtTheSignatureTimeStamp)
{
  std::string log;
  EXPECT_TRUE(pki.opensslVerifies(file("v3a.der"), &log)) << log;
  struct Case {
    const char* name;
    const char* revoked;  // when the leaf was revoked (date -d); null: never
    long long status, reason;
  } cases[] = {
      {"nothing revoked", nullptr, 4, 0},
      {"revoked after the signature time stamp", "+3 min", 4, 0},
      {"revoked before the signature time stamp", "-1 hour", 2, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A database of its own, so that the CA's shared one stays as it is; the
    // CRL five minutes from now, after the archive time stamp.
    std::string make =
        "rm -rf v3late && mkdir v3late && : > v3late/index.txt && echo 5000 > v3late/crlnumber && "
        "sed 's#^database = .*#database = v3late/index.txt#;s#^crlnumber = .*#crlnumber = v3late/crlnumber#' "
        "ca.cnf > v3late.cnf";
    if (c.revoked != nullptr)
      make += std::string(" && openssl ca -config v3late.cnf -revoke leaf.pem -keyfile ca.key -cert ca.pem && "
                          "sed -i \"s/^\\(R\t[0-9]*Z\t\\)[0-9]*Z/\\1$(date -u -d '") +
              c.revoked + "' +%y%m%d%H%M%SZ)/\" v3late/index.txt";
    make += " && " + suitetest::fakeClock("+5m") +
            "openssl ca -config v3late.cnf -gencrl -keyfile ca.key -cert ca.pem -out v3late.pem && "
            "openssl crl -in v3late.pem -outform DER -out v3late.der";
    ASSERT_TRUE(sh(make));
    const Verdict v = verify(file("v3a.der"), file("v3late.der"));
    EXPECT_EQ(v.form, 12);
    ASSERT_TRUE(v.stamp);
    EXPECT_EQ(v.stamp->status, 4u) << v.report;
    EXPECT_EQ(v.status, c.status) << v.report;
    EXPECT_EQ(v.reason, c.reason) << v.report;
    EXPECT_EQ(v.report.find("czas jej utworzenia jest późniejszy niż czas aktualny"), std::string::npos) << v.report;
  }
}

std::string flipped(std::string der, const std::string& part)
{
  const std::size_t at = der.find(part);
  if (at == std::string::npos || part.empty())
    return std::string();
  der[at + part.size() - 1] ^= 0x01;
  return der;
}

// Each change withdraws the archive stamp's proof only: the stamp is
// reported as failed, with the cause where the index tells it, and the
// signature gets the verdict the same file has without the stamp.
TEST_F(ArchiveV3, TamperedCopiesWithdrawOnlyTheArchiveProof)
{
  // The last octets of a token as openssl wrote it are its signature value.
  const std::string ats = file("v3ats.der");
  ASSERT_GT(ats.size(), 64u);
  const std::string atsSignature = ats.substr(ats.size() - 64);
  struct Case {
    const char* name;
    std::string commands;  // make v3bad.der, or empty when `der` is given
    std::string der;
    const char* cause;     // the report names it; null: the stamp's own check tells
    unsigned long long stampStatus;
  };
  const Case cases[] = {
      {"changed certificate value", "", flipped(file("v3a.der"), pki.ocspDer),
       "Atrybut 'ats-hash-index-v3' wskazuje certyfikat, którego nie ma w podpisie", 2},
      {"removed CRL named in the index", script() + "drop-crls v3a.der v3bad.der", "",
       "Atrybut 'ats-hash-index-v3' wskazuje listę CRL lub odpowiedź OCSP, której nie ma w podpisie", 2},
      {"signature time stamp exchanged for another valid one",
       script() + "set-unsigned v3a.der " + kTimeStamp + " v3sts2.der v3bad.der", "",
       "Atrybut 'ats-hash-index-v3' wskazuje wartość atrybutu niepodpisanego, której nie ma w podpisie", 2},
      {"stamp over a wrong imprint", script() + "attach v3x.der v3atswrong.der v3index.der v3bad.der", "", nullptr, 2},
      {"stamp whose signature value was changed", "", flipped(file("v3a.der"), atsSignature), nullptr, 2},
      {"stamp without a hash index", script() + "add-unsigned v3x.der " + kArchiveV3 + " v3ats.der v3bad.der", "",
       "Błędny format atrybutu 'ats-hash-index-v3' archiwalnego znacznika czasu", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string der = c.der;
    if (!c.commands.empty()) {
      ASSERT_TRUE(sh(c.commands));
      der = file("v3bad.der");
    }
    ASSERT_FALSE(der.empty());
    suitetest::writeFile(pki.dir.file("v3bad.der"), der);
    // The same file without the archive stamp gives the verdict to keep.
    ASSERT_TRUE(sh(script() + "drop-unsigned v3bad.der " + kArchiveV3 + " v3plain.der"));
    const Verdict plain = verify(file("v3plain.der"));
    EXPECT_EQ(plain.form, 5);

    const Verdict v = verify(der);
    EXPECT_EQ(v.form, 12);
    ASSERT_TRUE(v.stamp);
    EXPECT_EQ(v.stamp->status, c.stampStatus) << v.report;
    EXPECT_EQ(v.status, plain.status) << v.report << "\n---\n" << plain.report;
    EXPECT_EQ(v.reason, plain.reason) << v.report;
    EXPECT_NE(v.report.find(kStampFailed), std::string::npos) << v.report;
    if (c.cause != nullptr) {
      EXPECT_TRUE(v.stamp->digestValues.empty());
      EXPECT_EQ(v.stamp->digestFault, c.cause);
      EXPECT_NE(v.report.find(std::string("Błąd podczas weryfikacji postaci archiwalnej: ") + c.cause),
                std::string::npos)
          << v.report;
    } else {
      EXPECT_EQ(v.stamp->digestFault, "");
    }
  }
}

// The same through the C interface, as a caller opens the file: the message
// pipe digests the content for the stamp's imprint, and the signature and
// its archive time stamp carry their own verdicts.
TEST_F(ArchiveV3, CInterfaceGivesTheSignatureAndTheStampTheirOwnVerdicts)
{
  const struct {
    const char* name;
    std::string commands;
    long stampStatus;
  } cases[] = {{"intact", "cp v3a.der v3api.der", 4},
               {"removed CRL named in the index", script() + "drop-crls v3a.der v3api.der", 2},
               {"v3 stamp in SHA-512 over the SHA-256 signature", "cp v3c.der v3api.der", 4},
               {"v2 stamp in SHA-512 over the SHA-256 signature", "cp v3d.der v3api.der", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(sh(c.commands));
    const std::string der = file("v3api.der");
    MRVctx ctx;
    trusting(ctx);
    // Verification asks for no profile, key or login: the context counts as
    // initialised as it stands.
    ctx.initDone = 1;
    const std::time_t when = verificationTime();
    std::tm utc{};
    gmtime_r(&when, &utc);
    ASSERT_EQ(0, mrvSetCurrentTime(&ctx, utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                                  utc.tm_sec));
    void* out = nullptr;
    long outLength = 0;
    MsgInfo* info = nullptr;
    const int rc = mrvUnprotectMessageMem(&ctx, der.data(), static_cast<long>(der.size()), &out, &outLength, &info);
    ASSERT_TRUE(rc == 0 || rc == 10) << rc << "\n" << reportOf(ctx);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(out), static_cast<std::size_t>(outLength)), pki.content);
    SigInfo* sig = nullptr;
    ASSERT_EQ(0, mrvGetMessageSignature(info, 0, &sig));
    long status = 0, qual = 0, reason = 0, verified = 0;
    ASSERT_EQ(0, mrvSignatureStatus(sig, &status, &qual, &reason));
    EXPECT_EQ(status, 4) << "reason " << reason << "\n" << reportOf(ctx);
    long count = 0;
    ASSERT_EQ(0, mrvGetSignatureArchiveTimeStampCount(sig, &count));
    ASSERT_EQ(count, 1);
    TimeStampToken* token = nullptr;
    ASSERT_EQ(0, mrvGetSignatureArchiveTimeStamp(sig, 0, &token));
    ASSERT_EQ(0, mrvTimeStampStatus(token, &verified, &status, &qual, &reason));
    EXPECT_EQ(verified, 1);
    EXPECT_EQ(status, c.stampStatus) << "reason " << reason << "\n" << reportOf(ctx);
    EXPECT_EQ(reportOf(ctx).find(kStampFailed) != std::string::npos, c.stampStatus != 4) << reportOf(ctx);
    EXPECT_EQ(0, mrvDeleteBuffer(out, outLength));
    EXPECT_EQ(0, mrvDeleteObject(info));
  }
}

}  // namespace
