#pragma once
// Test CRLs made by an independent implementation: python3-cryptography's CRL
// builder signs each CRL described by a CrlSpec with one EC key per issuer; a v1
// CRL (which that builder cannot make) comes from `openssl ca -gencrl`.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "suite_cli.h"

namespace crlmake {

struct CrlSpec {
  std::string cn = "Test CA";         // issuer commonName
  std::string thisUpdate = "20250101000000";  // YYYYMMDDHHMMSS, UTC; 2050 and later is GeneralizedTime
  std::string nextUpdate = "20250201000000";  // "" for none
  int entries = 0;                    // revoked serials serialBase .. serialBase+entries-1
  long long serialBase = 1000;
  long long number = 1;               // CRLNumber
  long long deltaBase = -1;           // deltaCRLIndicator with this base number; -1 none
  std::string aki;                    // AuthorityKeyIdentifier keyIdentifier in hex; "" none
  // IssuingDistributionPoint: "" none, "user", "ca", "reasons" (keyCompromise only),
  // "otherreasons" (all but keyCompromise), "dp:<uri>" (a distribution point name),
  // or "der:<hex>" for the raw extension value (malformed or both flags set).
  std::string idp;
};

inline const char* kBuilderScript = R"PY(
import datetime, sys
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec

keys = {}
def ts(s):
    return datetime.datetime.strptime(s, "%Y%m%d%H%M%S")
for line in open(sys.argv[1]):
    f = line.rstrip("\n").split("\t")
    if len(f) < 10:
        continue
    out, cn, this, nxt, entries, base, number, delta, aki, idp = f[:10]
    key = keys.setdefault(cn, ec.generate_private_key(ec.SECP256R1()))
    b = x509.CertificateRevocationListBuilder()
    b = b.issuer_name(x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)]))
    b = b.last_update(ts(this))
    if nxt:
        b = b.next_update(ts(nxt))
    b = b.add_extension(x509.CRLNumber(int(number)), critical=False)
    if int(delta) >= 0:
        b = b.add_extension(x509.DeltaCRLIndicator(int(delta)), critical=True)
    if aki:
        b = b.add_extension(x509.AuthorityKeyIdentifier(bytes.fromhex(aki), None, None), critical=False)
    if idp:
        R = x509.ReasonFlags
        if idp == "user":
            v = x509.IssuingDistributionPoint(None, None, True, False, None, False, False)
        elif idp == "ca":
            v = x509.IssuingDistributionPoint(None, None, False, True, None, False, False)
        elif idp == "reasons":
            v = x509.IssuingDistributionPoint(None, None, False, False, frozenset([R.key_compromise]), False, False)
        elif idp == "otherreasons":
            v = x509.IssuingDistributionPoint(None, None, False, False,
                frozenset([R.ca_compromise, R.affiliation_changed, R.superseded]), False, False)
        elif idp.startswith("dp:"):
            v = x509.IssuingDistributionPoint([x509.UniformResourceIdentifier(idp[3:])], None, False, False, None, False, False)
        elif idp.startswith("der:"):
            v = x509.UnrecognizedExtension(x509.ObjectIdentifier("2.5.29.28"), bytes.fromhex(idp[4:]))
        else:
            raise SystemExit("unknown idp " + idp)
        b = b.add_extension(v, critical=True)
    when = ts(this)
    for i in range(int(entries)):
        r = x509.RevokedCertificateBuilder().serial_number(int(base) + i).revocation_date(when).build()
        b = b.add_revoked_certificate(r)
    crl = b.sign(key, hashes.SHA256())
    open(out, "wb").write(crl.public_bytes(serialization.Encoding.DER))
)PY";

// Makes the CRLs of `recipes` in `dir` (files c0.der, c1.der, ... or `prefix`) and
// returns their DER; throws when the builder fails.
inline std::vector<std::vector<char>> makeCrls(const suitetest::ScratchDir& dir, const std::vector<CrlSpec>& recipes,
                                               const std::string& prefix = "c")
{
  suitetest::writeFile(dir.file("mkcrl.py"), std::string(kBuilderScript));
  std::string table;
  for (size_t i = 0; i < recipes.size(); ++i) {
    const CrlSpec& s = recipes[i];
    table += dir.file(prefix + std::to_string(i) + ".der") + "\t" + s.cn + "\t" + s.thisUpdate + "\t" + s.nextUpdate +
             "\t" + std::to_string(s.entries) + "\t" + std::to_string(s.serialBase) + "\t" +
             std::to_string(s.number) + "\t" + std::to_string(s.deltaBase) + "\t" + s.aki + "\t" + s.idp + "\n";
  }
  suitetest::writeFile(dir.file("recipes.tsv"), table);
  std::string out;
  if (!suitetest::run(dir, "/usr/bin/python3 mkcrl.py recipes.tsv", out))
    throw std::runtime_error("CRL builder failed: " + out);
  std::vector<std::vector<char>> crls;
  for (size_t i = 0; i < recipes.size(); ++i)
    crls.push_back(suitetest::readFile<std::vector<char>>(dir.file(prefix + std::to_string(i) + ".der")));
  return crls;
}

inline std::vector<char> makeCrl(const suitetest::ScratchDir& dir, const CrlSpec& recipe)
{
  return makeCrls(dir, {recipe}, "one")[0];
}

// A version 1 CRL (no extensions) of a fresh self-signed CA, from `openssl ca`.
inline std::vector<char> makeV1Crl(const suitetest::ScratchDir& dir, const std::string& cn = "V1 Test CA")
{
  const std::string cnf = "[ca]\ndefault_ca = d\n[d]\ndatabase = v1index.txt\ndefault_md = sha256\n"
                          "default_crl_days = 30\n";
  suitetest::writeFile(dir.file("v1ca.cnf"), cnf);
  std::string out;
  const std::string cmd =
      ": > v1index.txt && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout v1ca.key "
      "-out v1ca.pem -subj '/CN=" + cn + "' -days 30 && openssl ca -batch -config v1ca.cnf -gencrl -keyfile v1ca.key "
      "-cert v1ca.pem -out v1.pem && openssl crl -in v1.pem -outform DER -out v1.der";
  if (!suitetest::run(dir, cmd, out))
    throw std::runtime_error("openssl ca failed: " + out);
  return suitetest::readFile<std::vector<char>>(dir.file("v1.der"));
}

// Whether the openssl command line reads the DER file as a CRL and as ASN.1.
inline bool opensslAcceptsCrl(const std::string& path)
{
  suitetest::ScratchDir d;
  return suitetest::run(d, "openssl crl -inform DER -noout -in '" + path + "' && openssl asn1parse -inform DER -in '" +
                               path + "'");
}

}  // namespace crlmake
