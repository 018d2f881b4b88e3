// RFC 1421 messages end to end: the header writer's exact text, protect for
// the three types checked by the openssl command line (MIC with pkeyutl
// -verify, every Key-Info with pkeyutl -decrypt, the body with enc -d),
// unprotect of what protect wrote and of messages assembled from openssl
// output, and damaged messages with their codes.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "File.h"
#include "MemFile.h"
#include "ZirizException.h"
#include "asnoids.h"
#include "src/src/tests/pem/pem_test_support.h"
#include "src/src/pem/peminfo.h"
#include "src/src/pem/pemprotect.h"
#include "src/src/pem/pemunprotect.h"
#include "src/src/pem/pemwriter.h"
#include "src/api/core/MrvApiException.h"
#include "src/api/messages/msginfo.h"

namespace {

using namespace pemtest;

std::string contentOf(std::size_t n)
{
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 131 + 7) & 0xFF);
  return s;
}

struct Protected {
  int rc = -1;
  std::string message;
  std::string copy;  // out2
};

Protected protectContent(UserCtx& u, const std::string& content, int type, const std::vector<const Party*>& recips,
                         bool withCopy)
{
  Protected p;
  MemFile in(const_cast<char*>(content.data()), static_cast<long>(content.size()), 0);
  Out out, out2;
  RecipientPaths paths(true);
  for (const Party* r : recips) {
    auto* path = new CertificatePath();
    path->add(new CertificateItem(*r->ours));
    paths.AddTail(path);
  }
  p.rc = protect(&out, withCopy ? &out2 : nullptr, &in, paths, type, &u.ctx);
  p.message = out.text();
  p.copy = out2.text();
  return p;
}

struct Opened {
  Analysed analysed;
  int rc = -1;
  std::string plain;
  std::string copy;
  std::unique_ptr<MsgInfo> info;
};

// Analyses `analysed` (the message itself when empty) and unprotects the
// message with that description; an API exception's code lands in rc.
Opened open(UserCtx& u, const std::string& message, bool withCopy = false, const std::string& analysed = "")
{
  Opened o;
  const std::string& text = analysed.empty() ? message : analysed;
  MemFile an(const_cast<char*>(text.data()), static_cast<long>(text.size()), 0);
  PEMinfo info;
  o.analysed = analyse(an, info);
  if (o.analysed.analyse != 0)
    return o;
  MemFile in(const_cast<char*>(message.data()), static_cast<long>(message.size()), 0);
  Out out, out2;
  MsgInfo* result = nullptr;
  try {
    o.rc = unprotect(&out, withCopy ? &out2 : nullptr, &info, &in, &u.ctx, &result);
  } catch (const MrvApiException& e) {
    o.rc = 1000 + e.getCode();
  }
  o.info.reset(result);
  o.plain = out.text();
  o.copy = out2.text();
  return o;
}

std::vector<SigInfo*> sigs(const MsgInfo& m)
{
  std::vector<SigInfo*> v;
  MsgInfo& mm = const_cast<MsgInfo&>(m);
  for (__ListPosition* p = mm.GetHeadPosition(); p != nullptr;)
    v.push_back(mm.GetNext(p));
  return v;
}

// The openssl name of a MIC's digest and of a DEK-Info cipher.
std::string digestName(const std::string& mic)
{
  static const std::map<std::string, std::string> names = {
      {"RSA-MD5", "md5"},       {"RSA-SHA1", "sha1"},     {"DSA-SHA1", "sha1"},     {"RSA-SHA224", "sha224"},
      {"RSA-SHA256", "sha256"}, {"RSA-SHA384", "sha384"}, {"RSA-SHA512", "sha512"}};
  const auto it = names.find(mic.substr(0, mic.find(',')));
  return it == names.end() ? std::string() : it->second;
}

std::string cipherName(const std::string& dek)
{
  static const std::map<std::string, std::string> names = {{"RIJNDAEL-128-CBC", "aes-128-cbc"},
                                                          {"RIJNDAEL-192-CBC", "aes-192-cbc"},
                                                          {"RIJNDAEL-256-CBC", "aes-256-cbc"},
                                                          {"DES3-EDE-CBC", "des-ede3-cbc"}};
  const auto it = names.find(dek.substr(0, dek.find(',')));
  return it == names.end() ? std::string() : it->second;
}

std::string digestOf(const std::string& name, const std::string& data)
{
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(data.data(), data.size(), md, &n, EVP_get_digestbyname(name.c_str()), nullptr);
  return std::string(reinterpret_cast<char*>(md), n);
}

// What openssl makes of a message protect wrote: "" when the MIC verifies
// under the user's public key over the content's digest and, for the
// encrypted types, every Key-Info opens with its holder's key to the same
// session key, under which `enc -d` turns the body back into the content.
std::string opensslCheck(const std::string& message, const std::string& content, const Party& user,
                         const std::vector<const Party*>& keyHolders)
{
  const Parsed p = parseMessage(message);
  if (!p.ok)
    return "unreadable layout";
  const std::string mic = p.one("MIC-Info");
  const std::string dgst = digestName(mic);
  if (dgst.empty())
    return "MIC-Info " + mic;
  const std::string& dir = pki().dir.path;
  spill(dir + "/dgst.bin", digestOf(dgst, content));
  spill(dir + "/sig.bin", unbase64(mic.substr(mic.rfind(',') + 1)));
  if (std::system(("openssl pkeyutl -verify -pubin -inkey '" + user.pubFile + "' -pkeyopt digest:" + dgst + " -in '" +
                   dir + "/dgst.bin' -sigfile '" + dir + "/sig.bin' > /dev/null 2>&1")
                      .c_str()) != 0)
    return "pkeyutl -verify refused the MIC";
  const std::string proc = p.one("Proc-Type");
  if (proc == "4,MIC-ONLY")
    return unbase64(p.body) == content ? "" : "body is not the content";
  const std::vector<std::string> keys = p.all("Key-Info");
  if (keys.size() != keyHolders.size())
    return "Key-Info count " + std::to_string(keys.size());
  std::string sessionKey;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    spill(dir + "/wk.bin", unbase64(keys[i].substr(4)));
    if (keys[i].compare(0, 4, "RSA,") != 0 ||
        std::system(("openssl pkeyutl -decrypt -inkey '" + keyHolders[i]->keyFile + "' -in '" + dir +
                     "/wk.bin' -out '" + dir + "/sk.bin' > /dev/null 2>&1")
                        .c_str()) != 0)
      return "pkeyutl -decrypt refused Key-Info " + std::to_string(i);
    const std::string k = slurp(dir + "/sk.bin");
    if (i > 0 && k != sessionKey)
      return "Key-Info " + std::to_string(i) + " holds another key";
    sessionKey = k;
  }
  const std::string dek = p.one("DEK-Info");
  const std::string cipher = cipherName(dek);
  if (cipher.empty())
    return "DEK-Info " + dek;
  const std::string iv = dek.substr(dek.find(',') + 1);
  std::string body = p.body;
  if (proc == "4,ENCRYPTED")
    body = unbase64(body);
  else if (proc != "4,ENCRYPTED," + std::to_string(body.size()))
    return "Proc-Type " + proc + " for " + std::to_string(body.size()) + " body bytes";
  spill(dir + "/ct.bin", body);
  if (std::system(("openssl enc -d -" + cipher + " -K " + hex(sessionKey) + " -iv " + iv + " -in '" + dir +
                   "/ct.bin' -out '" + dir + "/pt.bin' > /dev/null 2>&1")
                      .c_str()) != 0)
    return "enc -d refused the body";
  return slurp(dir + "/pt.bin") == content ? "" : "enc -d gave another content";
}

// ---------------------------------------------------------------- writer

// A MIC-ONLY description: one originator signing with RSA-SHA256 over a
// signature of `sigLength` bytes, the certificate in the set when asked.
void micOnly(PEMinfo& info, const Party& p, bool withCertificate, long sigLength)
{
  info.procType = PEMinfo::PROC_MIC_ONLY;
  SignerInfo* s = new SignerInfo();
  s->issuerAndSerialNumber.issuer = p.ours->tbsCertificate.issuer;
  s->issuerAndSerialNumber.serialNumber = p.ours->tbsCertificate.serialNumber;
  s->digestAlgorithm.buildDigestAlgoId(LV_HASH_DHF_ALGO_SHA256);
  s->signatureAlgorithm.buildRsaPkcsV15SignAlgoId(LV_HASH_DHF_ALGO_SHA256);
  const std::string sig(static_cast<std::size_t>(sigLength), '\x5A');
  s->signature.build(sig.data(), sig.size());
  info.signedData.signerInfos.AddTail(s);
  if (withCertificate)
    *info.signedData.certificates.AddNewTail() = *p.ours;
}

void encryptedFor(PEMinfo& info, int type, const ASNobjectId& cipher, const std::string& iv,
                  const std::vector<const Party*>& recips)
{
  info.procType = type;
  ASNoctstr param;
  param.build(iv.data(), iv.size());
  info.envelopedData.encryptedContentInfo.contentEncryptionAlgorithm.build(cipher, &param);
  for (const Party* r : recips) {
    RecipientInfo* ri = new RecipientInfo(0);
    ri->ktri.rid.issuer = r->ours->tbsCertificate.issuer;
    ri->ktri.rid.serialNumber = r->ours->tbsCertificate.serialNumber;
    ri->ktri.keyEncryptionAlgorithm.build(OID_rsaEncryption, nullptr);
    ri->ktri.keyEncryptionAlgorithm.setNullParameters();
    ri->ktri.encryptedKey.build(std::string(256, '\x11'));
    info.envelopedData.recipientInfos.AddTail(ri);
  }
}

std::vector<std::string> linesOf(const std::string& text)
{
  std::vector<std::string> v;
  std::size_t at = 0;
  for (std::size_t eol; (eol = text.find("\r\n", at)) != std::string::npos; at = eol + 2)
    v.push_back(text.substr(at, eol - at));
  return v;
}

TEST(PemWriter, MicOnlyHeaderLinesAreExact)
{
  PEMinfo info;
  micOnly(info, pki().rsa2048, true, 256);
  Out out;
  ASSERT_EQ(0, info.writePEMheader(&out, 0));
  const std::vector<std::string> l = linesOf(out.text());
  ASSERT_GE(l.size(), 6u);
  EXPECT_EQ("-----BEGIN PRIVACY-ENHANCED MESSAGE-----", l[0]);
  EXPECT_EQ("Proc-Type: 4,MIC-ONLY", l[1]);
  EXPECT_EQ("Content-Domain: RFC822", l[2]);
  EXPECT_EQ("Originator-Certificate:", l[3]);
  std::size_t i = 4;
  std::string certText;
  for (; i < l.size() && !l[i].empty() && l[i][0] == ' '; ++i) {
    EXPECT_LE(l[i].size(), 65u);
    certText += l[i].substr(1);
  }
  const std::vector<char> certDer = der(pki().rsa2048.cert);
  EXPECT_EQ(unbase64(certText), std::string(certDer.begin(), certDer.end()));
  ASSERT_LT(i, l.size());
  EXPECT_EQ("MIC-Info: RSA-SHA256,RSA,", l[i]);
  // 256 signature bytes: 344 characters, five lines of 64 and one of 24.
  std::vector<std::size_t> sizes;
  for (++i; i < l.size() && !l[i].empty(); ++i)
    sizes.push_back(l[i].size() - 1);
  EXPECT_EQ((std::vector<std::size_t>{64, 64, 64, 64, 64, 24}), sizes);
  ASSERT_LT(i, l.size());
  EXPECT_TRUE(l[i].empty());
  EXPECT_EQ(i + 1, l.size());  // the empty line ends the header
}

TEST(PemWriter, FieldsOfEachType)
{
  const std::string iv16 = contentOf(16), iv8 = contentOf(8);
  struct Case {
    const char* name;
    int type;
    const ASNobjectId* cipher;
    std::string iv;
    long length;
    bool certificate;
    const char* procLine;
    const char* dekLine;
  };
  const Case cases[] = {
      {"binary AES, 32 bytes", 83, &OID_AES256_CBC, iv16, 32, false, "Proc-Type: 4,ENCRYPTED,48", "DEK-Info: RIJNDAEL-256-CBC,"},
      {"binary AES, 10 bytes", 83, &OID_AES128_CBC, iv16, 10, false, "Proc-Type: 4,ENCRYPTED,16", "DEK-Info: RIJNDAEL-128-CBC,"},
      {"binary triple DES, 0 bytes", 83, &OID_DES_EDE3_CBC, iv8, 0, true, "Proc-Type: 4,ENCRYPTED,8", "DEK-Info: DES3-EDE-CBC,"},
      {"Base64 AES-192", 69, &OID_AES192_CBC, iv16, 5, true, "Proc-Type: 4,ENCRYPTED", "DEK-Info: RIJNDAEL-192-CBC,"},
  };
  for (const Case& c : cases) {
    PEMinfo info;
    micOnly(info, pki().rsa2048, c.certificate, 256);
    encryptedFor(info, c.type, *c.cipher, c.iv, {&pki().rec1, &pki().rec2});
    Out out;
    ASSERT_EQ(0, info.writePEMheader(&out, c.length)) << c.name;
    const std::vector<std::string> l = linesOf(out.text());
    ASSERT_GT(l.size(), 6u) << c.name;
    EXPECT_EQ(c.procLine, l[1]) << c.name;
    EXPECT_EQ(c.dekLine, l[3]) << c.name;
    EXPECT_EQ(hex(c.iv), l[4]) << c.name;  // column 0, upper-case
    const Parsed p = parseMessage(out.text() + "\r\n-----END PRIVACY-ENHANCED MESSAGE-----\r\n");
    ASSERT_TRUE(p.ok) << c.name;
    EXPECT_EQ(c.certificate ? 1u : 0u, p.all("Originator-Certificate").size()) << c.name;
    EXPECT_EQ(c.certificate ? 0u : 1u, p.all("Originator-ID-Asymmetric").size()) << c.name;
    EXPECT_EQ(2u, p.all("Recipient-ID-Asymmetric").size()) << c.name;
    EXPECT_EQ(2u, p.all("Key-Info").size()) << c.name;
    // Originator, then MIC-Info, then the recipients with their keys.
    std::string order;
    for (const auto& f : p.fields)
      order += f.first.substr(0, 3) + " ";
    EXPECT_EQ(c.certificate ? "Pro Con DEK Ori MIC Rec Key Rec Key " : "Pro Con DEK Ori MIC Rec Key Rec Key ", order)
        << c.name;
  }
}

// Serials are whole INTEGERs in decimal (the 16- and 20-octet ones of common
// certificates included, and an 8-octet one with its top bit set), and the
// analyser reads them back as they were.
TEST(PemWriter, SerialsOfAnyLengthReadBack)
{
  const struct Case {
    const char* name;
    const Party* party;
  } cases[] = {{"16 octets", &pki().rsa2048}, {"20 octets", &pki().rsa4096}, {"8 octets, top bit", &pki().dsa},
               {"1 octet", &pki().ec}, {"20 octets, recipient", &pki().rec1}};
  for (const Case& c : cases) {
    const ASNinteger& serial = c.party->ours->tbsCertificate.serialNumber;
    BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(c.party->cert.get()), nullptr);
    char* dec = BN_bn2dec(bn);
    EXPECT_EQ(std::string(dec), pemSerialToDecimal(serial)) << c.name;
    OPENSSL_free(dec);
    BN_free(bn);

    PEMinfo info;
    micOnly(info, *c.party, false, 128);
    encryptedFor(info, 69, OID_AES256_CBC, contentOf(16), {c.party});
    Out out;
    ASSERT_EQ(0, info.writePEMheader(&out, 0)) << c.name;
    out.write(4, "AAAA");
    info.writePEMtrailer(&out);
    PEMinfo back;
    const Analysed a = analyse(out, back);
    ASSERT_EQ(0, a.analyse) << c.name << "\n" << out.text();
    SignerInfo* s = back.signedData.signerInfos.GetAt(back.signedData.signerInfos.GetHeadPosition());
    EXPECT_TRUE(s->issuerAndSerialNumber.serialNumber == serial) << c.name;
    EXPECT_TRUE(s->issuerAndSerialNumber.issuer == c.party->ours->tbsCertificate.issuer) << c.name;
    RecipientInfo* r = back.envelopedData.recipientInfos.GetAt(back.envelopedData.recipientInfos.GetHeadPosition());
    EXPECT_TRUE(r->ktri.rid.serialNumber == serial) << c.name;
  }
}

// A certificate far beyond 2000 octets is written whole and read back.
TEST(PemWriter, LargeOriginatorCertificate)
{
  Pki& k = pki();
  CertSpec s = plan("large", 9, false);
  std::string names = "DNS:a0.example";
  for (int i = 1; i < 120; ++i)
    names += ",DNS:a" + std::to_string(i) + ".example";
  s.extra = {{NID_subject_alt_name, names}};
  Party big;
  big.key = k.rsa4096.key;
  big.cert = makeCert(s, big.key, k.root, k.rootKey);
  big.ours = ours(big.cert);
  ASSERT_GT(der(big.cert).size(), 2000u);
  PEMinfo info;
  micOnly(info, big, true, 512);
  Out out;
  ASSERT_EQ(0, info.writePEMheader(&out, 0));
  info.writePEMtrailer(&out);
  PEMinfo back;
  ASSERT_EQ(0, analyse(out, back).analyse);
  ASSERT_EQ(1, back.signedData.certificates.GetCount());
  EXPECT_TRUE(*back.signedData.certificates.GetAt(back.signedData.certificates.GetHeadPosition()) == *big.ours);
}

// What the format has no name for is not written under a wrong one.
TEST(PemWriter, UnnameableAlgorithmsAreInternalErrors)
{
  struct Case {
    const char* name;
    const ASNobjectId* cipher;  // null: MIC-ONLY
    LvHashAlgo hash;
    bool dsa;
  };
  const Case cases[] = {
      {"DES-CBC", &OID_DES_CBC, LV_HASH_DHF_ALGO_SHA256, false},
      {"RSA over SHA3-256", nullptr, LV_HASH_DHF_ALGO_SHA3_256, false},
      {"DSA over SHA-256", nullptr, LV_HASH_DHF_ALGO_SHA256, true},
  };
  for (const Case& c : cases) {
    PEMinfo info;
    micOnly(info, pki().rsa2048, false, 64);
    SignerInfo* s = info.signedData.signerInfos.GetAt(info.signedData.signerInfos.GetHeadPosition());
    s->digestAlgorithm.buildDigestAlgoId(c.hash);
    if (c.dsa)
      s->signatureAlgorithm.build("2.16.840.1.101.3.4.3.2", nullptr);  // dsa-with-sha256
    else
      s->signatureAlgorithm.buildRsaPkcsV15SignAlgoId(c.hash);
    if (c.cipher != nullptr)
      encryptedFor(info, 69, *c.cipher, contentOf(8), {});
    Out out;
    EXPECT_THROW(info.writePEMheader(&out, 0), ZirizException) << c.name;
  }
}

// ---------------------------------------------------------------- protect

struct RoundTrip {
  const char* name;
  const Party* user;
  int type;
  std::size_t size;
  std::vector<const Party*> recipients;
  bool copy;
  const Party* decrypter = nullptr;  // the user's separate encryption key
};

void roundTrip(const RoundTrip& c)
{
  SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(c.type) + ", " + std::to_string(c.size) + " bytes");
  UserCtx u(*c.user, 1, true, c.decrypter);
  if (c.user == &pki().dsa)
    u.useHash(LV_HASH_DHF_ALGO_SHA1, true);
  const std::string content = contentOf(c.size);
  const Protected p = protectContent(u, content, c.type, c.recipients, c.copy);
  ASSERT_EQ(0, p.rc) << u.report();
  std::vector<const Party*> holders = c.recipients;
  holders.push_back(c.decrypter != nullptr ? c.decrypter : c.user);
  EXPECT_EQ("", opensslCheck(p.message, content, *c.user, c.type == 77 ? std::vector<const Party*>{} : holders))
      << p.message.substr(0, 3000);
  if (c.copy) {
    EXPECT_EQ("", opensslCheck(p.copy, content, *c.user, {}));
    if (c.type == 77) {
      EXPECT_EQ(p.message, p.copy);
    }
  }

  Opened o = open(u, p.message, c.copy);
  ASSERT_EQ(0, o.analysed.analyse);
  ASSERT_EQ(0, o.rc) << u.report();
  EXPECT_EQ(content, o.plain);
  ASSERT_TRUE(o.info);
  EXPECT_EQ(c.type, o.info->messageType30);
  EXPECT_EQ(5, o.info->fileFormat);
  const std::vector<SigInfo*> s = sigs(*o.info);
  ASSERT_EQ(1u, s.size());
  EXPECT_EQ(4, s[0]->status) << "reason " << s[0]->reason << "\n" << u.report();
  EXPECT_EQ(4, o.info->status);
  if (c.copy && c.type != 77) {
    // The signed-only copy of the received message: same originator and MIC,
    // the plaintext as its body.
    const Parsed enc = parseMessage(p.message), mic = parseMessage(o.copy);
    ASSERT_TRUE(mic.ok);
    EXPECT_EQ("4,MIC-ONLY", mic.one("Proc-Type"));
    EXPECT_EQ(enc.one("MIC-Info"), mic.one("MIC-Info"));
    EXPECT_EQ(enc.one("Originator-Certificate"), mic.one("Originator-Certificate"));
    EXPECT_EQ(content, unbase64(mic.body));
    Opened again = open(u, o.copy);
    ASSERT_EQ(0, again.rc);
    EXPECT_EQ(content, again.plain);
    EXPECT_EQ(4, again.info->status);
  }
  // Every recipient opens its own entry, the first and the later ones.
  for (const Party* r : c.type == 77 ? std::vector<const Party*>{} : c.recipients) {
    UserCtx ru(*r);
    Opened ro = open(ru, p.message);
    ASSERT_EQ(0, ro.rc) << r->name;
    EXPECT_EQ(content, ro.plain) << r->name;
    EXPECT_EQ(4, ro.info->status) << r->name;
  }
}

TEST(PemProtect, RoundTripsOfEveryTypeCheckedByOpenssl)
{
  Pki& k = pki();
  std::vector<RoundTrip> cases;
  for (std::size_t size : {0, 1, 47, 48, 1000, 4800})
    for (int type : {77, 69, 83})
      cases.push_back({"RSA-2048", &k.rsa2048, type, size, {}, false});
  for (int type : {77, 69, 83}) {
    cases.push_back({"RSA-4096", &k.rsa4096, type, 1000, {&k.rec1, &k.rec2}, true});
    cases.push_back({"RSA-2048 copy", &k.rsa2048, type, 48, {&k.rec1}, true});
  }
  for (const RoundTrip& c : cases)
    roundTrip(c);
}

// The body of a written message as libcrypto's PEM reader takes it: "" when it
// reads the message, else why not. `data` receives the decoded body.
std::string libcryptoReads(const std::string& message, std::string& data)
{
  BIO* bio = BIO_new_mem_buf(message.data(), static_cast<int>(message.size()));
  if (bio == nullptr)
    return "no BIO";
  char* name = nullptr;
  char* header = nullptr;
  unsigned char* bytes = nullptr;
  long length = 0;
  const int ok = PEM_read_bio(bio, &name, &header, &bytes, &length);
  BIO_free(bio);
  std::string why;
  if (ok != 1)
    why = "PEM_read_bio refused the message";
  else if (std::string(name) != "PRIVACY-ENHANCED MESSAGE")
    why = std::string("boundary name ") + name;
  else
    data.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  OPENSSL_free(name);
  OPENSSL_free(header);
  OPENSSL_free(bytes);
  return why;
}

// Exactly one line break before the END line: the body's lines (none for an
// empty body) each end with CR LF and none is empty. "" when so.
std::string bodyLayout(const std::string& message)
{
  const std::size_t sep = message.find("\r\n\r\n");
  const std::size_t end = message.find("-----END PRIVACY-ENHANCED MESSAGE-----\r\n");
  if (sep == std::string::npos || end == std::string::npos || end < sep + 4)
    return "no header separator or END line";
  const std::string body = message.substr(sep + 4, end - sep - 4);
  if (body.empty())
    return "";
  if (body.size() < 2 || body.compare(body.size() - 2, 2, "\r\n") != 0)
    return "the END line does not start a line";
  if (body.compare(0, 2, "\r\n") == 0 || body.find("\r\n\r\n") != std::string::npos)
    return "an empty line in the body";
  return "";
}

// Whatever the body's length (empty, ending inside a line, ending exactly at
// a line's end), one line break precedes the END line, and libcrypto's PEM
// reader takes every message with a Base64 body.
TEST(PemWriter, OneLineBreakBeforeTheEndLine)
{
  Pki& k = pki();
  // 48 content octets fill one line of 64 characters; 47 and 95 give 48 and
  // 96 octets of AES-CBC ciphertext.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{47}, std::size_t{48},
                                 std::size_t{95}, std::size_t{96}, std::size_t{100}}) {
    for (const int type : {77, 69, 83}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(size) + " bytes");
      UserCtx u(k.rsa2048);
      const std::string content = contentOf(size);
      const Protected p = protectContent(u, content, type, {}, false);
      ASSERT_EQ(0, p.rc) << u.report();
      EXPECT_EQ("", bodyLayout(p.message)) << p.message;
      const Parsed parsed = parseMessage(p.message);
      ASSERT_TRUE(parsed.ok);
      // The binary body of type 83 is no Base64; libcrypto refuses any empty
      // body.
      if (type != 83 && !parsed.body.empty()) {
        std::string data;
        EXPECT_EQ("", libcryptoReads(p.message, data)) << p.message;
        EXPECT_EQ(unbase64(parsed.body), data);
        if (type == 77) {
          EXPECT_EQ(content, data);
        }
      }
      // The signed-only copy a recipient writes of an encrypted message.
      if (type != 77) {
        Opened o = open(u, p.message, true);
        ASSERT_EQ(0, o.rc) << u.report();
        EXPECT_EQ("", bodyLayout(o.copy)) << o.copy;
        if (size > 0) {
          std::string data;
          EXPECT_EQ("", libcryptoReads(o.copy, data)) << o.copy;
          EXPECT_EQ(content, data);
        }
      }
    }
  }
}

// DSA keys sign with the key manager's DSA support (the format names only DSA
// over SHA-1) and receive with a separate RSA encryption key.
TEST(PemProtect, DsaRoundTrips)
{
  Pki& k = pki();
  for (std::size_t size : {0, 47, 1000})
    for (int type : {77, 69, 83})
      roundTrip({"DSA", &k.dsa, type, size, {&k.rec1}, type == 69, &k.rsa2048});
}

TEST(PemProtect, RefusalsWriteNothing)
{
  Pki& k = pki();
  struct Case {
    const char* name;
    const Party* user;
    int type;
    int addSigner;
    bool encryptionCert;
    bool userCert;
    LvHashAlgo dsaHash;  // 0: the default
    int expected;
    const char* reportText;
  };
  const char* hashText = "Funkcja skrótu niewspierana z używanym algorytmem klucza prywatnego";
  const Case cases[] = {
      {"ECDSA key", &k.ec, 77, 1, true, true, static_cast<LvHashAlgo>(0), 113, hashText},
      {"DSA key with SHA-256", &k.dsa, 77, 1, true, true, static_cast<LvHashAlgo>(0), 113, hashText},
      {"encrypted without encryption certificate", &k.rsa2048, 69, 1, false, true, static_cast<LvHashAlgo>(0), 29,
       ""},
      {"binary without encryption certificate", &k.rsa2048, 83, 0, false, true, static_cast<LvHashAlgo>(0), 29, ""},
      {"add signer without user certificate", &k.rsa2048, 77, 1, true, false, static_cast<LvHashAlgo>(0), 67, ""},
  };
  for (const Case& c : cases) {
    UserCtx u(*c.user, c.addSigner, c.encryptionCert);
    if (!c.userCert) {
      delete u.ctx.userCert;
      u.ctx.userCert = nullptr;
    }
    if (c.dsaHash != 0)
      u.useHash(c.dsaHash, true);
    Protected p = protectContent(u, "content", c.type, {}, true);
    EXPECT_EQ(c.expected, p.rc) << c.name;
    EXPECT_TRUE(p.message.empty()) << c.name;
    EXPECT_TRUE(p.copy.empty()) << c.name;
    if (*c.reportText != '\0') {
      EXPECT_NE(std::string::npos, u.report().find(c.reportText)) << c.name << "\n" << u.report();
    }
  }
}

TEST(PemProtect, HeaderFieldsFollowProfileAndOptions)
{
  Pki& k = pki();
  struct Case {
    const char* name;
    int type;
    int addSigner;
    LvHashAlgo hash;  // 0: the default (SHA-256)
    std::size_t size;
    const char* proc;
    const char* mic;
    bool certificate;
    std::size_t recipientFields;
  };
  const Case cases[] = {
      {"default hash", 77, 1, static_cast<LvHashAlgo>(0), 10, "4,MIC-ONLY", "RSA-SHA256,RSA,", true, 0},
      {"SHA-1", 77, 1, LV_HASH_DHF_ALGO_SHA1, 10, "4,MIC-ONLY", "RSA-SHA1,RSA,", true, 0},
      {"SHA-384, no signer certificate", 69, 0, LV_HASH_DHF_ALGO_SHA384, 10, "4,ENCRYPTED", "RSA-SHA384,RSA,", false,
       1},
      {"SHA-512", 69, 1, LV_HASH_DHF_ALGO_SHA512, 10, "4,ENCRYPTED", "RSA-SHA512,RSA,", true, 1},
      {"binary 1000 bytes", 83, 1, static_cast<LvHashAlgo>(0), 1000, "4,ENCRYPTED,1008", "RSA-SHA256,RSA,", true, 1},
  };
  for (const Case& c : cases) {
    UserCtx u(k.rsa2048, c.addSigner);
    if (c.hash != 0)
      u.useHash(c.hash);
    const std::string content = contentOf(c.size);
    const Protected p = protectContent(u, content, c.type, {}, false);
    ASSERT_EQ(0, p.rc) << c.name;
    const Parsed m = parseMessage(p.message);
    ASSERT_TRUE(m.ok) << c.name;
    EXPECT_EQ(c.proc, m.one("Proc-Type")) << c.name;
    EXPECT_EQ(0u, m.one("MIC-Info").find(c.mic)) << c.name;
    EXPECT_EQ(c.certificate ? 1u : 0u, m.all("Originator-Certificate").size()) << c.name;
    EXPECT_EQ(c.certificate ? 0u : 1u, m.all("Originator-ID-Asymmetric").size()) << c.name;
    // Without recipients the user's own entry is the only one.
    EXPECT_EQ(c.recipientFields, m.all("Recipient-ID-Asymmetric").size()) << c.name;
    if (c.type == 83) {
      EXPECT_EQ(1008u, m.body.size()) << c.name;
    }
    EXPECT_EQ("", opensslCheck(p.message, content, k.rsa2048, c.type == 77 ? std::vector<const Party*>{}
                                                                              : std::vector<const Party*>{&k.rsa2048}))
        << c.name;
  }
}

// Header and body stay contiguous when the final header is longer or
// shorter than the one written first, in memory and in a file.
TEST(PemProtect, RewrittenHeaderMovesTheBody)
{
  const std::string body = contentOf(200000);
  for (bool inFile : {false, true}) {
    for (long delta : {0L, 4L, -4L, -68L, 70000L, -70000L}) {
      const std::string first(static_cast<std::size_t>(delta < 0 ? 80000 : 100), 'h');
      const std::string prefix = "lead";
      std::string final(first.size() + static_cast<std::size_t>(delta), 'H');
      MemFile mem;
      suitetest::ScratchDir dir;
      File file;
      GenericFile* out = &mem;
      if (inFile) {
        ASSERT_EQ(0, file.open(dir.file("m").c_str(), "wb+"));
        out = &file;
      }
      const std::string all = prefix + first + body;
      ASSERT_EQ(0, out->write(all.size(), all.data()));
      MemFile header;
      header.write(final.size(), final.data());
      ASSERT_EQ(0, pemRewriteHeader(out, static_cast<std::int64_t>(prefix.size()),
                                    static_cast<std::int64_t>(first.size()), static_cast<std::int64_t>(all.size()),
                                    header))
          << delta;
      EXPECT_EQ(static_cast<std::int64_t>(all.size()) + delta, out->get_pos()) << delta;
      std::string back;
      if (inFile) {
        file.close();
        back = slurp(dir.file("m"));
      } else {
        back.assign(reinterpret_cast<const char*>(mem.pBuf), static_cast<std::size_t>(mem.len));
      }
      EXPECT_TRUE(back == prefix + final + body) << "delta " << delta << (inFile ? " in a file" : " in memory");
    }
  }
}

// ---------------------------------------------------------------- unprotect

// Messages assembled by pem_assemble.py from openssl output open, each with
// the key of the party it is addressed to.
TEST(PemUnprotect, AssembledMessagesOpen)
{
  suitetest::ScratchDir dir;
  ASSERT_TRUE(suitetest::run(dir, std::string("/usr/bin/python3 '") + SUITE_SOURCE_DIR +
                                      "/src/src/tests/pem/pem_assemble.py' ."));
  auto partyFrom = [&](const std::string& name) {
    Party p;
    p.name = name;
    p.keyFile = dir.file(name + ".key");
    EXPECT_TRUE(suitetest::run(dir, "openssl pkcs8 -topk8 -nocrypt -in " + name + ".key -outform DER -out " +
                                        name + ".p8"));
    p.pkcs8 = slurp(dir.file(name + ".p8"));
    FILE* f = std::fopen(p.keyFile.c_str(), "r");
    p.key = Key(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr), KeyFree());
    std::fclose(f);
    const std::string d = slurp(dir.file(name + ".der"));
    const unsigned char* q = reinterpret_cast<const unsigned char*>(d.data());
    p.cert = Cert(d2i_X509(nullptr, &q, static_cast<long>(d.size())), CertFree());
    p.ours = ours(p.cert);
    return p;
  };
  const Party orig = partyFrom("orig"), rec1 = partyFrom("rec1"), rec2 = partyFrom("rec2");
  std::string content(1000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<char>((i * 7 + 3) & 0xFF);
  struct Case {
    const char* file;
    const Party* reader;
  };
  const Case cases[] = {{"mic", &rec1}, {"enc", &rec1}, {"enc", &rec2}, {"bin", &rec2}};
  for (const Case& c : cases) {
    UserCtx u(*c.reader);
    // The certificates were made just now: verified for now.
    delete u.ctx.verifyTime;
    u.ctx.verifyTime = nullptr;
    // The originator's self-signed certificate is its own trust anchor; the
    // one named by issuer and serial is found among the known certificates.
    u.ctx.keyManager.certsWithDesc.push_back({orig.ours, KeyManager::KML_USER_LIST});
    u.ctx.netStore.AddTail(new SignedCertificate(*orig.ours));
    Opened o = open(u, slurp(dir.file(std::string(c.file) + ".pem")));
    ASSERT_EQ(0, o.analysed.analyse) << c.file;
    ASSERT_EQ(0, o.rc) << c.file << " for " << c.reader->name << "\n" << u.report();
    EXPECT_EQ(content, o.plain) << c.file;
    const std::vector<SigInfo*> s = sigs(*o.info);
    ASSERT_EQ(1u, s.size());
    // The MIC holds; the anchor itself has no revocation evidence, which
    // leaves the verification incomplete.
    EXPECT_EQ(3, s[0]->status) << c.file << " reason " << s[0]->reason << "\n" << u.report();
  }
}

std::string flipBase64In(std::string m, std::size_t at)
{
  while (at < m.size() && !std::isalnum(static_cast<unsigned char>(m[at])))
    ++at;
  m[at] = m[at] == 'A' ? 'B' : 'A';
  return m;
}

// Damaged messages give their codes, or a failing SigInfo where only the
// MIC is hit.
TEST(PemUnprotect, DamagedMessages)
{
  Pki& k = pki();
  UserCtx u(k.rsa2048);
  const std::string content = contentOf(1000);
  const Protected mic = protectContent(u, content, 77, {}, false);
  const Protected enc = protectContent(u, content, 69, {&k.rec1}, false);
  const Protected bin = protectContent(u, content, 83, {}, false);
  ASSERT_EQ(0, mic.rc);
  ASSERT_EQ(0, enc.rc);
  ASSERT_EQ(0, bin.rc);
  const Parsed pm = parseMessage(mic.message), pb = parseMessage(bin.message);
  auto micAt = [](const std::string& m) { return m.find("MIC-Info: RSA-SHA256,RSA,\r\n ") + 40; };
  auto lastKeyInfo = [](const std::string& m) { return m.rfind("Key-Info: RSA,\r\n ") + 30; };

  // The last byte of the block before the last turns the padding length of
  // the final block (8 for 1000 bytes) into 72.
  std::string lastBlock = bin.message;
  lastBlock[pb.headerEnd + pb.body.size() - 17] ^= 0x40;
  std::string longer = bin.message;  // more bytes in the file than announced
  longer.insert(pb.headerEnd + pb.body.size(), "extra bytes");

  struct Case {
    const char* name;
    std::string message;
    const Party* reader;
    int analyse;
    int rc;
    long long status;  // of the one signature when rc is 0; with rc 78, 2 also admits a failing MIC
    std::string analysedAs = "";  // the text the description comes from, when not the message
  };
  const Case cases[] = {
      {"intact", mic.message, &k.rsa2048, 0, 0, 4},
      {"body byte changed", flipBase64In(mic.message, pm.headerEnd + 100), &k.rsa2048, 0, 0, 2},
      {"MIC changed", flipBase64In(mic.message, micAt(mic.message)), &k.rsa2048, 0, 0, 2},
      {"padding of the last block broken", lastBlock, &k.rsa2048, 0, 78, 0},
      // A wrapped key that does not open decrypts under a random key: a
      // padding failure, or (rarely) a plaintext whose MIC fails.
      {"user's wrapped key changed", flipBase64In(enc.message, lastKeyInfo(enc.message)), &k.rsa2048, 0, 78, 2},
      {"not addressed to the reader", enc.message, &k.rec2, 0, 95, 0},
      {"addressed through the first entry", enc.message, &k.rec1, 0, 0, 4},
      {"file longer than announced", longer, &k.rsa2048, 0, 0, 4, bin.message},
      {"cut in the body", mic.message.substr(0, mic.message.size() - 200), &k.rsa2048, 1, -1, 0},
      {"cut in the binary body", bin.message.substr(0, pb.headerEnd + 500), &k.rsa2048, 1, -1, 0},
      {"cut in the header", enc.message.substr(0, 700), &k.rsa2048, 1, -1, 0},
  };
  for (const Case& c : cases) {
    UserCtx r(*c.reader);
    Opened o = open(r, c.message, false, c.analysedAs);
    EXPECT_EQ(c.analyse, o.analysed.analyse) << c.name;
    if (c.rc == 78 && c.status == 2 && o.rc == 0) {
      ASSERT_TRUE(o.info) << c.name;
      EXPECT_EQ(2, o.info->status) << c.name;
      continue;
    }
    EXPECT_EQ(c.rc, o.rc) << c.name << "\n" << r.report();
    if (c.rc == 0 && o.info) {
      const std::vector<SigInfo*> s = sigs(*o.info);
      ASSERT_EQ(1u, s.size()) << c.name;
      EXPECT_EQ(c.status, s[0]->status) << c.name << " reason " << s[0]->reason;
      EXPECT_EQ(c.status, o.info->status) << c.name;
      if (c.status == 4) {
        EXPECT_EQ(content, o.plain) << c.name;
      }
    } else {
      EXPECT_FALSE(o.info) << c.name;
    }
  }
}

// Descriptions that the analyser does not produce, handed to unprotect
// directly: each fault gives its code before anything is written.
TEST(PemUnprotect, DescriptionFaults)
{
  Pki& k = pki();
  UserCtx u(k.rsa2048);
  const std::string content = contentOf(100);
  const Protected enc = protectContent(u, content, 69, {}, false);
  ASSERT_EQ(0, enc.rc);
  struct Case {
    const char* name;
    const ASNobjectId* cipher;
    std::size_t ivLength;
    int expected;
  };
  const Case cases[] = {
      {"IV shorter than a block", &OID_AES256_CBC, 8, 89},
      {"IV longer than a block", &OID_AES256_CBC, 24, 89},
      {"cipher without an implementation", &OID_NASZ1, 8, 93},
  };
  for (const Case& c : cases) {
    MemFile in(const_cast<char*>(enc.message.data()), static_cast<long>(enc.message.size()), 0);
    PEMinfo info;
    ASSERT_EQ(0, analyse(in, info).analyse);
    ASNoctstr iv;
    iv.build(contentOf(c.ivLength));
    info.envelopedData.encryptedContentInfo.contentEncryptionAlgorithm.build(*c.cipher, &iv);
    Out out;
    MsgInfo* result = nullptr;
    EXPECT_EQ(c.expected, unprotect(&out, nullptr, &info, &in, &u.ctx, &result)) << c.name;
    EXPECT_EQ(nullptr, result) << c.name;
    EXPECT_EQ(0, out.len) << c.name;
  }
}

// Two originators (by certificate and by issuer and serial) give two
// signatures in header order, each in its own report element.
TEST(PemUnprotect, TwoOriginatorsInHeaderOrder)
{
  Pki& k = pki();
  const std::string content = contentOf(300);
  UserCtx a(k.rsa2048, 1), b(k.rsa4096, 0);
  const Protected first = protectContent(a, content, 77, {}, false);
  const Protected second = protectContent(b, content, 77, {}, false);
  ASSERT_EQ(0, first.rc);
  ASSERT_EQ(0, second.rc);
  // The second message's originator fields follow the first's.
  const std::size_t from = second.message.find("Originator-ID-Asymmetric:");
  const std::size_t to = second.message.find("\r\n\r\n") + 2;
  const std::size_t at = first.message.find("\r\n\r\n") + 2;
  const std::string both = first.message.substr(0, at) + second.message.substr(from, to - from) +
                           first.message.substr(at);
  UserCtx r(k.rec1);
  r.ctx.netStore.AddTail(new SignedCertificate(*k.rsa4096.ours));
  Opened o = open(r, both);
  ASSERT_EQ(0, o.analysed.analyse) << both;
  ASSERT_EQ(0, o.rc);
  const std::vector<SigInfo*> s = sigs(*o.info);
  ASSERT_EQ(2u, s.size());
  EXPECT_EQ(4, s[0]->status) << s[0]->reason;
  EXPECT_NE(2, s[1]->status) << s[1]->reason;
  std::string t1, t2;
  InfoFile::convertToTag(t1, "Podpis nr 1");
  InfoFile::convertToTag(t2, "Podpis nr 2");
  const std::string report = r.report();
  EXPECT_LT(report.find("<" + t1 + ">"), report.find("<" + t2 + ">"));
  EXPECT_NE(std::string::npos, report.find("<" + t2 + ">"));
}

}  // namespace
