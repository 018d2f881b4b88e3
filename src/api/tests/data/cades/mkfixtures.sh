#!/bin/sh
# Rebuilds the CAdES attribute fixtures of this folder and the seed corpora of
# the matching fuzz targets: openssl makes a CA, a CRL and an OCSP response,
# mkfixtures.py (asn1crypto, the Debian interpreter) builds the values over
# them. Run from anywhere; the outputs replace the files in the tree.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "$here/../../../fuzz" && pwd)/corpus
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
[ocsp]
basicConstraints = CA:false
keyUsage = critical,digitalSignature
extendedKeyUsage = OCSPSigning
CNF
openssl ecparam -name prime256v1 -genkey -noout -out ca.key
openssl req -new -x509 -key ca.key -subj "/C=PL/O=Fixture CA/CN=Fixture Root" -days 3650 -set_serial 1 \
  -config ca.cnf -extensions v3ca -out ca.pem
for n in leaf ocsp; do
  openssl ecparam -name prime256v1 -genkey -noout -out $n.key
  openssl req -new -key $n.key -subj "/C=PL/O=Fixture CA/CN=Fixture $n" -out $n.csr
done
openssl x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 0x1234 -days 365 \
  -extfile ca.cnf -extensions leaf -out leaf.pem
openssl x509 -req -in ocsp.csr -CA ca.pem -CAkey ca.key -set_serial 0x99 -days 365 \
  -extfile ca.cnf -extensions ocsp -out ocsp.pem
openssl ca -config ca.cnf -gencrl -keyfile ca.key -cert ca.pem -out crl.pem
openssl crl -in crl.pem -outform DER -out crl.der
printf 'V\t301231235959Z\t\t1234\tunknown\t/C=PL/O=Fixture CA/CN=Fixture leaf\n' > ocsp-index.txt
openssl ocsp -issuer ca.pem -cert leaf.pem -no_nonce -reqout req.der
for id in name key; do
  extra=""
  [ $id = key ] && extra="-resp_key_id"
  openssl ocsp -index ocsp-index.txt -rsigner ocsp.pem -rkey ocsp.key -CA ca.pem -reqin req.der \
    -respout ocsp-$id.der $extra -ndays 7
done
for n in ca leaf; do openssl x509 -in $n.pem -outform DER -out $n.der; done
printf 'signed content of the fixtures\n' > content.txt
openssl cms -sign -cades -binary -in content.txt -signer leaf.pem -inkey leaf.key -md sha256 -nodetach \
  -outform DER -out cades.der
/usr/bin/python3 "$here/mkfixtures.py" "$work" "$here" "$corpus"
