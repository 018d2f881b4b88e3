#!/bin/sh
# Rebuilds the signer fixtures of analysis/: openssl makes a CA, a signer, a
# CRL, an OCSP response, a time-stamp authority and a CAdES-BES signature;
# mkanalysis.py (asn1crypto, the Debian interpreter) adds the unsigned
# attributes of the T, C, X-L and A forms, asking openssl ts for each token
# (at fixed times, through faketime) over the digests it computes itself.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out="$here/analysis"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p db
: > db/index.txt
echo 1000 > db/crlnumber
cat > ca.cnf <<'CNF'
[ca]
default_ca = local
[local]
database = db/index.txt
crlnumber = db/crlnumber
default_md = sha256
default_crl_days = 30
[v3ca]
basicConstraints = critical,CA:true
keyUsage = critical,keyCertSign,cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:false
keyUsage = critical,digitalSignature,nonRepudiation
subjectKeyIdentifier = hash
[ocsp]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = OCSPSigning
[tsa_ext]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = critical,timeStamping
[tsa]
default_tsa = tsa_section
[tsa_section]
serial = tsaserial
signer_cert = tsa.pem
signer_key = tsa.key
certs = ca.pem
default_policy = 1.3.6.1.4.1.32473.1.1
digests = sha256
signer_digest = sha256
ess_cert_id_alg = sha256
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
CNF
echo 01 > tsaserial
openssl req -new -x509 -newkey rsa:2048 -nodes -keyout ca.key -subj "/C=PL/O=Analysis CA/CN=Analysis Root" \
  -days 3650 -set_serial 1 -config ca.cnf -extensions v3ca -out ca.pem 2>/dev/null
for n in leaf ocsp tsa; do
  openssl req -new -newkey rsa:2048 -nodes -keyout $n.key -subj "/C=PL/O=Analysis CA/CN=Analysis $n" -out $n.csr \
    2>/dev/null
done
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 0x1234 -days 3650 -extfile ca.cnf \
  -extensions leaf -out leaf.pem 2>/dev/null
openssl x509 -req -in ocsp.csr -CA ca.pem -CAkey ca.key -set_serial 0x99 -days 3650 -extfile ca.cnf \
  -extensions ocsp -out ocsp.pem 2>/dev/null
openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -set_serial 0x77 -days 3650 -extfile ca.cnf \
  -extensions tsa_ext -out tsa.pem 2>/dev/null
openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out crl.pem 2>/dev/null
openssl crl -in crl.pem -outform DER -out crl.der
printf 'V\t301231235959Z\t\t1234\tunknown\t/C=PL/O=Analysis CA/CN=Analysis leaf\n' > ocsp-index.txt
openssl ocsp -issuer ca.pem -cert leaf.pem -no_nonce -reqout req.der
openssl ocsp -index ocsp-index.txt -rsigner ocsp.pem -rkey ocsp.key -CA ca.pem -reqin req.der -respout ocspresp.der \
  -ndays 3650 2>/dev/null
for n in ca leaf ocsp tsa; do openssl x509 -in $n.pem -outform DER -out $n.der; done
printf 'signed content of the analysis fixtures\n' > content.txt
openssl cms -sign -cades -binary -in content.txt -signer leaf.pem -inkey leaf.key -md sha256 -nodetach \
  -outform DER -out bes.der
mkdir -p "$out"
/usr/bin/python3 "$here/mkanalysis.py" "$work" "$out"
for n in ca leaf ocsp crl ocspresp; do cp $n.der "$out/$n.der"; done
