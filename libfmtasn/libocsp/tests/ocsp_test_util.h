// Helpers of the OCSP tests: a tiny CA made once with the openssl command line
// (a responder with an RSA and one with an EC key, a valid, a revoked and an
// unknown certificate, requests and responses of the openssl responder), DER
// building and reading, and CertIDs made from our certificates.
#ifndef LIBOCSP_TESTS_OCSP_TEST_UTIL_H
#define LIBOCSP_TESTS_OCSP_TEST_UTIL_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "MemFile.h"
#include "asnbase.h"
#include "asnoids.h"
#include "ocspreq.h"
#include "signcert.h"
#include "suite_asn.h"
#include "suite_cli.h"

namespace ocsptest {

using suitetest::Bytes;
using suitetest::readFile;
using suitetest::writeFile;

using suitetest::cat;
using suitetest::readAll;
using suitetest::tlv;

// The encoding written to a growing stream.
inline Bytes encode(const ASNobject& obj) { return suitetest::written(obj); }

// The element at `index` of an owning list, or null.
template <class T>
T* nth(const TypedPointerList<T>& list, int index = 0)
{
    int i = 0;
    for (__ListPosition* p = list.GetHeadPosition(); p != nullptr; ++i) {
        T* e = TypedPointerList<T>::GetNext(p);
        if (i == index)
            return e;
    }
    return nullptr;
}

inline std::string hex(const Bytes& b) { return suitetest::hexOf(b); }

// The CA and the openssl responder's files, made once per test program.
class Pki {
public:
    static Pki& get()
    {
        static Pki pki;
        return pki;
    }

    bool ok() const { return ok_; }
    const std::string& log() const { return log_; }
    std::string file(const std::string& name) const { return dir_.file(name); }
    Bytes bytes(const std::string& name) const { return readFile(file(name)); }
    bool run(const std::string& command) const { return suitetest::run(dir_, command); }
    // Runs a command line in the directory; its combined output, and whether it exited with 0.
    bool run(const std::string& command, std::string& out) const { return suitetest::run(dir_, command, out); }

    // The certificate `name`.der read by us (keeping its octets).
    bool cert(const std::string& name, SignedCertificate& out) const
    {
        const Bytes der = bytes(name + ".der");
        return !der.empty() && readAll(out, der, 0) == static_cast<long>(der.size());
    }

    // The revocation time the CA database gives the revoked certificate.
    static const char* revocationTime() { return "20240101000001Z"; }

private:
    Pki()
    {
        writeFile(file("ca.cnf"),
                  std::string("[ ca ]\ndefault_ca = ca_default\n"
                              "[ ca_default ]\ndir = .\ndatabase = index.txt\nnew_certs_dir = certs\n"
                              "serial = serial\ndefault_md = sha256\ndefault_days = 30\npolicy = policy_any\n"
                              "unique_subject = no\ncopy_extensions = none\n"
                              "[ policy_any ]\ncountryName = optional\norganizationName = optional\n"
                              "commonName = supplied\n"
                              "[ v3_ocsp ]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature\n"
                              "extendedKeyUsage = OCSPSigning\n"
                              "[ v3_ee ]\nbasicConstraints = CA:FALSE\nkeyUsage = digitalSignature\n"));
        const std::string ec = "-algorithm EC -pkeyopt ec_paramgen_curve:P-256";
        const std::string rsa = "-algorithm RSA -pkeyopt rsa_keygen_bits:2048";
        std::string script =
            "set -e; mkdir certs; : > index.txt; echo 1000 > serial; "
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -sha256 -days 30 "
            "-subj '/C=PL/O=OCSP Test/CN=Test CA'; "
            "mk() { openssl genpkey $2 -out $1.key; "
            "openssl req -new -key $1.key -subj \"/C=PL/O=OCSP Test/CN=$1\" -out $1.csr; "
            "openssl ca -batch -config ca.cnf -cert ca.pem -keyfile ca.key -extensions $3 -notext "
            "-in $1.csr -out $1.pem; }; "
            "mk resp '" + rsa + "' v3_ocsp; mk ecresp '" + ec + "' v3_ocsp; "
            "mk valid '" + ec + "' v3_ee; mk revoked '" + ec + "' v3_ee; "
            "openssl ca -config ca.cnf -cert ca.pem -keyfile ca.key -revoke revoked.pem -crl_reason keyCompromise; "
            // A fixed revocation time in the database.
            "awk 'BEGIN{FS=OFS=\"\\t\"} $1==\"R\"{$3=\"240101000001Z,keyCompromise\"} {print}' index.txt > i2; "
            "mv i2 index.txt; "
            "openssl genpkey " + ec + " -out unknown.key; "
            "openssl req -new -key unknown.key -subj '/CN=unknown' -out unknown.csr; "
            "openssl x509 -req -in unknown.csr -CA ca.pem -CAkey ca.key -set_serial 0x7777 -days 30 "
            "-out unknown.pem; "
            "for c in ca resp ecresp valid revoked unknown; do openssl x509 -in $c.pem -outform DER -out $c.der; done; "
            "openssl rsa -in resp.key -traditional -outform DER -out resp.rsa; "
            "openssl ec -in ecresp.key -outform DER -out ecresp.ec; "
            "openssl ocsp -issuer ca.pem -cert valid.pem -no_nonce -reqout req1.der; "
            "openssl ocsp -issuer ca.pem -cert valid.pem -reqout req_nonce.der; "
            "openssl ocsp -issuer ca.pem -cert valid.pem -cert revoked.pem -cert unknown.pem -no_nonce "
            "-reqout req3.der; "
            "openssl ocsp -sha256 -issuer ca.pem -cert valid.pem -cert revoked.pem -no_nonce -reqout req_sha256.der; "
            "openssl ocsp -issuer ca.pem -cert valid.pem -signer resp.pem -signkey resp.key -reqout req_signed.der; "
            "openssl ocsp -issuer ca.pem -cert revoked.pem -signer ecresp.pem -signkey ecresp.key -no_nonce "
            "-reqout req_ecsigned.der; "
            "R='-index index.txt -CA ca.pem -ndays 1'; "
            "openssl ocsp $R -rsigner resp.pem -rkey resp.key -reqin req3.der -respout resp_name.der; "
            "openssl ocsp $R -rsigner resp.pem -rkey resp.key -resp_key_id -reqin req3.der -respout resp_key.der; "
            "openssl ocsp $R -rsigner ecresp.pem -rkey ecresp.key -rmd sha384 -reqin req_nonce.der "
            "-respout resp_ec.der; "
            "openssl ocsp $R -rsigner resp.pem -rkey resp.key -resp_no_certs -reqin req_sha256.der "
            "-respout resp_nocerts.der";
        ok_ = run(script, log_);
    }

    suitetest::ScratchDir dir_;
    bool ok_ = false;
    std::string log_;
};

// SHA-1 CertID of `cert` issued by `issuer`, computed from our objects: the
// hash of the issuer name's DER as the certificate holds it and of the
// issuer's subjectPublicKey value.
inline bool certIdOf(const SignedCertificate& cert, const SignedCertificate& issuer, CertID& id)
{
    unsigned char nameHash[20];
    unsigned char keyHash[20];
    if (cert.tbsCertificate.issuer.computeDigest(LV_HASH_DHF_ALGO_SHA1, nameHash, 20) != 1 ||
        !issuer.tbsCertificate.subjectPublicKeyInfo.computeKeyIdentifierSha1Hash(keyHash))
        return false;
    return id.hashAlgorithm.buildDigestAlgoId(LV_HASH_DHF_ALGO_SHA1) &&
           id.issuerNameHash.build(reinterpret_cast<const char*>(nameHash), 20) > 0 &&
           id.issuerKeyHash.build(reinterpret_cast<const char*>(keyHash), 20) > 0 &&
           (id.serialNumber = cert.tbsCertificate.serialNumber, true);
}

}  // namespace ocsptest

#endif
