// Test support of the revocation tests: a small PKI made once per process with
// the openssl command line (root, two CAs, end entities, OCSP responders, CRLs
// of several kinds and OCSP answers of several signers), a context that trusts
// the root, and readers of what the PKI holds.
#ifndef REV_PKI_H
#define REV_PKI_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crl.h"
#include "dbconfig.h"
#include "src/src/keys/keymgr.h"
#include "src/src/tests/net/netmgr_double.h"
#include "ocspresp.h"
#include "signcert.h"
#include "src/api/core/mrvctx.h"
#include "suite_cli.h"

namespace revtest {

using Blob = std::vector<char>;

class Pki {
public:
  suitetest::ScratchDir dir;

  bool sh(const std::string& cmd)
  {
    std::string out;
    const bool ok = suitetest::run(dir, cmd, out);
    EXPECT_TRUE(ok) << cmd << "\n" << out;
    return ok;
  }
  std::string file(const std::string& name) const { return dir.file(name); }
  Blob bytes(const std::string& name) const { return suitetest::readFile<Blob>(dir.file(name)); }

  // The openssl ca configuration of one authority (its own database folder).
  void caConfig(const std::string& db)
  {
    sh("mkdir -p " + db + " && touch " + db + "/index.txt && echo 1000 > " + db + "/serial");
    suitetest::writeFile(
        file(db + "/ca.cnf"),
        "[req]\ndistinguished_name=dn\n[dn]\n"
        "[ca]\ndefault_ca=c\n[c]\ndatabase=" + dir.file(db + "/index.txt") + "\nnew_certs_dir=" + dir.file(db) +
            "\nserial=" + dir.file(db + "/serial") +
            "\ndefault_md=sha256\npolicy=p\nunique_subject=no\ndefault_days=365\ndefault_crl_days=30\n"
            "[p]\ncommonName=supplied\n"
            "[ca_ext]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
            "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
            "[nocrlsign_ext]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,digitalSignature\n"
            "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
            "[leaf_ext]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nsubjectKeyIdentifier=hash\n"
            "authorityKeyIdentifier=keyid\n"
            "[ocsp_ext]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=OCSPSigning\n"
            "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
            "[ocspnc_ext]\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=OCSPSigning\n"
            "noCheck=ignored\nsubjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n"
            "[crlsigner_ext]\nbasicConstraints=CA:FALSE\nkeyUsage=critical,cRLSign\nsubjectKeyIdentifier=hash\n"
            "authorityKeyIdentifier=keyid\n"
            "[crl_ext]\nauthorityKeyIdentifier=keyid\n"
            "[crl_noaki]\n"
            "[crl_user]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_user\n"
            "[idp_user]\nfullname=URI:http://crl.example/user.crl\nonlyuser=TRUE\n"
            "[crl_caonly]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_ca\n"
            "[idp_ca]\nfullname=URI:http://crl.example/ca.crl\nonlyCA=TRUE\n"
            "[crl_reasons]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_reasons\n"
            "[idp_reasons]\nfullname=URI:http://crl.example/r.crl\nonlysomereasons=keyCompromise\n"
            "[crl_indirect]\nauthorityKeyIdentifier=keyid\nissuingDistributionPoint=critical,@idp_indirect\n"
            "[idp_indirect]\nfullname=URI:http://crl.example/i.crl\nindirectCRL=TRUE\n"
            "[crl_delta]\nauthorityKeyIdentifier=keyid\n2.5.29.27=critical,DER:02:01:01\n"
            "[crl_delta_octets]\nauthorityKeyIdentifier=keyid\n2.5.29.27=critical,DER:04:01:01\n"
            "[crl_delta_negative]\nauthorityKeyIdentifier=keyid\n2.5.29.27=critical,DER:02:01:FF\n"
            "[crl_no_reasons]\nauthorityKeyIdentifier=keyid\n2.5.29.28=critical,DER:30:03:83:01:00\n");
  }

  // A key and a certificate `name` for `subject`, issued by the authority of
  // database `db` (certificate `issuer`) with extension section `ext`.
  void issue(const std::string& name, const std::string& subject, const std::string& db, const std::string& issuer,
             const std::string& ext, const std::string& dates = "")
  {
    sh("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + name +
       ".key -config " + db + "/ca.cnf -subj '" + subject + "' -out " + name + ".csr");
    sh("openssl ca -batch -notext -config " + db + "/ca.cnf -cert " + issuer + ".pem -keyfile " + issuer +
       ".key -extensions " + ext + " " + (dates.empty() ? std::string() : dates + " ") + "-in " + name +
       ".csr -out " + name + ".pem");
    der(name);
  }

  void der(const std::string& name) { sh("openssl x509 -in " + name + ".pem -outform DER -out " + name + ".der"); }

  // A CRL of the authority of `db` with the extension section `exts`.
  void crl(const std::string& name, const std::string& db, const std::string& issuer, const std::string& exts,
           const std::string& options = "")
  {
    sh("openssl ca -batch -config " + db + "/ca.cnf -cert " + issuer + ".pem -keyfile " + issuer +
       ".key -gencrl -crlexts " + exts + " " + options + " -out " + name + ".crl.pem && openssl crl -in " + name +
       ".crl.pem -outform DER -out " + name + ".crl");
  }

  // An OCSP answer for `cert` (issued by `ca`, database `db`) signed by
  // `signer`, with extra options of the openssl responder.
  void answer(const std::string& name, const std::string& cert, const std::string& db, const std::string& ca,
              const std::string& signer, const std::string& options = "")
  {
    sh("openssl ocsp -issuer " + ca + ".pem -cert " + cert + ".pem -no_nonce -reqout " + name + ".req");
    sh("openssl ocsp -index " + db + "/index.txt -CA " + ca + ".pem -rsigner " + signer + ".pem -rkey " + signer +
       ".key -ndays 1 " + options + " -reqin " + name + ".req -respout " + name + ".ocsp");
  }

  Pki()
  {
    caConfig("rootdb");
    caConfig("cadb");
    caConfig("ocadb");
    caConfig("ncdb");
    caConfig("loopdb");
    sh("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout root.key -out root.pem "
       "-subj '/CN=Rev Root' -days 3650 -config rootdb/ca.cnf -extensions ca_ext");
    der("root");
    issue("ca", "/CN=Rev CA", "rootdb", "root", "ca_ext");
    issue("oca", "/CN=Rev Other CA", "rootdb", "root", "ca_ext");
    issue("nc", "/CN=Rev NoCrlSign CA", "rootdb", "root", "nocrlsign_ext");
    // End entities valid from 2025 to 2030 (the CA is younger: no check here
    // nests validity periods).
    const std::string leafDates = "-startdate 20250101000000Z -enddate 20300101000000Z";
    issue("good", "/CN=Good", "cadb", "ca", "leaf_ext", leafDates);
    issue("good2", "/CN=Good Two", "cadb", "ca", "leaf_ext", leafDates);
    issue("revoked", "/CN=Revoked", "cadb", "ca", "leaf_ext", leafDates);
    issue("held", "/CN=Held", "cadb", "ca", "leaf_ext", leafDates);
    issue("callissuer", "/CN=Call Issuer", "cadb", "ca", "leaf_ext", leafDates);
    issue("expired", "/CN=Expired", "cadb", "ca", "leaf_ext", "-startdate 20240101000000Z -enddate 20250101000000Z");
    issue("future", "/CN=Future", "cadb", "ca", "leaf_ext", "-startdate 20300101000000Z -enddate 20310101000000Z");
    issue("ocsp", "/CN=Rev OCSP", "cadb", "ca", "ocsp_ext");
    issue("ocspnc", "/CN=Rev OCSP NoCheck", "cadb", "ca", "ocspnc_ext");
    issue("ocspnoeku", "/CN=Rev OCSP NoEku", "cadb", "ca", "leaf_ext");
    issue("ocspother", "/CN=Rev Other OCSP", "ocadb", "oca", "ocsp_ext");
    issue("ncleaf", "/CN=NoCrlSign Leaf", "ncdb", "nc", "leaf_ext");
    // An authority whose CRLs are signed by a second key of the same name,
    // certified by the authority itself: the signer's status is in the CRL
    // being verified.
    issue("loopca", "/CN=Rev Loop CA", "rootdb", "root", "ca_ext");
    issue("loopsigner", "/CN=Rev Loop CA", "loopdb", "loopca", "crlsigner_ext");
    sh("openssl ca -batch -config cadb/ca.cnf -cert ca.pem -keyfile ca.key -revoke revoked.pem "
       "-crl_reason keyCompromise");
    sh("openssl ca -batch -config cadb/ca.cnf -cert ca.pem -keyfile ca.key -revoke held.pem "
       "-crl_hold holdInstructionNone");
    sh("openssl ca -batch -config cadb/ca.cnf -cert ca.pem -keyfile ca.key -revoke callissuer.pem "
       "-crl_hold holdInstructionCallIssuer");
    crl("root", "rootdb", "root", "crl_ext");
    crl("ca", "cadb", "ca", "crl_ext");
    crl("ca_noaki", "cadb", "ca", "crl_noaki");
    crl("ca_user", "cadb", "ca", "crl_user");
    crl("ca_caonly", "cadb", "ca", "crl_caonly");
    crl("ca_reasons", "cadb", "ca", "crl_reasons");
    crl("ca_indirect", "cadb", "ca", "crl_indirect");
    crl("ca_delta", "cadb", "ca", "crl_delta");
    crl("ca_delta_octets", "cadb", "ca", "crl_delta_octets");
    crl("ca_delta_negative", "cadb", "ca", "crl_delta_negative");
    crl("ca_no_reasons", "cadb", "ca", "crl_no_reasons");
    crl("ca_delta_2029", "cadb", "ca", "crl_delta", "-crl_lastupdate 20290101000000Z -crl_nextupdate 20300101000000Z");
    crl("nc", "ncdb", "nc", "crl_ext");
    crl("loop", "loopdb", "loopsigner", "crl_ext");
    crl("loop_noaki", "loopdb", "loopsigner", "crl_noaki");
    // Dated CRLs of the CA: issued in 2020, expired in 2021; issued 2025.
    crl("ca_2020", "cadb", "ca", "crl_ext", "-crl_lastupdate 20200101000000Z -crl_nextupdate 20210101000000Z");
    crl("ca_user_2020", "cadb", "ca", "crl_user",
        "-crl_lastupdate 20200101000000Z -crl_nextupdate 20210101000000Z");
    crl("ca_2025", "cadb", "ca", "crl_ext", "-crl_lastupdate 20250101000000Z -crl_nextupdate 20250201000000Z");
    sh("cat ca.pem root.pem > chain.pem");
    // OCSP answers about "good" unless named otherwise.
    answer("by_ca", "good", "cadb", "ca", "ca");
    answer("delegated", "good", "cadb", "ca", "ocsp");
    answer("delegated_revoked", "revoked", "cadb", "ca", "ocsp");
    answer("by_key", "good", "cadb", "ca", "ocsp", "-resp_key_id");
    answer("nocheck", "good", "cadb", "ca", "ocspnc");
    answer("noeku", "good", "cadb", "ca", "ocspnoeku");
    answer("other_ca", "good", "cadb", "ca", "ocspother");
    answer("self", "ocsp", "cadb", "ca", "ocsp");
    answer("other_certid", "good2", "cadb", "ca", "ocsp");
    // A server that asks to try later: OCSPResponse { responseStatus tryLater }.
    suitetest::writeFile(file("trylater.ocsp"), std::string("\x30\x03\x0a\x01\x03", 5));
    // The live responder of the HTTP double signs with the delegated responder.
    sh("cp ocsp.pem ocsp_live.pem && cp cadb/index.txt index.txt && cp ocsp.key ocsp_live.key");
  }

  static std::shared_ptr<SignedCertificate> readCert(const Blob& der)
  {
    auto c = std::make_shared<SignedCertificate>();
    EXPECT_EQ(c->readFromVector(der, 0), static_cast<long>(der.size()));
    return c;
  }
  std::shared_ptr<SignedCertificate> cert(const std::string& name) const { return readCert(bytes(name + ".der")); }
  std::unique_ptr<SignedCertRevList> crlOf(const std::string& name) const
  {
    std::unique_ptr<SignedCertRevList> c(new SignedCertRevList());
    const Blob b = bytes(name + ".crl");
    EXPECT_EQ(c->readFromVector(b, 0), static_cast<long>(b.size())) << name;
    return c;
  }
  std::unique_ptr<OCSPResponse> ocspOf(const std::string& name) const
  {
    std::unique_ptr<OCSPResponse> r(new OCSPResponse());
    const Blob b = bytes(name + ".ocsp");
    EXPECT_EQ(r->readFromVector(b, 0), static_cast<long>(b.size())) << name;
    return r;
  }
};

inline Pki& pki()
{
  static Pki* p = new Pki();
  return *p;
}

// Makes the context trust the root and know the two CAs (as certificates
// met on the network).
inline void trustRoot(MRVctx& ctx)
{
  ctx.keyManager.certsWithDesc.push_back({pki().cert("root"), KeyManager::KML_TOKEN});
  for (const char* name : {"ca", "oca", "nc", "loopca", "loopsigner"})
    ctx.netStore.AddTail(new SignedCertificate(*pki().cert(name)));
}

// A memory database for the context, removed with this object (declare it
// after the context).
class MemoryDb {
public:
  explicit MemoryDb(MRVctx& ctx) : m_ctx(ctx)
  {
    static int counter = 0;
    m_config.setAttr("dbtype", "w pamieci");
    m_config.setAttr("dbname", ("revtest" + std::to_string(counter++)).c_str());
    m_ctx.dbManager.init(&m_config);
    EXPECT_EQ(m_ctx.dbManager.createDb(), 1);
  }
  ~MemoryDb() { m_ctx.dbManager.deinit(); }
  MemoryDb(const MemoryDb&) = delete;
  MemoryDb& operator=(const MemoryDb&) = delete;

private:
  MRVctx& m_ctx;
  DbConfig m_config;
};

// A context over a memory profile (no servers unless added) and a memory database.
class Context {
public:
  nettest::NetContext net;
  MemoryDb db{net.ctx};
  MRVctx& ctx = net.ctx;
};

inline std::string reportOf(MRVctx& ctx)
{
  return std::string(reinterpret_cast<const char*>(ctx.reportMem.pBuf), static_cast<size_t>(ctx.reportMem.len));
}

}  // namespace revtest

#endif
