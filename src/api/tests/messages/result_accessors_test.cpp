// The accessors of the result objects through their logged entry points:
// the verdict tables of a path item, the path length that never counts the
// anchor, the views and copies of signer data, message, time-stamp and
// reference lists with their index checks, names in every form (openssl
// writes the DER they start from), the revocation check of one certificate,
// and every accessor of a real signature's result after the context, the
// message context and the message it came from are gone.
#include <gtest/gtest.h>

#include <openssl/pem.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MemFile.h"
#include "src/api/core/crtapi_int.h"
#include "src/api/core/mrvctx.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/cms/smimectx.h"
#include "src/src/tests/validation/certpath_support.h"
#include "suite_cli.h"

using namespace certpath_test;

namespace {

std::shared_ptr<SignedCertificate> someCert(long serial)
{
  static const Key key = ecKey();
  return ours(makeCert(plan("Accessor Cert " + std::to_string(serial), serial), key, nullptr, nullptr));
}

// A path of `n` items with distinct certificates.
void fillPath(CertificatePath& path, int n)
{
  for (int i = 0; i < n; ++i)
    path.add(new CertificateItem(*someCert(100 + i)));
}

std::string derOf(const ASNobject& o)
{
  std::vector<char> v;
  o.writeToVector(v);
  return std::string(v.begin(), v.end());
}

TEST(ResultAccessors, PathLengthLeavesTheAnchorOut)
{
  struct Case {
    int items;
    long length;
    std::vector<long> readable;
    std::vector<long> refused;
  };
  const Case cases[] = {
      {0, 0, {}, {0, -1}},
      {1, 0, {}, {0, 1, -1}},
      {3, 2, {0, 1}, {2, 3, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.items) + " items");
    CertificatePath path;
    fillPath(path, c.items);
    long len = -1;
    ASSERT_EQ(mrvGetPathLen(&path, &len), 0);
    EXPECT_EQ(len, c.length);
    for (long idx : c.readable) {
      SignedCertificate* cert = nullptr;
      long st = -1, rev = -1, src = -1;
      ASSERT_EQ(mrvGetPathItem(&path, idx, &cert, &st, &rev, &src), 0) << idx;
      // A copy of the item's certificate that the caller releases.
      ASSERT_NE(cert, nullptr);
      EXPECT_NE(cert, &path.at(static_cast<int>(idx))->certificate);
      EXPECT_EQ(derOf(*cert), derOf(path.at(static_cast<int>(idx))->certificate));
      EXPECT_EQ(mrvDeleteObject(cert), 0);
    }
    for (long idx : c.refused) {
      SignedCertificate* cert = nullptr;
      long st = -1, rev = -1, src = -1, y = -1;
      EXPECT_EQ(mrvGetPathItem(&path, idx, &cert, &st, &rev, &src), 20) << idx;
      EXPECT_EQ(cert, nullptr);
      EXPECT_EQ(st, -1);
      EXPECT_EQ(mrvGetPathCrlLastUpdate(&path, idx, &y, &y, &y, &y, &y, &y), 20) << idx;
      EXPECT_EQ(y, -1);
    }
  }
}

TEST(ResultAccessors, PathItemVerdictTables)
{
  struct Case {
    std::uint32_t wwc;
    int revocation;
    int rc;
    long status, revStatus;
  };
  const Case cases[] = {
      // Validity verdicts (revocation none checked).
      {0, 0, 0, 0, 0},
      {1, 0, 0, 1, 0},
      {5, 0, 0, 2, 0},
      {2, 0, 0, 3, 0},
      {3, 0, 0, 4, 0},
      {4, 0, 0, 4, 0},
      {6, 0, 20, 0, 0},
      // Revocation states (certificate valid).
      {1, 1, 0, 1, 1},
      {1, 2, 0, 1, 2},
      {1, 3, 0, 1, 3},
      {1, 4, 0, 1, 4},
      {1, 5, 20, 0, 0},
      {1, 6, 0, 1, 3},
      {1, 7, 20, 0, 0},
      {1, -1, 20, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("wwc " + std::to_string(c.wwc) + ", revocation " + std::to_string(c.revocation));
    CertificatePath path;
    fillPath(path, 2);
    CertificateItem* item = path.at(0);
    item->certStatus = c.wwc;
    item->revocationCheck = c.revocation;
    item->evidenceKind = 2;
    item->evidenceTime.build(2024, 2, 29, 23, 59, 58, 0, true);
    SignedCertificate* cert = nullptr;
    long st = -9, rev = -9, src = -9;
    ASSERT_EQ(mrvGetPathItem(&path, 0, &cert, &st, &rev, &src), c.rc);
    if (c.rc == 0) {
      EXPECT_EQ(st, c.status);
      EXPECT_EQ(rev, c.revStatus);
      EXPECT_EQ(src, 2);
      EXPECT_EQ(mrvDeleteObject(cert), 0);
    } else {
      // Refused before the certificate is copied or anything is written.
      EXPECT_EQ(cert, nullptr);
      EXPECT_EQ(st, -9);
    }
    // The time of the evidence reads whatever the verdicts are.
    long y, mo, d, h, mi, s;
    ASSERT_EQ(mrvGetPathCrlLastUpdate(&path, 0, &y, &mo, &d, &h, &mi, &s), 0);
    EXPECT_EQ(std::vector<long>({y, mo, d, h, mi, s}), std::vector<long>({2024, 2, 29, 23, 59, 58}));
  }
}

// A signature result with a three-item path for the signer's certificate.
struct Signed {
  Signed()
  {
    fillPath(sig.path, 3);
    sig.status = 4;
    sig.reason = 0;
    sig.signatureType = 0x3;
    sig.form = 3;
  }
  SigInfo sig;
};

TEST(ResultAccessors, StatusAndPathViewsFollowTheVerdict)
{
  struct Case {
    long long status;
    int pathRc;
  };
  const Case cases[] = {{0, 20}, {1, 20}, {2, 0}, {3, 0}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Signed s;
    s.sig.status = c.status;
    s.sig.reason = 9;
    long st = 0, qual = 0, reason = 0;
    ASSERT_EQ(mrvSignatureStatus(&s.sig, &st, &qual, &reason), 0);
    EXPECT_EQ(st, c.status);
    EXPECT_EQ(qual, 3) << "the whole signature-type flag set";
    EXPECT_EQ(reason, 9);
    CertificatePath* path = nullptr;
    EXPECT_EQ(mrvGetSignaturePath(&s.sig, &path), c.pathRc);
    EXPECT_EQ(path, c.pathRc == 0 ? &s.sig.path : nullptr);

    CertInfo info;
    info.status = static_cast<int>(c.status);
    info.reason = 6;
    info.signatureType = 0x3;
    fillPath(info.path, 2);
    ASSERT_EQ(mrvCertStatus(&info, &st, &qual, &reason), 0);
    EXPECT_EQ(qual, 1) << "only the qualified-certificate bit";
    EXPECT_EQ(reason, 6);
    path = nullptr;
    EXPECT_EQ(mrvGetCertificatePath(&info, &path), c.pathRc);
    EXPECT_EQ(path, c.pathRc == 0 ? &info.path : nullptr);
  }
}

TEST(ResultAccessors, SignerDataAreViewsAndMissingWithoutAPath)
{
  Signed s;
  DistinguishedName* dn = nullptr;
  ASSERT_EQ(mrvGetSenderDN(&s.sig, &dn), 0);
  EXPECT_EQ(dn, &s.sig.path.at(0)->certificate.tbsCertificate.subject);
  ASSERT_EQ(mrvGetSenderCertificateIssuerDN(&s.sig, &dn), 0);
  EXPECT_EQ(dn, &s.sig.path.at(0)->certificate.tbsCertificate.issuer);
  SignedCertificate* cert = nullptr;
  ASSERT_EQ(mrvGetSenderCertificate(&s.sig, &cert), 0);
  EXPECT_EQ(cert, &s.sig.path.at(0)->certificate);
  // Serial 100: one content octet.
  long len = 0;
  ASSERT_EQ(mrvGetSenderCertificateSerial(&s.sig, nullptr, &len), 0);
  EXPECT_EQ(len, 1);
  char buf[2] = {0, 0};
  len = 0;
  EXPECT_EQ(mrvGetSenderCertificateSerial(&s.sig, buf, &len), 120);
  EXPECT_EQ(len, 1);
  len = 2;
  ASSERT_EQ(mrvGetSenderCertificateSerial(&s.sig, buf, &len), 0);
  EXPECT_EQ(buf[0], 100);

  SigInfo empty;
  EXPECT_EQ(mrvGetSenderDN(&empty, &dn), 123);
  EXPECT_EQ(mrvGetSenderCertificateIssuerDN(&empty, &dn), 123);
  EXPECT_EQ(mrvGetSenderCertificate(&empty, &cert), 122);
  EXPECT_EQ(mrvGetSenderCertificateSerial(&empty, nullptr, &len), 122);
}

TEST(ResultAccessors, TimeStampViewsAndSignatureTime)
{
  Signed s;
  s.sig.referenceTime.build(2031, 12, 30, 1, 2, 3, 0, true);
  for (bool mark : {false, true}) {
    auto t = std::make_shared<TimeStampToken>();
    t->tstInfo.genTime.build(mark ? 2022 : 2021, 6, 7, 8, 9, 10, 0, true);
    t->usedAsSignatureTime = mark;
    s.sig.signatureTimeStamps.push_back(t);
  }
  long count = 0;
  ASSERT_EQ(mrvGetSignatureTimeStampCount(&s.sig, &count), 0);
  EXPECT_EQ(count, 2);
  for (long idx : {0L, 1L}) {
    TimeStampToken* t = nullptr;
    ASSERT_EQ(mrvGetSignatureTimeStamp(&s.sig, idx, &t), 0);
    EXPECT_EQ(t, s.sig.signatureTimeStamps[static_cast<std::size_t>(idx)].get());
  }
  for (long idx : {-1L, 2L}) {
    TimeStampToken* t = nullptr;
    EXPECT_EQ(mrvGetSignatureTimeStamp(&s.sig, idx, &t), 20);
    EXPECT_EQ(t, nullptr);
  }
  long y, mo, d, h, mi, sec, idx = 99;
  ASSERT_EQ(mrvGetSignatureTime(&s.sig, &y, &mo, &d, &h, &mi, &sec, &idx), 0);
  EXPECT_EQ(y, 2022);
  EXPECT_EQ(idx, 1);
  s.sig.signatureTimeStamps[1]->usedAsSignatureTime = false;
  ASSERT_EQ(mrvGetSignatureTime(&s.sig, &y, &mo, &d, &h, &mi, &sec, &idx), 0);
  EXPECT_EQ(std::vector<long>({y, mo, d, h, mi, sec, idx}), std::vector<long>({2031, 12, 30, 1, 2, 3, -1}));
  EXPECT_EQ(mrvGetSignatureTime(&s.sig, &y, &mo, &d, &h, &mi, &sec, nullptr), 20);

  // No properties: no archive time stamps and no signed attributes.
  ASSERT_EQ(mrvGetSignatureArchiveTimeStampCount(&s.sig, &count), 0);
  EXPECT_EQ(count, 0);
  TimeStampToken* t = nullptr;
  EXPECT_EQ(mrvGetSignatureArchiveTimeStamp(&s.sig, 0, &t), 20);
  ASSERT_EQ(mrvGetSignatureSignedAttributesCount(&s.sig, &count), 0);
  EXPECT_EQ(count, 0);
}

TEST(ResultAccessors, MessageAndReferenceLists)
{
  std::unique_ptr<MsgInfo> msg(new MsgInfo);
  msg->messageType = 4;
  msg->messageType30 = 77;
  msg->fileFormat = SIG_PKCS7_SIGNED_DATA;
  std::vector<SigInfo*> sigs;
  for (long long st : {4, 3}) {
    auto* s = new SigInfo;
    s->status = st;
    ASSERT_TRUE(msg->addSignature(s));
    sigs.push_back(s);
  }
  long v = 0;
  ASSERT_EQ(mrvGetMessageSignatureCount(msg.get(), &v), 0);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(mrvMsgStatus(msg.get(), &v), 0);
  EXPECT_EQ(v, 3);
  ASSERT_EQ(mrvMsgType(msg.get(), &v), 0);
  EXPECT_EQ(v, 4);
  ASSERT_EQ(mrvMsgType30(msg.get(), &v), 0);
  EXPECT_EQ(v, 77);
  SignatureFileFormat f = SIG_UNKNOWN;
  ASSERT_EQ(mrvGetSignatureFileFormat(msg.get(), &f), 0);
  EXPECT_EQ(f, SIG_PKCS7_SIGNED_DATA);
  for (long idx : {0L, 1L}) {
    SigInfo* s = nullptr;
    ASSERT_EQ(mrvGetMessageSignature(msg.get(), idx, &s), 0);
    EXPECT_EQ(s, sigs[static_cast<std::size_t>(idx)]) << "views in the order of the message";
  }
  for (long idx : {-1L, 2L}) {
    SigInfo* s = nullptr;
    EXPECT_EQ(mrvGetMessageSignature(msg.get(), idx, &s), 20);
    EXPECT_EQ(s, nullptr);
  }

  ReferenceList refs;
  const struct {
    const char* uri;
    int uriType, type;
  } rows[] = {{"", 1, 0}, {"doc.xml#frag", 3, 3}};
  for (const auto& r : rows) {
    auto* ref = new Reference;
    ref->uri = r.uri;
    ref->uriType = r.uriType;
    ref->type = r.type;
    refs.AddTail(ref);
  }
  ASSERT_EQ(mrvGetReferenceCount(&refs, &v), 0);
  EXPECT_EQ(v, 2);
  for (long idx = 0; idx < 2; ++idx) {
    Reference* ref = nullptr;
    ASSERT_EQ(mrvGetReference(&refs, idx, &ref), 0);
    long t = -1, ut = -1;
    ASSERT_EQ(mrvGetReferenceType(ref, &t), 0);
    ASSERT_EQ(mrvGetReferenceUriType(ref, &ut), 0);
    EXPECT_EQ(t, rows[idx].type);
    EXPECT_EQ(ut, rows[idx].uriType);
    char* uri = nullptr;
    long uriLen = -1;
    ASSERT_EQ(mrvGetReferenceUri(ref, &uri, &uriLen), 0);
    EXPECT_EQ(uriLen, static_cast<long>(std::strlen(rows[idx].uri)));
    EXPECT_STREQ(uri, rows[idx].uri);
    EXPECT_EQ(mrvDeleteBuffer(uri, uriLen + 1), 0);
  }
  Reference* ref = nullptr;
  EXPECT_EQ(mrvGetReference(&refs, 2, &ref), 20);
  EXPECT_EQ(mrvGetReference(&refs, -1, &ref), 20);
}

// Every accessor that takes a result object: null and foreign (or released)
// handles give 20 without the handle being read, as do null outputs.
TEST(ResultAccessors, NullForeignAndReleasedHandlesAreRefused)
{
  long l = 0;
  char* cp = nullptr;
  void* vp = nullptr;
  DistinguishedName* dn = nullptr;
  SignedCertificate* cert = nullptr;
  CertificatePath* path = nullptr;
  TimeStampToken* tst = nullptr;
  SignedAttributeType sat;
  SignatureForm form;
  SignatureFileFormat ff;
  char cur[3];
  Reference* ref = nullptr;
  SigInfo* sp = nullptr;
  using Sig = std::function<int(SigInfo*)>;
  const std::vector<std::pair<const char*, Sig>> sigRows = {
      {"mrvSignatureStatus", [&](SigInfo* s) { return mrvSignatureStatus(s, &l, &l, &l); }},
      {"mrvGetSenderDN", [&](SigInfo* s) { return mrvGetSenderDN(s, &dn); }},
      {"mrvGetSenderCertificateIssuerDN", [&](SigInfo* s) { return mrvGetSenderCertificateIssuerDN(s, &dn); }},
      {"mrvGetSenderCertificate", [&](SigInfo* s) { return mrvGetSenderCertificate(s, &cert); }},
      {"mrvGetSenderCertificateSerial", [&](SigInfo* s) { return mrvGetSenderCertificateSerial(s, nullptr, &l); }},
      {"mrvGetSigHashAlgoName", [&](SigInfo* s) { return mrvGetSigHashAlgoName(s, &cp); }},
      {"mrvGetDocHashAlgoNames", [&](SigInfo* s) { return mrvGetDocHashAlgoNames(s, nullptr); }},
      {"mrvGetSenderTransactionLimits", [&](SigInfo* s) { return mrvGetSenderTransactionLimits(s, &l, &l, cur, &l); }},
      {"mrvGetSenderRole", [&](SigInfo* s) { return mrvGetSenderRole(s, &l); }},
      {"mrvGetSignatureTime", [&](SigInfo* s) { return mrvGetSignatureTime(s, &l, &l, &l, &l, &l, &l, &l); }},
      {"mrvGetSignatureForm", [&](SigInfo* s) { return mrvGetSignatureForm(s, &form); }},
      {"mrvGetSignaturePath", [&](SigInfo* s) { return mrvGetSignaturePath(s, &path); }},
      {"mrvGetSignatureTimeStampCount", [&](SigInfo* s) { return mrvGetSignatureTimeStampCount(s, &l); }},
      {"mrvGetSignatureTimeStamp", [&](SigInfo* s) { return mrvGetSignatureTimeStamp(s, 0, &tst); }},
      {"mrvGetSignatureArchiveTimeStampCount",
       [&](SigInfo* s) { return mrvGetSignatureArchiveTimeStampCount(s, &l); }},
      {"mrvGetSignatureArchiveTimeStamp", [&](SigInfo* s) { return mrvGetSignatureArchiveTimeStamp(s, 0, &tst); }},
      {"mrvGetSignatureSignedAttributesCount",
       [&](SigInfo* s) { return mrvGetSignatureSignedAttributesCount(s, &l); }},
      {"mrvGetSignatureSignedAttribute",
       [&](SigInfo* s) { return mrvGetSignatureSignedAttribute(s, 0, &sat, 0, &vp, &l); }},
  };
  using Msg = std::function<int(MsgInfo*)>;
  const std::vector<std::pair<const char*, Msg>> msgRows = {
      {"mrvGetMessageSignatureCount", [&](MsgInfo* m) { return mrvGetMessageSignatureCount(m, &l); }},
      {"mrvGetMessageSignature", [&](MsgInfo* m) { return mrvGetMessageSignature(m, 0, &sp); }},
      {"mrvMsgStatus", [&](MsgInfo* m) { return mrvMsgStatus(m, &l); }},
      {"mrvMsgType", [&](MsgInfo* m) { return mrvMsgType(m, &l); }},
      {"mrvMsgType30", [&](MsgInfo* m) { return mrvMsgType30(m, &l); }},
      {"mrvGetSignatureFileFormat", [&](MsgInfo* m) { return mrvGetSignatureFileFormat(m, &ff); }},
  };
  // Memory that is no result object, and a released one.
  alignas(16) unsigned char foreign[512];
  std::memset(foreign, 0x5A, sizeof foreign);
  SigInfo* released = new SigInfo;
  ASSERT_EQ(mrvDeleteObject(released), 0);
  MsgInfo* releasedMsg = new MsgInfo;
  ASSERT_EQ(mrvDeleteObject(releasedMsg), 0);
  for (const auto& r : sigRows) {
    SCOPED_TRACE(r.first);
    EXPECT_EQ(r.second(nullptr), 20);
    EXPECT_EQ(r.second(reinterpret_cast<SigInfo*>(foreign)), 20);
    EXPECT_EQ(r.second(released), 20);
  }
  for (const auto& r : msgRows) {
    SCOPED_TRACE(r.first);
    EXPECT_EQ(r.second(nullptr), 20);
    EXPECT_EQ(r.second(reinterpret_cast<MsgInfo*>(foreign)), 20);
    EXPECT_EQ(r.second(releasedMsg), 20);
  }
  // A message's handle is no signature's, nor the other way round.
  MsgInfo msg;
  SigInfo sig;
  EXPECT_EQ(mrvSignatureStatus(reinterpret_cast<SigInfo*>(&msg), &l, &l, &l), 20);
  EXPECT_EQ(mrvMsgStatus(reinterpret_cast<MsgInfo*>(&sig), &l), 20);
  EXPECT_EQ(mrvCertStatus(reinterpret_cast<CertInfo*>(&sig), &l, &l, &l), 20);
  EXPECT_EQ(mrvGetReferenceCount(reinterpret_cast<ReferenceList*>(foreign), &l), 20);
  EXPECT_EQ(mrvGetReference(nullptr, 0, &ref), 20);
  EXPECT_EQ(mrvGetPathLen(nullptr, &l), 20);
  EXPECT_EQ(mrvGetDNItemCount(nullptr, &l), 20);
  for (unsigned char b : foreign)
    ASSERT_EQ(b, 0x5A);
  // Null outputs with live handles.
  EXPECT_EQ(mrvSignatureStatus(&sig, &l, nullptr, &l), 20);
  EXPECT_EQ(mrvMsgStatus(&msg, nullptr), 20);
  EXPECT_EQ(mrvGetSignatureSignedAttribute(&sig, 0, &sat, 0, nullptr, &l), 20);
  // Only the hash names' output is optional.
  EXPECT_EQ(mrvGetDocHashAlgoNames(&sig, nullptr), 0);
}

// A name with a country and then a common name, as openssl encodes it.
DistinguishedName countryThenName()
{
  X509_NAME* n = X509_NAME_new();
  X509_NAME_add_entry_by_txt(n, "C", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("PL"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Jan Żółć"), -1, -1, 0);
  unsigned char* p = nullptr;
  const int len = i2d_X509_NAME(n, &p);
  X509_NAME_free(n);
  DistinguishedName dn;
  std::vector<char> der(p, p + (len > 0 ? len : 0));
  OPENSSL_free(p);
  EXPECT_EQ(dn.readFromVector(der, 0), static_cast<long>(der.size()));
  return dn;
}

TEST(ResultAccessors, NameFormsOfMrvGetDNMemEx)
{
  const DistinguishedName dn = countryThenName();
  std::vector<char> der;
  dn.writeToVector(der);
  struct Case {
    long form;
    int rc;
    std::string text;  // empty: not compared
  };
  const Case cases[] = {
      {1, 0, std::string(der.begin(), der.end())},
      {3, 0, "C=PL; CN=Jan Żółć"},
      {4, 0, "C=PL\r\nCN=Jan Żółć"},
      {5, 0, "Kraj=PL; Nazwa powszechna=Jan Żółć"},
      {6, 0, "Kraj=PL\r\nNazwa powszechna=Jan Żółć"},
      {0, 20, ""},
      {8, 20, ""},
      {-3, 20, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    void* out = nullptr;
    long len = -1;
    ASSERT_EQ(mrvGetDNMemEx(&dn, &out, &len, c.form), c.rc);
    if (c.rc != 0) {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(out), static_cast<std::size_t>(len)), c.text);
    if (c.form >= 3) {
      EXPECT_EQ(static_cast<char*>(out)[len], '\0') << "texts end in a zero the length leaves out";
    }
    EXPECT_EQ(mrvDeleteBuffer(out, len), 0);
  }
  // The normalised and the XML forms exist and are not empty.
  for (long form : {2L, 7L}) {
    void* out = nullptr;
    long len = 0;
    ASSERT_EQ(mrvGetDNMemEx(&dn, &out, &len, form), 0) << form;
    EXPECT_GT(len, 0);
    EXPECT_EQ(mrvDeleteBuffer(out, len), 0);
  }
  // The plain DER forms agree.
  using DerForm = std::function<int(const DistinguishedName*, void**, long*)>;
  for (const DerForm& fn : {DerForm(mrvGetDNMem), DerForm(mrvGetDNMemRaw)}) {
    void* out = nullptr;
    long len = 0;
    ASSERT_EQ(fn(&dn, &out, &len), 0);
    EXPECT_EQ(std::string(static_cast<char*>(out), static_cast<std::size_t>(len)), std::string(der.begin(), der.end()));
    EXPECT_EQ(mrvDeleteBuffer(out, len), 0);
  }
}

TEST(ResultAccessors, NameItemsOneByOne)
{
  const DistinguishedName dn = countryThenName();
  MRVctx ctx;
  long count = 0;
  ASSERT_EQ(mrvGetDNItemCount(&dn, &count), 0);
  EXPECT_EQ(count, 2);
  struct Case {
    int index;
    long type;
    std::string value;
  };
  const Case cases[] = {{0, 'c', "PL"}, {1, 'n', "Jan Żółć"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    long type = 0, len = 0;
    ASSERT_EQ(mrvGetDNItem(&ctx, &dn, c.index, &type, nullptr, &len), 0);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(len, static_cast<long>(c.value.size()) + 1) << "the size with the terminating zero";
    std::vector<char> buf(static_cast<std::size_t>(len));
    long small = len - 1;
    EXPECT_EQ(mrvGetDNItem(&ctx, &dn, c.index, &type, buf.data(), &small), 120);
    EXPECT_EQ(small, len);
    ASSERT_EQ(mrvGetDNItem(&ctx, &dn, c.index, &type, buf.data(), &len), 0);
    EXPECT_EQ(std::string(buf.data(), static_cast<std::size_t>(len)), c.value);
  }
  {
    // A type outside the attribute table: the value reads with the warning.
    X509_NAME* n = X509_NAME_new();
    X509_NAME_add_entry_by_txt(n, "1.2.3.4", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("v"), -1, -1, 0);
    unsigned char* p = nullptr;
    const int derLen = i2d_X509_NAME(n, &p);
    X509_NAME_free(n);
    std::vector<char> der(p, p + (derLen > 0 ? derLen : 0));
    OPENSSL_free(p);
    DistinguishedName odd;
    ASSERT_EQ(odd.readFromVector(der, 0), static_cast<long>(der.size()));
    long type = -1, len = 0;
    EXPECT_EQ(mrvGetDNItem(&ctx, &odd, 0, &type, nullptr, &len), 10);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(len, 2);
    // The next call starts with a clear warning mask.
    EXPECT_EQ(mrvGetDNItem(&ctx, &dn, 0, &type, nullptr, &len), 0);
    EXPECT_EQ(ctx.warnings, 0u);
  }
  long type = 0, len = 0;
  EXPECT_EQ(mrvGetDNItem(&ctx, &dn, 2, &type, nullptr, &len), 20);
  EXPECT_EQ(mrvGetDNItem(&ctx, &dn, -1, &type, nullptr, &len), 20);
  EXPECT_EQ(mrvGetDNItem(nullptr, &dn, 0, &type, nullptr, &len), 20);
  alignas(16) char notACtx[64] = {};
  EXPECT_EQ(mrvGetDNItem(reinterpret_cast<MRVctx*>(notACtx), &dn, 0, &type, nullptr, &len), 21);
}

TEST(ResultAccessors, CertificateEncodingIsOpensslsDer)
{
  static const Key key = ecKey();
  const Cert c = makeCert(plan("Encoded", 9), key, nullptr, nullptr);
  const auto cert = ours(c);
  void* out = nullptr;
  long len = 0;
  ASSERT_EQ(mrvGetCrtMem(cert.get(), &out, &len), 0);
  const std::vector<char> expected = der(c);
  EXPECT_EQ(std::string(static_cast<char*>(out), static_cast<std::size_t>(len)),
            std::string(expected.begin(), expected.end()));
  EXPECT_EQ(mrvDeleteBuffer(out, len), 0);
  EXPECT_EQ(mrvGetCrtMem(nullptr, &out, &len), 20);
}

// ---------------------------------------------------------------- real signatures

void writeKey(const std::string& path, const Key& key)
{
  FILE* f = std::fopen(path.c_str(), "w");
  PEM_write_PrivateKey(f, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// A root, a CA and a signer, with the CRLs of both CAs; the signer's files for
// openssl lie in `dir`.
struct Pki {
  Pki()
  {
    rootKey = ecKey();
    caKey = ecKey();
    signerKey = rsaKey(2048);
    CertSpec r = plan("Result Root", 1), c = plan("Result CA", 2), s = plan("Result Signer", 0x4321, false);
    r.extra = c.extra = {{NID_key_usage, "critical,keyCertSign,cRLSign"}};
    s.extra = {{NID_key_usage, "critical,digitalSignature,nonRepudiation"}};
    root = makeCert(r, rootKey, nullptr, nullptr);
    ca = makeCert(c, caKey, root, rootKey);
    signer = makeCert(s, signerKey, ca, caKey);
    crls = {makeCrl(CrlSpec{}, root, rootKey), makeCrl(CrlSpec{}, ca, caKey)};
    appendPem(dir.file("signer.pem"), signer);
    appendPem(dir.file("ca.pem"), ca);
    writeKey(dir.file("signer.key"), signerKey);
  }
  // A context that trusts the root (and the CA when asked) and knows both
  // CRLs, offline.
  void equip(MRVctx& ctx, bool trustCa = false) const
  {
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({ours(root), KeyManager::KML_USER_LIST});
    if (trustCa)
      ctx.keyManager.certsWithDesc.push_back({ours(ca), KeyManager::KML_USER_LIST});
    for (const Crl& crl : crls) {
      SignedCertRevList* x = oursCrl(crl);
      if (x != nullptr && ctx.revManager.insertNonVer(x) == 0)
        delete x;
    }
  }
  suitetest::ScratchDir dir;
  Key rootKey, caKey, signerKey;
  Cert root, ca, signer;
  std::vector<Crl> crls;
};

TEST(ResultAccessors, RevocationInfoOfOneCertificate)
{
  Pki pki;
  const auto signer = ours(pki.signer);
  long st = -1, src = -1, y = -1, mo = -1, d = -1, h = -1, mi = -1, s = -1;
  {
    MRVctx ctx;
    pki.equip(ctx, true);
    ASSERT_EQ(mrvGetRevocationInfo(&ctx, signer.get(), &st, &src, &y, &mo, &d, &h, &mi, &s), 0);
    EXPECT_EQ(st, 1) << "the CA's current CRL";
    EXPECT_EQ(src, 1);
    // The thisUpdate of that CRL: one day before now.
    std::time_t then = std::time(nullptr) - 86400;
    std::tm tm{};
    gmtime_r(&then, &tm);
    EXPECT_EQ(y, tm.tm_year + 1900);
    EXPECT_EQ(mo, tm.tm_mon + 1);
    EXPECT_EQ(d, tm.tm_mday);
  }
  {
    // Offline and no CRL: nothing found, and no time.
    MRVctx ctx;
    ctx.cfgManager.setIntOpt(18, 1, true);
    ctx.keyManager.certsWithDesc.push_back({ours(pki.ca), KeyManager::KML_USER_LIST});
    ASSERT_EQ(mrvGetRevocationInfo(&ctx, signer.get(), &st, &src, &y, &mo, &d, &h, &mi, &s), 0);
    EXPECT_EQ(st, 2);
    EXPECT_EQ(std::vector<long>({y, mo, d, h, mi, s}), std::vector<long>(6, 0));
  }
  MRVctx ctx;
  EXPECT_EQ(mrvGetRevocationInfo(nullptr, signer.get(), &st, &src, &y, &mo, &d, &h, &mi, &s), 20);
  alignas(16) char notACtx[64] = {};
  EXPECT_EQ(mrvGetRevocationInfo(reinterpret_cast<MRVctx*>(notACtx), signer.get(), &st, &src, &y, &mo, &d, &h, &mi,
                                 &s),
            21);
  EXPECT_EQ(mrvGetRevocationInfo(&ctx, nullptr, &st, &src, &y, &mo, &d, &h, &mi, &s), 20);
  EXPECT_EQ(mrvGetRevocationInfo(&ctx, signer.get(), &st, &src, &y, &mo, &d, &h, &mi, nullptr), 20);
}

// openssl's signature over `data` by the signer, as bare DER CMS.
std::string opensslSignature(const Pki& pki, const std::string& data, const std::string& extra = "")
{
  suitetest::writeFile(pki.dir.file("data.bin"), data);
  std::string out;
  EXPECT_TRUE(suitetest::run(pki.dir,
                             "openssl cms -sign -binary -nodetach -md sha256 -outform DER -in data.bin -signer "
                             "signer.pem -inkey signer.key -certfile ca.pem -out sig.der " +
                                 extra,
                             out))
      << out;
  std::ifstream f(pki.dir.file("sig.der"), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Verifies `msg` in a message context of its own and hands out the results
// of its signers; the context, the message context and the message are gone
// when it returns.
std::unique_ptr<MsgInfo> verifiedAndOrphaned(const Pki& pki, std::string msg)
{
  std::unique_ptr<MsgInfo> info(new MsgInfoPkcs7);
  auto ctx = std::make_unique<MRVctx>();
  pki.equip(*ctx);
  {
    auto s = std::make_unique<SMIMEctx>(false, &ctx->report);
    s->mrvCtx = ctx.get();
    s->streamMode = true;
    s->pkcs7Only = true;
    s->localPathOnly = true;
    MemFile out;
    EXPECT_EQ(s->unprotectMsgInit(MSG_VER_SIGN), 0);
    MemFile in(&msg[0], static_cast<long>(msg.size()), 0, 0);
    EXPECT_EQ(s->unprotectMsgStep(&in, &out), 0);
    EXPECT_EQ(s->unprotectMsgFinish(&out), 0);
    for (auto& r : s->signatureResults)
      EXPECT_TRUE(info->addSignature(r.release()));
    s->signatureResults.clear();
  }
  ctx.reset();
  // Overwrite the message before it goes, so that a stale view would show.
  std::memset(&msg[0], 0, msg.size());
  msg.clear();
  msg.shrink_to_fit();
  return info;
}

TEST(ResultAccessors, EveryAccessorOfARealSignatureAfterItsSourcesAreReleased)
{
  Pki pki;
  // With the signing-certificate attribute: a BES signature.
  std::unique_ptr<MsgInfo> msg = verifiedAndOrphaned(pki, opensslSignature(pki, "content of the message\n", "-cades"));
  long v = 0;
  ASSERT_EQ(mrvGetMessageSignatureCount(msg.get(), &v), 0);
  ASSERT_EQ(v, 1);
  SigInfo* sig = nullptr;
  ASSERT_EQ(mrvGetMessageSignature(msg.get(), 0, &sig), 0);
  long status = 0, qual = 0, reason = 0;
  ASSERT_EQ(mrvSignatureStatus(sig, &status, &qual, &reason), 0);
  EXPECT_GE(status, 3) << "reason " << reason;
  ASSERT_EQ(mrvMsgStatus(msg.get(), &v), 0);
  EXPECT_EQ(v, status);

  DistinguishedName* dn = nullptr;
  ASSERT_EQ(mrvGetSenderDN(sig, &dn), 0);
  void* text = nullptr;
  long textLen = 0;
  ASSERT_EQ(mrvGetDNMemEx(dn, &text, &textLen, 3), 0);
  EXPECT_NE(std::string(static_cast<char*>(text), textLen).find("CN=Result Signer"), std::string::npos);
  mrvDeleteBuffer(text, textLen);
  ASSERT_EQ(mrvGetSenderCertificateIssuerDN(sig, &dn), 0);
  SignedCertificate* cert = nullptr;
  ASSERT_EQ(mrvGetSenderCertificate(sig, &cert), 0);
  const std::vector<char> signerDer = der(pki.signer);
  EXPECT_EQ(derOf(*cert), std::string(signerDer.begin(), signerDer.end()));
  char serial[8];
  long len = sizeof serial;
  ASSERT_EQ(mrvGetSenderCertificateSerial(sig, serial, &len), 0);
  EXPECT_EQ(std::string(serial, len), std::string("\x43\x21", 2));

  char* name = nullptr;
  ASSERT_EQ(mrvGetSigHashAlgoName(sig, &name), 0);
  EXPECT_STREQ(name, "SHA-256");
  mrvDeleteBuffer(name, static_cast<long>(std::strlen(name)) + 1);
  ASSERT_EQ(mrvGetDocHashAlgoNames(sig, &name), 0);
  EXPECT_STREQ(name, "SHA-256");
  mrvDeleteBuffer(name, static_cast<long>(std::strlen(name)) + 1);

  long amount = -1, exp = -1, numeric = -1, role = -1;
  char cur[3];
  EXPECT_EQ(mrvGetSenderTransactionLimits(sig, &amount, &exp, cur, &numeric), 0);
  EXPECT_EQ(amount, 0);
  EXPECT_EQ(mrvGetSenderRole(sig, &role), 0);
  EXPECT_EQ(role, 0);

  long y, mo, d, h, mi, s, idx;
  ASSERT_EQ(mrvGetSignatureTime(sig, &y, &mo, &d, &h, &mi, &s, &idx), 0);
  EXPECT_EQ(idx, -1) << "no time stamp: the reference time";
  std::tm now{};
  const std::time_t t = std::time(nullptr);
  gmtime_r(&t, &now);
  EXPECT_EQ(y, now.tm_year + 1900);

  SignatureForm form = 0;
  ASSERT_EQ(mrvGetSignatureForm(sig, &form), 0);
  EXPECT_EQ(form, 4);
  ASSERT_EQ(mrvGetSignatureTimeStampCount(sig, &v), 0);
  EXPECT_EQ(v, 0);
  ASSERT_EQ(mrvGetSignatureArchiveTimeStampCount(sig, &v), 0);
  EXPECT_EQ(v, 0);

  long attrs = 0;
  ASSERT_EQ(mrvGetSignatureSignedAttributesCount(sig, &attrs), 0);
  ASSERT_GE(attrs, 4) << "content type, signing time, message digest, signing certificate";
  std::vector<long> types;
  for (long i = 0; i < attrs; ++i) {
    SignedAttributeType type = SIGATTR_UNKNOWN;
    void* value = nullptr;
    long valueLen = 0;
    ASSERT_EQ(mrvGetSignatureSignedAttribute(sig, i, &type, 1, &value, &valueLen), 0) << i;
    ASSERT_GT(valueLen, 0);
    EXPECT_EQ(static_cast<char*>(value)[valueLen - 1], '\0');
    types.push_back(type);
    mrvDeleteBuffer(value, valueLen);
  }
  for (long wanted : {SIGATTR_PKCS9_CONTENT_TYPE, SIGATTR_PKCS9_SIGNING_TIME, SIGATTR_PKCS9_MESSAGE_DIGEST,
                      SIGATTR_PKCS9_SIGNING_CERTIFICATE})
    EXPECT_NE(std::find(types.begin(), types.end(), wanted), types.end()) << wanted;
  SignedAttributeType type;
  void* value = nullptr;
  long valueLen = 0;
  EXPECT_EQ(mrvGetSignatureSignedAttribute(sig, attrs, &type, 1, &value, &valueLen), 20);
  EXPECT_EQ(mrvGetSignatureSignedAttribute(sig, 0, &type, 4, &value, &valueLen), 20);
  EXPECT_EQ(value, nullptr);

  CertificatePath* path = nullptr;
  ASSERT_EQ(mrvGetSignaturePath(sig, &path), 0);
  ASSERT_EQ(mrvGetPathLen(path, &v), 0);
  EXPECT_EQ(v, 2) << "signer and the CA the message carries; the root is not reported";
  for (long i = 0; i < v; ++i) {
    long cs = -1, rs = -1, rsrc = -1;
    ASSERT_EQ(mrvGetPathItem(path, i, &cert, &cs, &rs, &rsrc), 0);
    EXPECT_EQ(cs, 1) << i;
    EXPECT_EQ(rsrc, 1) << "judged by a CRL";
    EXPECT_EQ(mrvDeleteObject(cert), 0);
    ASSERT_EQ(mrvGetPathCrlLastUpdate(path, i, &y, &mo, &d, &h, &mi, &s), 0);
    EXPECT_GT(y, 2000);
  }
  // The last view goes with the message result.
  EXPECT_EQ(mrvDeleteObject(msg.release()), 0);
}

TEST(ResultAccessors, SignatureBelowBesHasNoSignedAttributesToRead)
{
  Pki pki;
  std::unique_ptr<MsgInfo> msg = verifiedAndOrphaned(pki, opensslSignature(pki, "plain\n", "-noattr"));
  SigInfo* sig = nullptr;
  ASSERT_EQ(mrvGetMessageSignature(msg.get(), 0, &sig), 0);
  SignatureForm form = 0;
  ASSERT_EQ(mrvGetSignatureForm(sig, &form), 0);
  EXPECT_EQ(form, 3);
  long count = -1;
  ASSERT_EQ(mrvGetSignatureSignedAttributesCount(sig, &count), 0);
  EXPECT_EQ(count, 0);
  SignedAttributeType type;
  void* value = nullptr;
  long valueLen = 0;
  EXPECT_EQ(mrvGetSignatureSignedAttribute(sig, 0, &type, 0, &value, &valueLen), 20);
}

}  // namespace
