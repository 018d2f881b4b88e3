// The time-stamp and counter-signature trees of a verified signature, built
// from the core's verification results of real files: CAdES signatures made
// by openssl with `openssl ts` tokens of two authorities added by asn1crypto,
// the engine's own archive-form signature, two levels of counter-signatures
// made by the engine (CMS and XAdES), counter-signatures under CRLs of chosen
// dates, and a XAdES chain of 33 counter-signatures. The tree is read back
// through its item types and roles; the icons through one-colour images
// registered under the resource names the tree uses (the library carries no
// images of its own).
#include <QColor>
#include <QDateTime>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QResource>
#include <QTreeWidgetItem>
#include <QVariant>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "actions/MVResultEvent.h"
#include "documents/TimeStampStatus.h"
#include "engine/ResultTree.h"
#include "mainwindow/MorvelanObject.h"
#include "src/api/core/rawkeyapi.h"
#include "src/api/messages/countersignapi.h"
#include "src/api/messages/tsapi.h"
#include "addsign_fixture.h"
#include "icon_pictures.h"
#include "sign_fixture.h"
#include "suite_faketime.h"

namespace {

using namespace resulttree;

using icontest::iconOf;
using icontest::registerIcons;

std::string textOf(const QTreeWidgetItem* item) { return item->text(0).toStdString(); }

template <class T>
T roleOf(const QTreeWidgetItem* item, int role)
{
  return item->data(0, role).value<T>();
}

// The rows of a name item ("description: value").
std::vector<std::string> rowsOf(const QTreeWidgetItem* item)
{
  std::vector<std::string> rows;
  for (int i = 0; i < item->childCount(); ++i)
    rows.push_back(textOf(item->child(i)));
  return rows;
}

bool hasRowEndingIn(const QTreeWidgetItem* item, const std::string& value)
{
  for (const std::string& r : rowsOf(item))
    if (r.size() >= value.size() && r.compare(r.size() - value.size(), value.size(), value) == 0)
      return true;
  return false;
}

// The number of counter-signature levels shown below an item.
int levelsBelow(const QTreeWidgetItem* item)
{
  int levels = 0;
  for (int i = 0; i < item->childCount(); ++i) {
    const QTreeWidgetItem* group = item->child(i);
    if (group->type() != SignatureItem || !group->text(0).startsWith(QStringLiteral("Kontrasygnaty: ")))
      continue;
    for (int j = 0; j < group->childCount(); ++j)
      levels = std::max(levels, 1 + levelsBelow(group->child(j)));
  }
  return levels;
}

// A time printed by openssl ("Dec 31 11:52:42 2026 GMT") as a UTC time.
QDateTime opensslTime(std::string text)
{
  const std::size_t gmt = text.find(" GMT");
  if (gmt != std::string::npos)
    text.erase(gmt);
  QString s = QString::fromStdString(text).simplified();
  QDateTime t = QLocale::c().toDateTime(s, QStringLiteral("MMM d hh:mm:ss yyyy"));
  if (!t.isValid())
    t = QLocale::c().toDateTime(s, QStringLiteral("MMM d hh:mm:ss.zzz yyyy"));
  t.setTimeSpec(Qt::UTC);
  return t;
}

// The time-stamp items under the group of `parent`, checked against the
// core's record of each token: its status record in role 267 and its
// clock; the authority's certificate (role 270) and name (role 259 and the
// issuer child); the generation time in role 266 and in the text.
void checkTimeStampItems(const SigInfo* sig, const QTreeWidgetItem* group, bool archive)
{
  const std::string title = archive ? "Archiwalny znacznik czasu" : "Znacznik czasu";
  long count = 0;
  ASSERT_EQ(0, archive ? mrvGetSignatureArchiveTimeStampCount(const_cast<SigInfo*>(sig), &count)
                       : mrvGetSignatureTimeStampCount(sig, &count));
  ASSERT_EQ(count, group->childCount());
  for (long i = 0; i < count; ++i) {
    SCOPED_TRACE("time stamp " + std::to_string(i));
    const QTreeWidgetItem* item = group->child(static_cast<int>(i));
    EXPECT_EQ(TimeStampItem, item->type());
    TimeStampToken* token = nullptr;
    ASSERT_EQ(0, archive ? mrvGetSignatureArchiveTimeStamp(const_cast<SigInfo*>(sig), i, &token)
                         : mrvGetSignatureTimeStamp(sig, i, &token));
    long verified = -1, status = -1, qual = -1, reason = -1;
    ASSERT_EQ(0, mrvTimeStampStatus(token, &verified, &status, &qual, &reason));
    const TimeStampStatus record = roleOf<TimeStampStatus>(item, TimeStampStatusRole);
    EXPECT_EQ(verified, record.verified);
    EXPECT_EQ(status, record.status);
    EXPECT_EQ(qual, record.qualified);
    EXPECT_EQ(reason, record.reason);
    const char* const clocks[] = {"", "clock_red", "clock_red", "clock_yellow", "clock_green"};
    EXPECT_EQ(status >= 1 && status <= 4 ? clocks[status] : "", iconOf(item));

    SignedCertificate* cert = nullptr;
    const bool hasCert = mrvGetTimeStampCertificate(token, &cert) == 0;
    EXPECT_EQ(hasCert ? cert : nullptr, roleOf<MorvelanObject>(item, AuthorityCertRole).certificate());
    DistinguishedName* dn = nullptr;
    const bool hasName = mrvGetTimeStampSubjectDN(token, &dn) == 0;
    EXPECT_EQ(hasName ? dn : nullptr, roleOf<MorvelanObject>(item, NameRole).name());
    ASSERT_EQ(1, item->childCount());
    const QTreeWidgetItem* issuer = item->child(0);
    if (hasName) {
      EXPECT_EQ(NameItem, issuer->type());
      EXPECT_EQ("Wystawiony przez:", textOf(issuer));
      EXPECT_GT(issuer->childCount(), 0);
    } else {
      EXPECT_EQ(0, issuer->type());
      EXPECT_EQ("Nie można uzyskać informacji o wystawcy znacznika. Brak identyfikatora wyróżniającego.",
                textOf(issuer));
    }

    long y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    ASSERT_EQ(0, mrvTimeStampTime(token, &y, &mo, &d, &h, &mi, &s));
    const QDateTime when = roleOf<QDateTime>(item, TimeStampTimeRole);
    EXPECT_EQ(QDate(int(y), int(mo), int(d)), when.date());
    EXPECT_EQ(QTime(int(h), int(mi), int(s)), when.time());
    const std::string timePart = " ( " + when.toString("yyyy-MM-dd hh:mm:ss").toStdString() + " (UTC) )";
    const std::string reasonText = MrvGuiCtx::getReasonText(int(reason)).toStdString();
    const std::string notUsed = "\nNie został uwzględniony przy weryfikacji podpisu\n" + reasonText;
    const std::map<long, std::string> texts = {
        {1, title + " nieweryfikowalny" + timePart + notUsed},
        {2, title + " niepoprawny" + timePart + notUsed},
        {3, title + " nie w pełni zweryfikowany" + timePart + "\n" + reasonText},
        {4, title + timePart},
    };
    EXPECT_EQ(texts.count(status) ? texts.at(status) : title, textOf(item));
  }
}


class EngineTrees : public addsigntest::EngineAddSign {
protected:
  void SetUp() override
  {
    addsigntest::EngineAddSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("rcc", "qtbase5-dev-tools");
    std::string log;
    ASSERT_TRUE(registerIcons(log)) << log;
    engine->guiReportText.clear();
  }
  void TearDown() override
  {
    root.reset();
    for (MsgInfo* m : infos)
      (void)mrvDeleteObject(m);
    infos.clear();
    addsigntest::EngineAddSign::TearDown();
  }

  // The first signature of a verified file; the result lives until the end
  // of the test.
  SigInfo* firstSignature(const std::string& name, const std::string& data = "")
  {
    MsgInfo* info = verified(name, data);
    if (info == nullptr)
      return nullptr;
    infos.push_back(info);
    SigInfo* sig = nullptr;
    EXPECT_EQ(0, mrvGetMessageSignature(info, 0, &sig));
    return sig;
  }

  // The date of the PKI's CRL as openssl reads it.
  QDateTime crlLastUpdate() const
  {
    std::string log;
    EXPECT_TRUE(suitetest::run(pki.dir, "openssl crl -inform DER -in crl.der -noout -lastupdate", log)) << log;
    const std::size_t eq = log.find('=');
    return opensslTime(eq == std::string::npos ? log : log.substr(eq + 1, log.find('\n') - eq - 1));
  }

  // The generation time of a token file, as `openssl ts` reads it.
  QDateTime tokenTime(const std::string& token) const
  {
    std::string log;
    EXPECT_TRUE(sh("openssl ts -reply -token_in -in " + token + " -text", &log)) << log;
    const std::size_t at = log.find("Time stamp: ");
    if (at == std::string::npos)
      return QDateTime();
    const std::size_t start = at + 12;
    return opensslTime(log.substr(start, log.find('\n', start) - start));
  }

  // A second authority under a root of its own, trusted by the engine, whose
  // revocation data the engine has not got.
  void secondAuthority()
  {
    const std::string cnf = pki.dir.file("ca.cnf");
    std::string log;
    ASSERT_TRUE(sh("openssl req -new -x509 -newkey rsa:2048 -nodes -keyout root2.key "
                   "-subj '/C=PL/O=Trees CA/CN=Trees Root' -days 3650 -set_serial 1 -config " + cnf +
                       " -extensions v3ca -out root2.pem && "
                       "openssl req -new -newkey rsa:2048 -nodes -keyout tsa2.key "
                       "-subj '/C=PL/O=Trees CA/CN=Trees tsa' -out tsa2.csr && "
                       "openssl x509 -req -in tsa2.csr -CA root2.pem -CAkey root2.key -set_serial 0x78 -days 3650 "
                       "-extfile " + cnf + " -extensions tsa_ext -out tsa2.pem && "
                       "openssl x509 -in root2.pem -outform DER -out root2.der && "
                       "openssl x509 -in tsa2.pem -outform DER -out tsa2.der && echo 01 > tsa2serial",
                   &log))
        << log;
    std::string tsaCnf = suitetest::readFile<std::string>(pki.dir.file("tsa.cnf"));
    for (auto [from, to] : {std::pair<std::string, std::string>{"tsaserial", "tsa2serial"},
                            {"tsa.pem", "tsa2.pem"},
                            {"tsa.key", "tsa2.key"},
                            {"ca.pem", "root2.pem"}}) {
      const std::size_t at = tsaCnf.find(from);
      ASSERT_NE(std::string::npos, at) << from;
      tsaCnf.replace(at, from.size(), to);
    }
    suitetest::writeFile(file("tsa2.cnf"), tsaCnf);
    engine->ctx->keyManager.certsWithDesc.push_back({pki.cert(bytes("root2.der")), KeyManager::KML_USER_LIST});
  }

  // An attached CAdES signature of doc.txt by the PKI's signer with three
  // signature time-stamp tokens: tok1 over another document (invalid), tok2
  // by the PKI's authority, tok3 by the second authority.
  void stampedSignature(const std::string& out)
  {
    secondAuthority();
    ASSERT_FALSE(HasFatalFailure());
    opensslSign("bes.sig", false, "leaf");
    ASSERT_FALSE(HasFatalFailure());
    std::string log;
    ASSERT_EQ("ok\n", python("from asn1crypto import cms\n"
                             "ci = cms.ContentInfo.load(open('bes.sig','rb').read())\n"
                             "open('value.bin','wb').write(ci['content']['signer_infos'][0]['signature'].native)\n"
                             "print('ok')\n"));
    suitetest::writeFile(file("tok1.der"), pki.timeStamp(formstest::sha256("another document")));
    suitetest::writeFile(file("tok2.der"), pki.timeStamp(formstest::sha256(bytes("value.bin"))));
    ASSERT_TRUE(sh("openssl ts -query -data value.bin -sha256 -cert -no_nonce -out q2.tsq && "
                   "openssl ts -reply -config tsa2.cnf -queryfile q2.tsq -token_out -out tok3.der",
                   &log))
        << log;
    ASSERT_EQ("ok\n", python("from asn1crypto import cms\n"
                             "ci = cms.ContentInfo.load(open('bes.sig','rb').read())\n"
                             "si = ci['content']['signer_infos'][0]\n"
                             "attrs = list(si['unsigned_attrs']) if si['unsigned_attrs'].native else []\n"
                             "for n in (1, 2, 3):\n"
                             "  tok = cms.ContentInfo.load(open('tok%d.der' % n,'rb').read())\n"
                             "  attrs.append(cms.CMSAttribute({'type': 'signature_time_stamp_token', "
                             "'values': [tok]}))\n"
                             "si['unsigned_attrs'] = cms.CMSAttributes(attrs)\n"
                             "open('" + out + "','wb').write(ci.dump(force=True))\n"
                             "print('ok')\n"));
  }

  // Counter-signs a signature file twice through the engine: every signature
  // and counter-signature of the first result is counter-signed again, which
  // gives the signature two counter-signatures, the first of them one more.
  void twoLevels(const std::string& in, bool xml, const std::string& out)
  {
    std::string current = in;
    for (int round = 1; round <= 2; ++round) {
      auto t = task(MRV_OP_COUNTERSIGN, current);
      ASSERT_EQ(0, engine->buildCtrList(t));
      if (xml)
        t->protectionType = SIG_XML;
      t->msgInfo = verified(current);
      ASSERT_NE(nullptr, t->msgInfo);
      const int rc = engine->countersign(t, &event);
      delete event.treeItem;
      event.treeItem = nullptr;
      ASSERT_LE(rc, 10) << report();
      (void)mrvDeleteObject(t->msgInfo);
      t->msgInfo = nullptr;
      const std::string next = "round" + std::to_string(round) + (xml ? ".xml" : ".sig");
      // The counter-signed file is the task's working file.
      ASSERT_TRUE(sh("mv '" + t->temporary.toStdString() + "' " + next));
      current = next;
    }
    ASSERT_TRUE(sh("mv " + current + " " + out));
  }

  // The counter-signature items under `parent` against the core's records,
  // level by level: the group's text, each item's status record (role 268,
  // after the revocation-list date), status line, pen, form (269) and
  // record (258), its children in order, and the aggregates the walk lowers.
  void checkCounterSignatures(const SigInfo* sig, const QTreeWidgetItem* parent, int firstChild, int& lowest,
                              long& form, bool& proven, int& levels, int level = 1)
  {
    long count = 0;
    ASSERT_EQ(0, mrvGetCounterSignatureCount(sig, &count));
    if (count == 0) {
      EXPECT_EQ(firstChild, parent->childCount()) << "a group without counter-signatures";
      return;
    }
    if (level > levels)
      levels = level;
    ASSERT_EQ(firstChild + 1, parent->childCount());
    const QTreeWidgetItem* group = parent->child(firstChild);
    EXPECT_EQ(SignatureItem, group->type());
    EXPECT_EQ("Kontrasygnaty: " + std::to_string(count), textOf(group));
    ASSERT_EQ(count, group->childCount());
    for (long i = 0; i < count; ++i) {
      SCOPED_TRACE("level " + std::to_string(level) + " counter-signature " + std::to_string(i + 1));
      const QTreeWidgetItem* item = group->child(static_cast<int>(i));
      SigInfo* cs = nullptr;
      ASSERT_EQ(0, mrvGetCounterSignature(sig, i, &cs));
      EXPECT_EQ(SignatureItem, item->type());
      EXPECT_EQ(cs, roleOf<MorvelanObject>(item, SigInfoRole).sigInfo());

      long status = 0, qual = 0, reason = 0;
      ASSERT_EQ(0, mrvSignatureStatus(cs, &status, &qual, &reason));
      const GuiSignatureStatus record = roleOf<GuiSignatureStatus>(item, StatusRole);
      EXPECT_EQ(qual, record.flags);
      EXPECT_EQ(reason, record.reason);
      long stamps = 0;
      ASSERT_EQ(0, mrvGetSignatureTimeStampCount(cs, &stamps));
      if (status == 3 && reason == 11 && stamps == 0) {
        // Raised on the date of the PKI's CRL, which lies in the past.
        EXPECT_EQ(4, record.status);
        EXPECT_EQ(crlLastUpdate().toSecsSinceEpoch(), record.evidenceTime);
        proven = true;
      } else {
        EXPECT_EQ(status, record.status);
        EXPECT_EQ(0, record.evidenceTime);
      }
      GuiSignatureStatus copy = record;
      QString line;
      MrvGuiCtx::getSigStatus(copy, true, line);
      EXPECT_EQ(line.toStdString(), textOf(item));
      const char* const pens[] = {"", "pen_red", "pen_red", "pen_yellow", "pen_green"};
      EXPECT_EQ(record.status >= 1 && record.status <= 4 ? pens[record.status] : "", iconOf(item));
      SignatureForm f{};
      ASSERT_EQ(0, mrvGetSignatureForm(cs, &f));
      EXPECT_EQ(static_cast<long>(f), roleOf<long>(item, FormRole));
      lowest = std::min<int>(lowest, static_cast<int>(record.status));
      form = std::min<long>(form, static_cast<long>(f));

      ASSERT_GE(item->childCount(), 2);
      EXPECT_EQ(DetailsItem, item->child(0)->type());
      EXPECT_EQ((qual & 1) != 0 ? "Certyfikat jest certyfikatem kwalifikowanym"
                                : "Certyfikat NIE jest certyfikatem kwalifikowanym",
                textOf(item->child(0)));
      EXPECT_EQ(NameItem, item->child(1)->type());
      EXPECT_EQ("Podpisana przez:", textOf(item->child(1)));
      EXPECT_TRUE(hasRowEndingIn(item->child(1), "Forms leaf")) << ::testing::PrintToString(rowsOf(item->child(1)));
      int next = 2;
      if (stamps > 0) {
        ASSERT_GT(item->childCount(), next);
        EXPECT_EQ("Znaczniki czasu: " + std::to_string(stamps), textOf(item->child(next)));
        ++next;
      }
      checkCounterSignatures(cs, item, next, lowest, form, proven, levels, level + 1);
    }
  }

  std::unique_ptr<QTreeWidgetItem> root{new QTreeWidgetItem(SignatureItem)};
  std::vector<MsgInfo*> infos;
};

// ------------------------------------------------------------ time stamps

// Three signature time stamps: one over another document (invalid, 2), one
// by the PKI's authority (4) and one by an authority whose revocation data
// are missing (3). Every item shows its token's record and clock, the
// highest status is 4, and the valid token's time is openssl's.
TEST_F(EngineTrees, TimeStampsShowEachTokenWithItsClock)
{
  stampedSignature("stamped.sig");
  ASSERT_FALSE(HasFatalFailure());
  // Every token is verified, not only up to the first correct one.
  engine->ctx->cfgManager.setIntOpt(12, 1, true);
  SigInfo* sig = firstSignature("stamped.sig");
  ASSERT_NE(nullptr, sig);

  long count = -1, highest = -1;
  EXPECT_EQ(0, engine->analyseTimeStamps(sig, root.get(), count, highest));
  EXPECT_EQ(3, count);
  EXPECT_EQ(4, highest);
  ASSERT_EQ(1, root->childCount());
  const QTreeWidgetItem* group = root->child(0);
  EXPECT_EQ(SignatureItem, group->type());
  EXPECT_EQ("Znaczniki czasu: 3", textOf(group));
  checkTimeStampItems(sig, group, false);
  ASSERT_FALSE(HasFatalFailure());

  // Which token is which: by the authority's certificate.
  std::map<long, const QTreeWidgetItem*> byStatus;
  for (int i = 0; i < group->childCount(); ++i)
    byStatus[roleOf<TimeStampStatus>(group->child(i), TimeStampStatusRole).status] = group->child(i);
  ASSERT_EQ(3u, byStatus.size()) << "statuses 2, 3 and 4 expected";
  ASSERT_TRUE(byStatus.count(2) && byStatus.count(3) && byStatus.count(4));
  EXPECT_EQ("clock_red", iconOf(byStatus[2]));
  EXPECT_EQ("clock_yellow", iconOf(byStatus[3]));
  EXPECT_EQ("clock_green", iconOf(byStatus[4]));
  EXPECT_EQ(QByteArray::fromStdString(pki.tsaDer),
            authtest::derOf(roleOf<MorvelanObject>(byStatus[4], AuthorityCertRole).certificate()));
  EXPECT_EQ(QByteArray::fromStdString(bytes("tsa2.der")),
            authtest::derOf(roleOf<MorvelanObject>(byStatus[3], AuthorityCertRole).certificate()));
  EXPECT_TRUE(hasRowEndingIn(byStatus[4]->child(0), "Forms tsa"));
  // The invalid token was refused before its authority was known.
  EXPECT_EQ(0, byStatus[2]->child(0)->type());
  EXPECT_EQ(nullptr, roleOf<MorvelanObject>(byStatus[2], AuthorityCertRole).certificate());
  EXPECT_TRUE(hasRowEndingIn(byStatus[3]->child(0), "Trees tsa"));
  const QDateTime valid = tokenTime("tok2.der");
  ASSERT_TRUE(valid.isValid());
  EXPECT_EQ(valid, roleOf<QDateTime>(byStatus[4], TimeStampTimeRole));
  EXPECT_EQ("Znacznik czasu ( " + valid.toString("yyyy-MM-dd hh:mm:ss").toStdString() + " (UTC) )",
            textOf(byStatus[4]));
  EXPECT_EQ(0, byStatus[4]->text(0).count('\n')) << "a correct time stamp has no reason line";

  // Signature time stamps only: no archive group.
  long archived = -1;
  EXPECT_EQ(0, engine->analyseArchiveTimeStamps(sig, root.get(), archived));
  EXPECT_EQ(0, archived);
  EXPECT_EQ(1, root->childCount());
}

// A signature without time stamps gets no group: count 0, highest 1.
TEST_F(EngineTrees, NoTimeStampsNoGroup)
{
  opensslSign("bes.sig", false, "leaf");
  ASSERT_FALSE(HasFatalFailure());
  SigInfo* sig = firstSignature("bes.sig");
  ASSERT_NE(nullptr, sig);
  long count = -1, highest = -1, archived = -1;
  EXPECT_EQ(0, engine->analyseTimeStamps(sig, root.get(), count, highest));
  EXPECT_EQ(0, count);
  EXPECT_EQ(1, highest);
  EXPECT_EQ(0, engine->analyseArchiveTimeStamps(sig, root.get(), archived));
  EXPECT_EQ(0, archived);
  int lowest = 5;
  bool proven = false;
  long form = 112;
  EXPECT_EQ(0, engine->analyseContrSignatures(sig, root.get(), lowest, proven, form));
  EXPECT_EQ(0, root->childCount());
  EXPECT_EQ(5, lowest);
  EXPECT_FALSE(proven);
  EXPECT_EQ(112, form);
}

// A record that is no live result: the core's code, nothing added.
TEST_F(EngineTrees, DeadRecordGivesTheCoreCode)
{
  long count = -1, highest = -1;
  EXPECT_EQ(20, engine->analyseTimeStamps(nullptr, root.get(), count, highest));
  EXPECT_EQ(0, count);
  EXPECT_EQ(1, highest);
  EXPECT_EQ(20, engine->analyseArchiveTimeStamps(nullptr, root.get(), count));
  int lowest = 5;
  bool proven = false;
  long form = 112;
  EXPECT_EQ(20, engine->analyseContrSignatures(nullptr, root.get(), lowest, proven, form));
  EXPECT_EQ(0, root->childCount());
  EXPECT_EQ(5, lowest);
}

// ------------------------------------------------------------ archive form

class EngineTreesArchive : public signtest::EngineSign {
protected:
  void SetUp() override
  {
    signtest::EngineSign::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("rcc", "qtbase5-dev-tools");
    std::string log;
    ASSERT_TRUE(registerIcons(log)) << log;
  }
};

// The engine's own archive-form signature: the archive group hangs under the
// signature item beside the signature time-stamp group (each present as the
// core counts its tokens), every item mirrors its token's record and shows
// the green clock of the PKI's authority; the LONG form has no archive group.
TEST_F(EngineTreesArchive, ArchiveGroupOnlyOnTheArchiveForm)
{
  struct Case {
    const char* name;
    SgnTypeGui type;
    long level;
  };
  for (const Case c : {Case{"Archive", SGN_TYPE_ENVELOPING, 12}, Case{"ArchiveDetached", SGN_TYPE_DETACHED, 12},
                       Case{"Long", SGN_TYPE_ENVELOPING, 9},
                       Case{"LongDetached", SGN_TYPE_DETACHED, 9}}) {
    SCOPED_TRACE(c.name);
    const bool detached = c.type == SGN_TYPE_DETACHED;
    (void)::remove(file("doc.txt.rpr").c_str());
    auto t = built("doc.txt", SGN_FORMAT_CADES_CMS, c.type, c.level);
    ASSERT_FALSE(t.isNull());
    MVResultEvent signEvent;
    signEvent.task = t;
    ASSERT_LE(engine->sign(t, &signEvent), 10) << report();
    ASSERT_EQ(c.level, formOf("doc.txt.rpr", detached ? "doc.txt" : ""));

    MsgInfo* info = nullptr;
    const int rc = detached ? mrvVerifyDetachedSignatureFile(engine->ctx, file("doc.txt").c_str(),
                                                             file("doc.txt.rpr").c_str(), &info)
                            : mrvUnprotectMessageFile(engine->ctx, file("doc.txt.rpr").c_str(),
                                                      file("plain.out").c_str(), &info);
    ASSERT_LE(rc, 10) << report();
    std::unique_ptr<MsgInfo, int (*)(void*) noexcept> keep(info, &mrvDeleteObject);
    SigInfo* sig = nullptr;
    ASSERT_EQ(0, mrvGetMessageSignature(info, 0, &sig));
    long coreStamps = 0, coreArchived = 0;
    ASSERT_EQ(0, mrvGetSignatureTimeStampCount(sig, &coreStamps));
    ASSERT_EQ(0, mrvGetSignatureArchiveTimeStampCount(sig, &coreArchived));
    EXPECT_EQ(c.level == 12, coreArchived > 0);

    std::unique_ptr<QTreeWidgetItem> item(new QTreeWidgetItem(SignatureItem));
    long stamps = -1, highest = -1, archived = -1;
    EXPECT_EQ(0, engine->analyseTimeStamps(sig, item.get(), stamps, highest));
    EXPECT_EQ(coreStamps, stamps);
    EXPECT_EQ(0, engine->analyseArchiveTimeStamps(sig, item.get(), archived));
    EXPECT_EQ(coreArchived, archived);
    ASSERT_EQ((coreStamps > 0 ? 1 : 0) + (coreArchived > 0 ? 1 : 0), item->childCount());
    int next = 0;
    if (coreStamps > 0) {
      EXPECT_EQ("Znaczniki czasu: " + std::to_string(coreStamps), textOf(item->child(next)));
      checkTimeStampItems(sig, item->child(next), false);
      ++next;
    }
    if (coreArchived == 0)
      continue;
    const QTreeWidgetItem* group = item->child(next);
    EXPECT_EQ(SignatureItem, group->type());
    EXPECT_EQ("Archiwalne znaczniki czasu: " + std::to_string(coreArchived), textOf(group));
    checkTimeStampItems(sig, group, true);
    for (int i = 0; i < group->childCount(); ++i) {
      const QTreeWidgetItem* a = group->child(i);
      EXPECT_EQ(4, roleOf<TimeStampStatus>(a, TimeStampStatusRole).status) << report();
      EXPECT_EQ("clock_green", iconOf(a));
      EXPECT_EQ(QByteArray::fromStdString(pki.tsaDer),
                authtest::derOf(roleOf<MorvelanObject>(a, AuthorityCertRole).certificate()));
      EXPECT_EQ(0, textOf(a).find("Archiwalny znacznik czasu"));
    }
  }
}

// ------------------------------------------------------- counter-signatures

struct CounterCase {
  const char* name;
  bool xml;
  // The signature value of the second-level counter-signature is spoilt.
  bool spoilSecondLevel;
  int lowest;
};
void PrintTo(const CounterCase& c, std::ostream* os) { *os << c.name; }

class EngineTreesCounterSignatures : public EngineTrees, public ::testing::WithParamInterface<CounterCase> {
protected:
  // The two-level file of the case, verified: its first signature.
  SigInfo* twoLevelSignature()
  {
    const CounterCase& c = GetParam();
    if (c.xml) {
      suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><a>jeden</a></doc>\n");
      coreSignXml("doc.xml", "in.xml");
    } else {
      opensslSign("in.sig", false, "leaf");
    }
    if (HasFatalFailure())
      return nullptr;
    const std::string name = c.xml ? "two.xml" : "two.sig";
    twoLevels(c.xml ? "in.xml" : "in.sig", c.xml, name);
    if (HasFatalFailure())
      return nullptr;
    if (c.spoilSecondLevel) {
      EXPECT_EQ("1\n", python("from asn1crypto import cms\n"
                              "ci = cms.ContentInfo.load(open('two.sig','rb').read())\n"
                              "n = 0\n"
                              "for a in ci['content']['signer_infos'][0]['unsigned_attrs']:\n"
                              "  if a['type'].native != 'counter_signature':\n"
                              "    continue\n"
                              "  for cs in a['values']:\n"
                              "    if not cs['unsigned_attrs'].native:\n"
                              "      continue\n"
                              "    for b in cs['unsigned_attrs']:\n"
                              "      if b['type'].native == 'counter_signature':\n"
                              "        for inner in b['values']:\n"
                              "          v = bytearray(inner['signature'].native)\n"
                              "          v[-1] ^= 1\n"
                              "          inner['signature'] = bytes(v)\n"
                              "          n += 1\n"
                              "open('two.sig','wb').write(ci.dump(force=True))\n"
                              "print(n)\n"));
    }
    return firstSignature(name);
  }
};

// Two levels of counter-signatures made by the engine: the tree mirrors the
// core's records at every level (text, pen, roles 258, 268, 269, children in
// order), the counter-signatures of the first counter-signature hang under its
// item, and the walk lowers the task's aggregates from their starting values
// at every level; a counter-signature whose CRL is older than its signing
// time and has no time stamp is raised to 4 on that CRL's date.
TEST_P(EngineTreesCounterSignatures, TwoLevelsMirrorTheCoreRecords)
{
  SigInfo* sig = twoLevelSignature();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(nullptr, sig);
  int lowest = 5;
  bool proven = false;
  long form = 112;
  ASSERT_EQ(0, engine->analyseContrSignatures(sig, root.get(), lowest, proven, form)) << report();

  int expectedLowest = 5;
  long expectedForm = 112;
  bool expectedProven = false;
  int levels = 0;
  checkCounterSignatures(sig, root.get(), 0, expectedLowest, expectedForm, expectedProven, levels);
  EXPECT_EQ(2, levels);
  EXPECT_EQ(expectedLowest, lowest);
  EXPECT_EQ(GetParam().lowest, lowest);
  // The PKI's CRL is older than every counter-signature, none has a time
  // stamp: the first level is raised on the CRL's date.
  EXPECT_TRUE(expectedProven);
  EXPECT_EQ(expectedForm, form);
  EXPECT_LT(form, 112);
  EXPECT_EQ(expectedProven, proven);
  ASSERT_EQ(1, root->childCount());
  EXPECT_EQ("Kontrasygnaty: 2", textOf(root->child(0)));
  EXPECT_EQ(std::string::npos, engine->getMrvReportText().toStdString().find("Kontrasygnaty zagnieżdżone"));
}

INSTANTIATE_TEST_SUITE_P(Formats, EngineTreesCounterSignatures,
                         ::testing::Values(CounterCase{"Cms", false, false, 4}, CounterCase{"Xades", true, false, 4},
                                           // A spoilt deeper level lowers the task's status too.
                                           CounterCase{"CmsSpoiltSecondLevel", false, true, 2}),
                         [](const ::testing::TestParamInfo<CounterCase>& i) { return std::string(i.param.name); });

// A counter-signature whose signer's CRL is older than its signing time and
// that has no time stamp (status 3, reason 11): a CRL issued in the past
// raises it to 4 on that CRL's date and marks the task as proven by
// revocation; a CRL dated in the future (the core verifying at a later time)
// keeps 3. The counter-signer and its CRL come from a root of their own, so
// that this CRL is the only one for its certificate.
TEST_F(EngineTrees, CounterSignatureRaisedOnlyOnACrlDateInThePast)
{
  SUITE_NEED_PATH(suitetest::kFaketimeLib, "faketime");
  struct Case {
    const char* name;
    const char* crlDate;  // `date -d` offset of the CRL's issue
    long status;
    bool proven;
  };
  for (const Case c : {Case{"CrlInThePast", "-1 day", 4, true}, Case{"CrlInTheFuture", "+1 day", 3, false}}) {
    SCOPED_TRACE(c.name);
    const std::string n = c.name;
    const std::string cnf = pki.dir.file("ca.cnf");
    std::string log;
    ASSERT_TRUE(sh("rm -f index.txt* crlnumber* && : > index.txt && echo 1000 > crlnumber && "
                   "openssl req -new -x509 -newkey rsa:2048 -nodes -keyout root3.key "
                   "-subj '/C=PL/O=Trees CA/CN=Trees CRL Root " + n + "' -days 3650 -set_serial 1 -config " + cnf +
                       " -extensions v3ca -out root3.pem && "
                       "openssl req -new -newkey rsa:2048 -nodes -keyout cs3.key "
                       "-subj '/C=PL/O=Trees CA/CN=Trees counter-signer " + n + "' -out cs3.csr && " +
                       suitetest::fakeClock("-2d") + "openssl x509 -req -in cs3.csr -CA root3.pem -CAkey root3.key -set_serial 33 "
                       "-days 3650 -extfile " + cnf + " -extensions leaf -out cs3.pem && "
                       "openssl ca -config " + cnf + " -gencrl -keyfile root3.key -cert root3.pem "
                       "-crl_lastupdate $(date -u -d '" + c.crlDate + "' +%Y%m%d%H%M%SZ) "
                       "-crl_nextupdate $(date -u -d '+30 days' +%Y%m%d%H%M%SZ) -out crl3.pem && "
                       "openssl crl -in crl3.pem -outform DER -out crl3.der && "
                       "openssl x509 -in root3.pem -outform DER -out root3.der",
                   &log))
        << log;
    MRVctx* ctx = engine->ctx;
    ctx->keyManager.certsWithDesc.push_back({pki.cert(bytes("root3.der")), KeyManager::KML_USER_LIST});
    auto* crl = new SignedCertRevList();
    ASSERT_TRUE(formstest::readDer(*crl, bytes("crl3.der")));
    if (ctx->revManager.insertNonVer(crl) == 0)
      delete crl;

    // The parent by the PKI's signer; its counter-signature signed two days
    // ahead, with the counter-signer's certificate in the message.
    opensslSign("parent.sig", false, "leaf");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ("ok\n", python("from asn1crypto import cms\n"
                             "ci = cms.ContentInfo.load(open('parent.sig','rb').read())\n"
                             "open('value.bin','wb').write(ci['content']['signer_infos'][0]['signature'].native)\n"
                             "print('ok')\n"));
    ASSERT_TRUE(sh(suitetest::fakeClock("+2d") + "openssl cms -sign -binary -nosmimecap -nocerts -md sha256 -in value.bin "
                   "-signer cs3.pem -inkey cs3.key -outform DER -out cs3.der",
                   &log))
        << log;
    ASSERT_EQ("ok\n", python("from asn1crypto import cms, x509, pem\n"
                             "ci = cms.ContentInfo.load(open('parent.sig','rb').read())\n"
                             "cs = cms.ContentInfo.load(open('cs3.der','rb').read())['content']['signer_infos'][0]\n"
                             "_, _, der = pem.unarmor(open('cs3.pem','rb').read())\n"
                             "sd = ci['content']\n"
                             "sd['certificates'] = cms.CertificateSet(list(sd['certificates']) + "
                             "[cms.CertificateChoices({'certificate': x509.Certificate.load(der)})])\n"
                             "si = sd['signer_infos'][0]\n"
                             "si['unsigned_attrs'] = cms.CMSAttributes([cms.CMSAttribute({'type': "
                             "'counter_signature', 'values': [cs]})])\n"
                             "open('countersigned.sig','wb').write(ci.dump(force=True))\n"
                             "print('ok')\n"));
    // The core's clock (its current time; the verify time is a time mark)
    // stands after the counter-signature's signing time.
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(3);
    ASSERT_EQ(0, mrvSetCurrentTime(ctx, later.date().year(), later.date().month(), later.date().day(),
                                  later.time().hour(), later.time().minute(), later.time().second()));
    SigInfo* sig = firstSignature("countersigned.sig");
    ASSERT_NE(nullptr, sig);

    std::unique_ptr<QTreeWidgetItem> top(new QTreeWidgetItem(SignatureItem));
    int lowest = 5;
    bool proven = false;
    long form = 112;
    ASSERT_EQ(0, engine->analyseContrSignatures(sig, top.get(), lowest, proven, form)) << report();
    SigInfo* cs = nullptr;
    ASSERT_EQ(0, mrvGetCounterSignature(sig, 0, &cs));
    long status = 0, qual = 0, reason = 0;
    ASSERT_EQ(0, mrvSignatureStatus(cs, &status, &qual, &reason));
    ASSERT_EQ(3, status) << "the core's verdict on the counter-signature\n" << report();
    ASSERT_EQ(11, reason) << report();

    ASSERT_EQ(1, top->childCount());
    ASSERT_EQ(1, top->child(0)->childCount());
    const QTreeWidgetItem* item = top->child(0)->child(0);
    const GuiSignatureStatus record = roleOf<GuiSignatureStatus>(item, StatusRole);
    EXPECT_EQ(c.status, record.status);
    EXPECT_EQ(11, record.reason);
    std::string crlDate;
    ASSERT_TRUE(sh("openssl crl -in crl3.pem -noout -lastupdate | cut -d= -f2", &crlDate));
    EXPECT_EQ(c.proven ? opensslTime(crlDate.substr(0, crlDate.find('\n'))).toSecsSinceEpoch() : 0,
              record.evidenceTime);
    EXPECT_EQ(c.proven, proven);
    EXPECT_EQ(c.status, lowest);
    EXPECT_EQ(c.status == 4 ? "pen_green" : "pen_yellow", iconOf(item));
    GuiSignatureStatus copy = record;
    QString line;
    MrvGuiCtx::getSigStatus(copy, true, line);
    EXPECT_EQ(line, item->text(0));
    EXPECT_TRUE(hasRowEndingIn(item->child(1), std::string("Trees counter-signer ") + c.name));

    EXPECT_TRUE(engine->updateVerifyTime());
    for (MsgInfo* m : infos)
      (void)mrvDeleteObject(m);
    infos.clear();
  }
}

// The walk shows at most 32 levels below a signature: entered at a depth
// that leaves room for one level, the second level of a two-level file is
// left out and the engine's report says so; at the bound nothing is shown.
TEST_F(EngineTrees, CounterSignatureWalkStopsAtThirtyTwoLevels)
{
  opensslSign("in.sig", false, "leaf");
  ASSERT_FALSE(HasFatalFailure());
  twoLevels("in.sig", false, "two.sig");
  ASSERT_FALSE(HasFatalFailure());
  SigInfo* sig = firstSignature("two.sig");
  ASSERT_NE(nullptr, sig);

  struct Case {
    int depth;
    int levelsShown;
  };
  for (const Case c : {Case{30, 2}, Case{31, 1}, Case{32, 0}}) {
    SCOPED_TRACE("depth " + std::to_string(c.depth));
    engine->guiReportText.clear();
    std::unique_ptr<QTreeWidgetItem> top(new QTreeWidgetItem(SignatureItem));
    int lowest = 5;
    bool proven = false;
    long form = 112;
    EXPECT_EQ(0, engine->analyseContrSignatures(sig, top.get(), lowest, proven, form, c.depth));
    const int shown = levelsBelow(top.get());
    EXPECT_EQ(c.levelsShown, shown);
    const bool cut = c.levelsShown < 2;
    EXPECT_EQ(cut, engine->getMrvReportText().contains("Kontrasygnaty zagnieżdżone głębiej niż 32 poziomy"))
        << engine->getMrvReportText().toStdString();
    EXPECT_EQ(c.levelsShown == 0 ? 5 : lowest, lowest);
  }
}

// A real chain deeper than the bound: an XAdES signature counter-signed 33
// times, each counter-signature below the one before (the XML nesting of 33
// levels stays within what the parser reads). The tree shows 32 levels and
// the report names the cut.
TEST_F(EngineTrees, DeepXadesChainIsCutAtThirtyTwoLevels)
{
  suitetest::writeFile(file("doc.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc><a>jeden</a></doc>\n");
  coreSignXml("doc.xml", "chain.xml");
  ASSERT_FALSE(HasFatalFailure());
  for (int level = 1; level <= 33; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    MsgInfo* info = verified("chain.xml");
    ASSERT_NE(nullptr, info);
    std::unique_ptr<MsgInfo, int (*)(void*) noexcept> keep(info, &mrvDeleteObject);
    SigInfo* deepest = nullptr;
    ASSERT_EQ(0, mrvGetMessageSignature(info, 0, &deepest));
    for (int d = 1; d < level; ++d) {
      long count = 0;
      ASSERT_EQ(0, mrvGetCounterSignatureCount(deepest, &count));
      ASSERT_EQ(1, count) << "at depth " << d;
      ASSERT_EQ(0, mrvGetCounterSignature(deepest, 0, &deepest));
      ASSERT_EQ(0, mrvVerifyCounterSignature(engine->ctx, deepest)) << report();
    }
    ASSERT_LE(mrvCounterSignSignatureFile(engine->ctx, deepest, file("chain.xml").c_str(), file("next.xml").c_str(), 0),
              10)
        << report();
    ASSERT_TRUE(sh("mv next.xml chain.xml"));
  }
  // The peer's count of nested counter-signature elements.
  EXPECT_EQ("33\n", python("import xml.etree.ElementTree as ET\n"
                           "def depth(e):\n"
                           "  below = max([depth(c) for c in e] or [0])\n"
                           "  return below + (1 if e.tag.endswith('}CounterSignature') else 0)\n"
                           "print(depth(ET.parse('chain.xml').getroot()))\n"));
  SigInfo* sig = firstSignature("chain.xml");
  ASSERT_NE(nullptr, sig);
  int lowest = 5;
  bool proven = false;
  long form = 112;
  ASSERT_EQ(0, engine->analyseContrSignatures(sig, root.get(), lowest, proven, form)) << report();
  EXPECT_EQ(32, levelsBelow(root.get()));
  EXPECT_TRUE(engine->getMrvReportText().contains(QStringLiteral("Kontrasygnaty zagnieżdżone głębiej niż 32 poziomy")))
      << engine->getMrvReportText().toStdString();
  EXPECT_EQ(4, lowest);
}

}  // namespace
