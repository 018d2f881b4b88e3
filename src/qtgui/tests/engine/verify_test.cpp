// The engine's verification of a task: peers' signatures of every way of
// opening (attached and detached CMS, XML with an enveloped object, PDF,
// ASiC-S, encrypted CMS) read back from the result tree through its item
// types and roles against openssl's verdicts; the raise of a status on the
// date of a revocation list, and none without that date; the validity date;
// the task's aggregates; the signed content written only by a successful
// verification; a wrong decryption PIN of a token; the status, reason and
// kind texts.
#include <sys/stat.h>

#include <QDateTime>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>

#include "src/api/core/rawkeyapi.h"
#include "src/api/core/pinapi_int.h"
#include "src/api/messages/resultapi_int.h"
#include "src/api/messages/siginfo.h"
#include "src/src/validation/certitem.h"
#include "task_fixture.h"
#include "verify_fixture.h"
#include "suite_faketime.h"

using verifytest::childOfType;
using verifytest::childrenOfType;
using verifytest::iconIs;
using verifytest::signatureItems;
using verifytest::statusOf;
using verifytest::Verified;
namespace rt = resulttree;

namespace {

// ---------------------------------------------------------------- texts

TEST(EngineVerifyTexts, ReasonTexts)
{
  const QString badValue = QStringLiteral("Niepoprawna wartość podpisu pod dokumentem.");
  struct Case {
    int reason;
    QString text;
  };
  const Case own[] = {
      {3, badValue},
      {4, badValue},
      {5, QStringLiteral("Niezgodne skróty z podpisu i dokumentu.")},
      {17, QStringLiteral("Błąd weryfikacji ścieżki certyfikatów.")},
      {21, QStringLiteral("Niepoprawna struktura podpisu.")},
      // No path to a trusted root: the core's text, then how to add a root.
      {2, QStringLiteral("Brak możliwości zbudowania ścieżki certyfikacji\nNie znaleziono zaufanego certyfikatu "
                         "głównego dla certyfikatu podpisującego. Aby go dodać, włącz listy TSL (Ustawienia, karta "
                         "\"Listy TSL\") dla wystawców kwalifikowanych albo dodaj certyfikat głównego urzędu "
                         "certyfikacji do punktów zaufania profilu programem morvelan_trustroot (w katalogu bin "
                         "programu).")},
      {22, QStringLiteral("Certyfikat użytkownika jest przeterminowany. Do pełnej weryfikacji brakuje listy CRL\n"
                          " wystawionej przed upływem terminu ważności certyfikatu.")},
      {0, QString()},
      {16, QString()},
      {-1, QString()},
      {26, QString()},
      {1000, QString()},
  };
  for (const Case& c : own)
    EXPECT_EQ(c.text, MrvGuiCtx::getReasonText(c.reason)) << c.reason;
  // Every other code of the core's table gives the core's text.
  for (int reason : {1, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 23, 24, 25}) {
    const QString core = QString::fromUtf8(mrvReasonText(reason));
    EXPECT_FALSE(core.isEmpty()) << reason;
    EXPECT_EQ(core, MrvGuiCtx::getReasonText(reason)) << reason;
  }
}

TEST(EngineVerifyTexts, StatusLines)
{
  // 2024-03-01 12:00:00 UTC.
  const long march = 1709294400;
  const QString head = QStringLiteral("Status weryfikacji podpisu: ");
  struct Case {
    long status, reason, proof;
    bool counter;
    QString line;
  };
  const Case cases[] = {
      {2, 5, 0, false, head + "Podpis niepoprawny. Niezgodne skróty z podpisu i dokumentu."},
      {4, 5, 0, false, head + "Podpis poprawnie zweryfikowany. "},
      {4, 11, march, false,
       head + "Podpis poprawnie zweryfikowany\nWynik weryfikacji ma wartość dowodową, o ile podpis został złożony "
              "przed 2024-03-01 12:00:00 (UTC). "},
      {4, 11, march, true,
       head + "Kontrasygnata poprawnie zweryfikowana\nWynik weryfikacji ma wartość dowodową, o ile kontrpodpis "
              "został złożony przed 2024-03-01 12:00:00 (UTC). "},
      // A proof time counts only for a correct result.
      {3, 11, march, false,
       head + "Podpis nie w pełni zweryfikowany. " + QString::fromUtf8(mrvReasonText(11))},
      {3, 22, 0, true,
       head + "Kontrasygnata nie w pełni zweryfikowana. " + MrvGuiCtx::getReasonText(22)},
      {1, 1, 0, false, head + "Podpis nieweryfikowalny. " + QString::fromUtf8(mrvReasonText(1))},
      {1, 0, 0, true, head + "Kontrasygnata nieweryfikowalna. "},
      {2, 3, 0, true, head + "Kontrasygnata niepoprawna. Niepoprawna wartość podpisu pod dokumentem."},
      // No status word for other values.
      {0, 5, 0, false, head + "Podpis . Niezgodne skróty z podpisu i dokumentu."},
      {5, 16, 0, false, head + "Podpis . "},
  };
  for (const Case& c : cases) {
    GuiSignatureStatus s(c.status, 0, c.reason, c.proof);
    QString line = QStringLiteral("left over");
    MrvGuiCtx::getSigStatus(s, c.counter, line);
    EXPECT_EQ(c.line, line) << c.status << "/" << c.reason << "/" << c.counter;
  }
}

TEST(EngineVerifyTexts, KindTexts)
{
  const QString signature = QStringLiteral("Rodzaj podpisu: ");
  const QString seal = QStringLiteral("Rodzaj pieczęci: ");
  const QString advanced = QStringLiteral("zaawansowany, weryfikowany kwalifikowanym certyfikatem");
  const QString advancedSeal = QStringLiteral("zaawansowana, weryfikowana kwalifikowanym certyfikatem");
  const std::pair<long, QString> cases[] = {
      {0, signature + "niekwalifikowany"}, {1, signature + advanced},
      {2, signature + "niekwalifikowany"}, {3, signature + "kwalifikowany"},
      {4, seal + "niekwalifikowana"},      {5, seal + advancedSeal},
      {6, seal + "niekwalifikowana"},      {7, seal + "kwalifikowana"},
      // Bits above the three are not read.
      {8 | 3, signature + "kwalifikowany"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.second, MrvGuiCtx::getKindText(c.first)) << c.first;
}

// ---------------------------------------------------------------- CMS

using verifytest::EngineVerify;

// openssl's attached and detached signatures: without a time stamp their
// correctness rests on the CRL's date (the core's reason 11), so the status
// is 4 with that date as proof time, green, with the signer's name and the
// task's aggregates; the attached signature's content is written to the
// output the wizard named, and no working file stays.
TEST_F(EngineVerify, PeerSignaturesAttachedAndDetached)
{
  peerSign("att.p7m", false);
  peerSign("doc.txt.sig", true);
  useFreshCrl();
  ASSERT_FALSE(HasFatalFailure());
  const long issued = crlIssued("fresh.der");
  ASSERT_GT(issued, 0);
  EXPECT_EQ("", peerVerdict("att.p7m", "fresh.der"));
  EXPECT_EQ("", peerVerdict("doc.txt.sig", "fresh.der", "doc.txt"));
  for (const char* name : {"att.p7m", "doc.txt.sig"}) {
    SCOPED_TRACE(name);
    const bool detached = std::string(name) == "doc.txt.sig";
    Verified v = verifyFile(name);
    ASSERT_EQ(0, v.rc) << report();
    EXPECT_EQ(detached ? 1 : 0, v.task->detached);
    ASSERT_NE(nullptr, v.root);
    EXPECT_EQ(rt::RootItem, v.root->type());
    EXPECT_EQ(v.task, v.root->data(0, rt::TaskRole).value<QSharedPointer<MVTaskParam>>());
    const QTreeWidgetItem* count = childOfType(v.root.get(), rt::SignatureCountItem);
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(QStringLiteral("Liczba podpisów: 1"), count->text(0));
    const auto sigs = signatureItems(v.root.get());
    ASSERT_EQ(1u, sigs.size());
    expectSignature(sigs[0], 4, 11, verifytest::kGreen);
    expectSigner(sigs[0], QStringLiteral("Forms leaf"));
    EXPECT_EQ(issued, statusOf(sigs[0]).evidenceTime);
    EXPECT_TRUE(sigs[0]->text(0).contains(
        QDateTime::fromSecsSinceEpoch(issued, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + " (UTC)"));
    EXPECT_EQ(4, v.task->lowestStatus);
    EXPECT_TRUE(v.task->statusProvenByRevocation);
    EXPECT_EQ(4, v.task->signatureForm);
    EXPECT_EQ(4, sigs[0]->data(0, rt::FormRole).value<long>());
    ASSERT_NE(nullptr, v.task->msgInfo);
    EXPECT_EQ(MsgInfo::GetAt(v.task->msgInfo->FindIndex(0)),
              sigs[0]->data(0, rt::SigInfoRole).value<MorvelanObject>().sigInfo());
    // The core's report and the engine's lines reach the report text.
    EXPECT_TRUE(engine->getMrvReportText().contains(QStringLiteral("Skrot SHA256 z dokumentu: ")));
  }
  EXPECT_EQ(content, bytes("att"));
  EXPECT_EQ(content, bytes("doc.txt"));
  // The extracted content has the permissions of any new file of the user.
  struct stat st {};
  ASSERT_EQ(0, ::stat(file("att").c_str(), &st));
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(0666 & ~mask, st.st_mode & 0777);

  // A detached signature is verified against its first document only.
  suitetest::writeFile(file("other.txt"), std::string("another document\n"));
  auto two = wizardTask("doc.txt.sig");
  two->detachedFiles = QStringList{qfile("doc.txt"), qfile("other.txt")};
  Verified v = verify(two);
  ASSERT_EQ(0, v.rc) << report();
  ASSERT_EQ(1u, signatureItems(v.root.get()).size());
  EXPECT_EQ(4, statusOf(signatureItems(v.root.get())[0]).status);
  two = wizardTask("doc.txt.sig");
  two->detachedFiles = QStringList{qfile("other.txt"), qfile("doc.txt")};
  v = verify(two);
  ASSERT_EQ(0, v.rc) << report();
  ASSERT_EQ(1u, signatureItems(v.root.get()).size());
  EXPECT_EQ(2, statusOf(signatureItems(v.root.get())[0]).status);

  const QStringList left =
      QDir(QString::fromStdString(work.path())).entryList(QStringList{QStringLiteral(".att*")}, QDir::Files | QDir::Hidden);
  EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
}

// Faulty peers' signatures, each as openssl judges it: a changed content
// (invalid), a signer revoked on the CRL, a signer whose certificate expired
// (signed in its validity under libfaketime). The line carries the reason
// text, the icon is red or yellow, the lowest status is the signature's.
TEST_F(EngineVerify, FaultyPeerSignatures)
{
  SUITE_NEED_PATH(suitetest::kFaketimeLib, "faketime");
  // Changed content: one octet of the attached document.
  peerSign("att.p7m", false);
  std::string der = bytes("att.p7m");
  const std::size_t at = der.find("the document of the operation tests");
  ASSERT_NE(std::string::npos, at);
  der[at] = 'T';
  suitetest::writeFile(file("tampered.p7m"), der);
  // A revoked signer.
  peerSign("revoked.p7m", false, "cs1");
  makeCrl("revoked.der", "cs1");
  // An expired signer: valid for ten days in 2021, signing within them.
  std::string log;
  ASSERT_TRUE(sh("cp " + pki.dir.file("cs2.key") + " old.key && " + suitetest::fakeClockFrom("2021-01-01 00:00:00") + "openssl x509 -req -in " +
                     pki.dir.file("cs2.csr") + " -CA " + ca() + " -CAkey " + pki.dir.file("ca.key") +
                     " -set_serial 0x4242 -days 10 -extfile " + pki.dir.file("ca.cnf") +
                     " -extensions leaf -out old.pem && " + suitetest::fakeClockFrom("2021-01-05 00:00:00") + "openssl cms -sign -cades "
                     "-binary -nodetach -md sha256 -in doc.txt -signer old.pem -inkey old.key -certfile " +
                     ca() + " -outform DER -out expired.p7m",
                 &log))
      << log;
  useOnlyCrl("revoked.der");
  ASSERT_FALSE(HasFatalFailure());

  struct Case {
    const char* name;
    long status;
    long reason;
    const char* icon;
  };
  const Case cases[] = {
      {"tampered.p7m", 2, 5, verifytest::kRed},
      {"revoked.p7m", 2, 6, verifytest::kRed},
      {"expired.p7m", 2, 7, verifytest::kRed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE("", peerVerdict(c.name, "revoked.der"));
    Verified v = verifyFile(c.name);
    ASSERT_EQ(0, v.rc) << report();
    const auto sigs = signatureItems(v.root.get());
    ASSERT_EQ(1u, sigs.size());
    expectSignature(sigs[0], c.status, c.reason, c.icon);
    EXPECT_EQ(c.status, v.task->lowestStatus);
  }
}

// Two signers in one message: the PKI's (4 under a fresh CRL) and one of a
// second trusted authority without revocation data (3); the lowest is 3.
TEST_F(EngineVerify, TwoSignersGiveTheLowestStatus)
{
  std::string log;
  ASSERT_TRUE(sh("openssl req -x509 -newkey rsa:2048 -nodes -keyout ca2.key -subj '/CN=Second Root' -days 30 "
                 "-addext basicConstraints=critical,CA:true -addext keyUsage=critical,keyCertSign,cRLSign "
                 "-out ca2.pem 2>&1 && openssl req -new -newkey rsa:2048 -nodes -keyout s2.key -subj "
                 "'/CN=Second signer' -out s2.csr 2>&1 && printf 'keyUsage=critical,digitalSignature,nonRepudiation\\n' "
                 "> s2.cnf && openssl x509 -req -in s2.csr -CA ca2.pem -CAkey ca2.key -set_serial 7 -days 30 "
                 "-extfile s2.cnf -out s2.pem 2>&1 && openssl x509 -in ca2.pem -outform DER -out ca2.der && "
                 "openssl cms -sign -cades -binary -nodetach -md sha256 -in doc.txt -signer " +
                     pki.dir.file("leaf.pem") + " -inkey " + pki.dir.file("leaf.key") +
                     " -signer s2.pem -inkey s2.key -certfile " + ca() + " -outform DER -out two.p7m",
                 &log))
      << log;
  engine->ctx->keyManager.certsWithDesc.push_back({pki.cert(bytes("ca2.der")), KeyManager::KML_USER_LIST});
  useFreshCrl();
  ASSERT_FALSE(HasFatalFailure());
  Verified v = verifyFile("two.p7m");
  ASSERT_EQ(0, v.rc) << report();
  EXPECT_EQ(QStringLiteral("Liczba podpisów: 2"), childOfType(v.root.get(), rt::SignatureCountItem)->text(0));
  const auto sigs = signatureItems(v.root.get());
  ASSERT_EQ(2u, sigs.size());
  // The signers are a set: found by name.
  const QTreeWidgetItem* first = signatureOf(sigs, QStringLiteral("Forms leaf"));
  const QTreeWidgetItem* second = signatureOf(sigs, QStringLiteral("Second signer"));
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  expectSignature(first, 4, 11, verifytest::kGreen);
  expectSignature(second, 3, 9, verifytest::kYellow);
  EXPECT_EQ(3, v.task->lowestStatus);
  EXPECT_TRUE(v.task->statusProvenByRevocation);
}

// A message without signers: the single item "Brak podpisów", the task's
// lowest status as it was.
TEST_F(EngineVerify, MessageWithoutSignatures)
{
  std::string log;
  ASSERT_TRUE(sh("openssl crl2pkcs7 -nocrl -certfile " + ca() + " -outform DER -out none.p7m", &log)) << log;
  // An enveloping message with nothing inside.
  QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_VERIFY));
  t->input = qfile("none.p7m");
  t->output = qfile("none");
  t->protectionType = SIG_PKCS7_SIGNED_DATA;
  t->lowestStatus = 2;
  Verified v = verify(t);
  EXPECT_LE(v.rc, 10) << report();
  ASSERT_EQ(1, v.root->childCount());
  EXPECT_EQ(0, v.root->child(0)->type());
  EXPECT_EQ(QStringLiteral("Brak podpisów"), v.root->child(0)->text(0));
  EXPECT_EQ(2, t->lowestStatus);
}

// ---------------------------------------------------------------- raise on the CRL's date

// Status 3 for a CRL older than the signature (reason 11): without a time
// stamp the status becomes 4 with the CRL's date as proof time, the line
// carries the note, the icon is green and the task records the proof. With
// a readable time stamp of status 4 the signature keeps 3 (the time-stamp
// walk tells the engine what it read).
TEST_F(EngineVerify, StatusRaisedOnTheDateOfTheRevocationList)
{
  peerSign("att.p7m", false);
  useOnlyCrl(makeCrl("march.der", "", "20240301120000Z", "20400101000000Z"));
  ASSERT_FALSE(HasFatalFailure());
  Verified v = verifyFile("att.p7m");
  ASSERT_EQ(0, v.rc) << report();
  auto sigs = signatureItems(v.root.get());
  ASSERT_EQ(1u, sigs.size());
  const GuiSignatureStatus s = statusOf(sigs[0]);
  EXPECT_EQ(4, s.status);
  EXPECT_EQ(11, s.reason);
  EXPECT_EQ(1709294400, s.evidenceTime);
  EXPECT_TRUE(iconIs(sigs[0], verifytest::kGreen));
  EXPECT_EQ(QStringLiteral("Status weryfikacji podpisu: Podpis poprawnie zweryfikowany\nWynik weryfikacji ma "
                           "wartość dowodową, o ile podpis został złożony przed 2024-03-01 12:00:00 (UTC). "),
            sigs[0]->text(0));
  EXPECT_TRUE(v.task->statusProvenByRevocation);
  EXPECT_EQ(4, v.task->lowestStatus);

  // The engine's own time-stamped signature under the same CRL.
  auto signing = built("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 5);
  ASSERT_FALSE(signing.isNull());
  MVResultEvent event;
  event.task = signing;
  engine->opType = MRV_OP_SIGN;
  ASSERT_LE(engine->sign(signing, &event), 10) << report();
  delete event.treeItem;
  engine->opType = MRV_OP_VERIFY;
  ASSERT_TRUE(sh("cp doc.txt.rpr stamped.p7m"));
  useOnlyCrl("march.der");
  v = verifyFile("stamped.p7m");
  ASSERT_EQ(0, v.rc) << report();
  sigs = signatureItems(v.root.get());
  ASSERT_EQ(1u, sigs.size());
  SigInfo* sig = sigs[0]->data(0, rt::SigInfoRole).value<MorvelanObject>().sigInfo();
  ASSERT_NE(nullptr, sig);
  long status = 0, qual = 0, reason = 0;
  ASSERT_LE(mrvSignatureStatus(sig, &status, &qual, &reason), 10);
  ASSERT_EQ(3, status);
  ASSERT_EQ(11, reason);
  QTreeWidgetItem scratch(rt::SignatureItem);
  long stamps = 0, highest = 1;
  ASSERT_EQ(0, engine->analyseTimeStamps(sig, &scratch, stamps, highest));
  const bool raised = stamps == 0 || highest <= 2;
  EXPECT_EQ(raised ? 4 : 3, statusOf(sigs[0]).status);
  EXPECT_EQ(raised ? 1709294400 : 0, statusOf(sigs[0]).evidenceTime);
  EXPECT_TRUE(iconIs(sigs[0], raised ? verifytest::kGreen : verifytest::kYellow));
  EXPECT_EQ(raised, v.task->statusProvenByRevocation);
}

// The raise needs a date of the CRL behind the signer's certificate: a
// signature of status 3 for reason 11 keeps its status, without proof time,
// when the path reports no item (none at all, or the anchor alone) or its
// first item has no CRL date. A dated first item raises it: the signature
// records made here do reach the date.
TEST(EngineVerifyRevocationDate, NoDateOfTheListNoRaise)
{
  struct Case {
    const char* name;
    int items;
    bool dated;
    long status;
    long proof;
  };
  const Case cases[] = {
      {"no path items", 0, false, 3, 0},
      {"the anchor alone", 1, true, 3, 0},
      {"first item without a CRL date", 2, false, 3, 0},
      {"first item dated 2024-03-01 12:00:00", 2, true, 4, 1709294400},
  };
  for (const Case& c : cases) {
    for (const bool pastDatesOnly : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (pastDatesOnly ? ", counter-signature" : ""));
      SigInfo sig;
      sig.status = 3;
      sig.reason = 11;
      for (int i = 0; i < c.items; ++i) {
        CertificateItem* item = sig.path.add(new CertificateItem());
        if (c.dated)
          item->evidenceTime.build(2024, 3, 1, 12, 0, 0, 0, true);
      }
      long status = 3, proofTime = 0;
      EXPECT_EQ(0, MrvGuiCtx::applyRevocationDateRule(&sig, 0, 1, 11, status, proofTime, pastDatesOnly));
      EXPECT_EQ(c.status, status);
      EXPECT_EQ(c.proof, proofTime);
      // The signature's own record is read, never written.
      EXPECT_EQ(3, sig.status);
      EXPECT_EQ(11, sig.reason);
    }
  }
}

// ---------------------------------------------------------------- validity date

TEST_F(EngineVerify, ValidityDateOfTheCoreOrNow)
{
  peerSign("att.p7m", false);
  useFreshCrl();
  ASSERT_FALSE(HasFatalFailure());
  // Without a verification time: the current UTC time (a signature without
  // time stamp).
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
  Verified v = verifyFile("att.p7m");
  const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
  ASSERT_EQ(0, v.rc) << report();
  auto sigs = signatureItems(v.root.get());
  ASSERT_EQ(1u, sigs.size());
  const QString prefix = QStringLiteral("Ważność podpisu zweryfikowana na dzień ");
  QString text = childOfType(sigs[0], rt::ValidityDateItem)->text(0);
  ASSERT_TRUE(text.startsWith(prefix) && text.endsWith(QStringLiteral(" (UTC)"))) << text.toStdString();
  QDateTime shown = QDateTime::fromString(text.mid(prefix.size(), 19), QStringLiteral("dd.MM.yyyy HH:mm:ss"));
  shown.setTimeSpec(Qt::UTC);
  EXPECT_TRUE(shown >= before.addMSecs(-before.time().msec()) && shown <= after) << text.toStdString();

  // With the core's verification time, its seconds 0.
  ASSERT_EQ(0, mrvSetVerifyTime(engine->ctx, 2024, 5, 10, 14, 30, 0));
  v = verifyFile("att.p7m");
  ASSERT_LE(v.rc, 10) << report();
  sigs = signatureItems(v.root.get());
  ASSERT_EQ(1u, sigs.size());
  EXPECT_EQ(QStringLiteral("Ważność podpisu zweryfikowana na dzień 10.05.2024 14:30:00 (UTC)"),
            childOfType(sigs[0], rt::ValidityDateItem)->text(0));
  ASSERT_EQ(0, mrvSetVerifyTime(engine->ctx, 0, 0, 0, 0, 0, 0));
}

// ---------------------------------------------------------------- the engine's own forms

// The engine's LONG and archive signatures read back as forms 9 and 12 in
// the task and in the signature's form role.
TEST_F(EngineVerify, OwnLongAndArchiveForms)
{
  for (const long form : {9L, 12L}) {
    SCOPED_TRACE(form);
    auto signing = built("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, form);
    ASSERT_FALSE(signing.isNull());
    MVResultEvent event;
    event.task = signing;
    engine->opType = MRV_OP_SIGN;
    ASSERT_LE(engine->sign(signing, &event), 10) << report();
    delete event.treeItem;
    engine->opType = MRV_OP_VERIFY;
    const std::string name = "own" + std::to_string(form) + ".p7m";
    ASSERT_TRUE(sh("mv doc.txt.rpr " + name));
    Verified v = verifyFile(name);
    ASSERT_EQ(0, v.rc) << report();
    const auto sigs = signatureItems(v.root.get());
    ASSERT_EQ(1u, sigs.size());
    EXPECT_EQ(form, v.task->signatureForm);
    EXPECT_EQ(form, sigs[0]->data(0, rt::FormRole).value<long>());
    // The tree shows the core's verdict (raised only on a CRL's date).
    SigInfo* sig = sigs[0]->data(0, rt::SigInfoRole).value<MorvelanObject>().sigInfo();
    ASSERT_NE(nullptr, sig);
    long status = 0, qual = 0, reason = 0;
    ASSERT_LE(mrvSignatureStatus(sig, &status, &qual, &reason), 10);
    const GuiSignatureStatus shown = statusOf(sigs[0]);
    QTreeWidgetItem scratch(rt::SignatureItem);
    long stamps = 0, highest = 1;
    ASSERT_EQ(0, engine->analyseTimeStamps(sig, &scratch, stamps, highest));
    const bool raised = status == 3 && reason == 11 && (stamps == 0 || highest <= 2);
    EXPECT_EQ(raised ? 4 : status, shown.status) << sigs[0]->text(0).toStdString();
    EXPECT_EQ(reason, shown.reason);
    EXPECT_EQ(qual, shown.flags);
    if (form == 9) {
      // The PKI's CRL is older than the signature, whose readable time stamp
      // of status 4 keeps the core's 3.
      EXPECT_EQ(4, highest);
      EXPECT_EQ(3, shown.status) << sigs[0]->text(0).toStdString();
    }
    EXPECT_EQ(shown.status, v.task->lowestStatus);
    expectSigner(sigs[0], QStringLiteral("Forms leaf"));
    EXPECT_EQ(content, bytes("own" + std::to_string(form)));
  }
}

// ---------------------------------------------------------------- XML, PDF, ASiC-S

// xmlsec1's enveloping XML-DSig signature of an object (form 3): its first
// signed object is written to the output.
TEST_F(EngineVerify, XmlSignatureWritesItsSignedObject)
{
  SUITE_NEED_PROGRAM("xmlsec1", "xmlsec1");
  suitetest::writeFile(
      file("tmpl.xml"),
      std::string("<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\"><SignedInfo>"
                  "<CanonicalizationMethod Algorithm=\"http://www.w3.org/TR/2001/REC-xml-c14n-20010315\"/>"
                  "<SignatureMethod Algorithm=\"http://www.w3.org/2001/04/xmldsig-more#rsa-sha256\"/>"
                  "<Reference URI=\"#obj\"><DigestMethod Algorithm=\"http://www.w3.org/2001/04/xmlenc#sha256\"/>"
                  "<DigestValue/></Reference></SignedInfo><SignatureValue/>"
                  "<KeyInfo><X509Data><X509Certificate/></X509Data></KeyInfo>"
                  "<Object Id=\"obj\"><Order><Item>one &amp; two</Item></Order></Object></Signature>"));
  std::string log;
  ASSERT_TRUE(sh("xmlsec1 --sign --privkey-pem " + pki.dir.file("leaf.key") + "," + pki.dir.file("leaf.pem") +
                     " --id-attr:Id http://www.w3.org/2000/09/xmldsig#:Object --output order.xml tmpl.xml 2>&1",
                 &log))
      << log;
  useFreshCrl();
  ASSERT_FALSE(HasFatalFailure());
  auto t = wizardTask("order.xml");
  ASSERT_EQ(SIG_XML, t->protectionType);
  Verified v = verify(t);
  ASSERT_EQ(0, v.rc) << report();
  const auto sigs = signatureItems(v.root.get());
  ASSERT_EQ(1u, sigs.size());
  EXPECT_EQ(3, v.task->signatureForm);
  const long status = statusOf(sigs[0]).status;
  EXPECT_TRUE(status == 3 || status == 4) << sigs[0]->text(0).toStdString();
  expectSigner(sigs[0], QStringLiteral("Forms leaf"));
  EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?><Order><Item>one &amp; two</Item></Order>",
            suitetest::readFile<std::string>(v.task->output.toStdString()));

  // An enveloped signature signs no object: nothing is written.
  suitetest::writeFile(file("plain.xml"), std::string("<?xml version=\"1.0\"?>\n<root><a>text</a></root>\n"));
  coreSignXml("plain.xml", "enveloped.xml");
  ASSERT_FALSE(HasFatalFailure());
  t = wizardTask("enveloped.xml");
  ASSERT_EQ(SIG_XML, t->protectionType);
  v = verify(t);
  ASSERT_EQ(0, v.rc) << report();
  ASSERT_EQ(1u, signatureItems(v.root.get()).size());
  EXPECT_FALSE(t->output.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(t->output)) << t->output.toStdString();
}

// A PDF signed twice by pdfsig: two signature items in the file's order,
// both by the PKI's signer.
TEST_F(EngineVerify, PdfWithTwoSignatures)
{
  SUITE_NEED_PROGRAM("pdfsig", "poppler-utils");
  SUITE_NEED_PROGRAM("certutil", "libnss3-tools");
  SUITE_NEED_PROGRAM("pk12util", "libnss3-tools");
  suitetest::writeFile(file("plain.pdf"), tasktest::onePagePdf("0 0 595 842", "BT 72 720 Td ET    "));
  std::string log;
  ASSERT_TRUE(sh("mkdir -p nss && certutil -N -d sql:nss --empty-password && certutil -A -d sql:nss -n ca -t CT,C,C "
                 "-i " + ca() + " && openssl pkcs12 -export -in " + pki.dir.file("leaf.pem") + " -inkey " +
                     pki.dir.file("leaf.key") + " -passout pass: -name signer -out signer.p12 && "
                     "pk12util -i signer.p12 -d sql:nss -W '' && "
                     "pdfsig -add-signature -nssdir sql:nss -nick signer plain.pdf one.pdf && "
                     "pdfsig -add-signature -nssdir sql:nss -nick signer one.pdf two.pdf 2>&1",
                 &log))
      << log;
  ASSERT_TRUE(sh("pdfsig two.pdf | grep -c 'Signature #' | grep -qx 2", &log)) << log;
  useFreshCrl();
  ASSERT_FALSE(HasFatalFailure());
  auto t = wizardTask("two.pdf");
  ASSERT_EQ(SIG_PDF, t->protectionType);
  const std::string before = bytes("two.pdf");
  Verified v = verify(t);
  ASSERT_EQ(0, v.rc) << report();
  const auto sigs = signatureItems(v.root.get());
  ASSERT_EQ(2u, sigs.size());
  for (const QTreeWidgetItem* sig : sigs) {
    const long status = statusOf(sig).status;
    EXPECT_TRUE(status == 3 || status == 4) << sig->text(0).toStdString();
    expectSigner(sig, QStringLiteral("Forms leaf"));
  }
  EXPECT_EQ(before, bytes("two.pdf"));

  // Verified from its working copy, which is gone afterwards.
  ASSERT_TRUE(sh("cp two.pdf copy.pdf"));
  t = wizardTask("two.pdf");
  t->temporary = qfile("copy.pdf");
  ASSERT_TRUE(sh("printf 'not a pdf' > two.pdf"));
  v = verify(t);
  ASSERT_EQ(0, v.rc) << report();
  EXPECT_EQ(2u, signatureItems(v.root.get()).size());
  EXPECT_FALSE(exists("copy.pdf"));
  EXPECT_EQ("not a pdf", bytes("two.pdf"));
}

// An ASiC-S container of the engine's XAdES signature: its document is
// written to the output the wizard named after the container's entry.
TEST_F(EngineVerify, AsicContainerWritesItsDocument)
{
  auto signing = built("doc.txt", SGN_FORMAT_ASIC, SGN_TYPE_DETACHED, 4);
  ASSERT_FALSE(signing.isNull());
  MVResultEvent event;
  event.task = signing;
  engine->opType = MRV_OP_SIGN;
  ASSERT_LE(engine->sign(signing, &event), 10) << report();
  delete event.treeItem;
  engine->opType = MRV_OP_VERIFY;
  ASSERT_TRUE(sh("mkdir -p box && mv doc.txt.rpr box/doc.asics"));
  auto t = wizardTask("box/doc.asics");
  ASSERT_EQ(SIG_ASIC, t->protectionType);
  Verified v = verify(t);
  ASSERT_EQ(0, v.rc) << report();
  const auto sigs = signatureItems(v.root.get());
  ASSERT_EQ(1u, sigs.size());
  expectSigner(sigs[0], QStringLiteral("Forms leaf"));
  EXPECT_EQ(content, bytes("box/doc.txt"));
}

// ---------------------------------------------------------------- encrypted messages and failures

// openssl's encryption of a signed message for a recipient whose key file
// the engine opened: decrypted, verified, the signed content written.
TEST_F(EngineVerify, DecryptThenVerify)
{
  makeRecipient();
  ASSERT_FALSE(HasFatalFailure());
  peerSign("signed.der", false);
  std::string log;
  ASSERT_TRUE(sh("openssl pkcs12 -export -legacy -in rcpt.pem -inkey rcpt.key -certfile " + ca() + " -passout pass:" +
                     authtest::kFilePass + " -out rcpt.p12 && openssl cms -encrypt -binary -aes256 -in signed.der "
                     "-recip rcpt.pem -outform DER -out secret.p7m",
                 &log))
      << log;
  engine->opType = MRV_OP_DECRYPT_VERIFY;
  reopenOn("rcpt.p12", authtest::kFilePass, true);
  ASSERT_FALSE(HasFatalFailure());
  Verified v = verify(wizardTask("secret.p7m", MRV_OP_DECRYPT_VERIFY));
  ASSERT_EQ(0, v.rc) << report();
  const auto sigs = signatureItems(v.root.get());
  ASSERT_EQ(1u, sigs.size());
  expectSigner(sigs[0], QStringLiteral("Forms leaf"));
  EXPECT_EQ(content, bytes("secret"));
}

// openssl's encryption for a recipient whose key is on a SoftHSM token, under
// a profile that opens the token's session for each operation: with a wrong
// decryption PIN stored the session's login fails (46), the engine's
// remembered decryption password is overwritten with NULs of its length, no
// output or working file is left and an earlier output stays; with the right
// PIN the same task decrypts and verifies.
TEST_F(EngineVerify, WrongDecryptionPinForgetsThePassword)
{
  makeRecipient();
  ASSERT_FALSE(HasFatalFailure());
  peerSign("signed.der", false);
  const std::string tool = std::string("pkcs11-tool --module ") + authtest::kModule + " --login --pin " +
                           authtest::kPinSecond + " --token-label rcpt ";
  std::string log;
  ASSERT_TRUE(sh("openssl cms -encrypt -binary -aes256 -in signed.der -recip rcpt.pem -outform DER -out secret.p7m && "
                 "openssl pkey -in rcpt.key -outform DER -out rcpt-key.der && "
                 "softhsm2-util --init-token --free --label rcpt --so-pin 12345678 --pin " +
                     std::string(authtest::kPinSecond) + " && " + tool +
                     "--write-object rcpt-key.der --type privkey --usage-decrypt --id 01 --label k01 && " + tool +
                     "--write-object rcpt.der --type cert --id 01 --label c01 && rm rcpt-key.der",
                 &log))
      << log;
  closeEngine();
  engine.reset(new MrvGuiCtx);
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  ASSERT_NE(nullptr, p);
  setText(p, MRVPROFILE_ATTR_NAME, "GUI_DECRYPT_TOKEN");
  setText(p, MRVPROFILE_ATTR_PKCS11_LIB, authtest::kModule);
  setText(p, MRVPROFILE_ATTR_KEEP_SESSION_OPEN, authtest::le8(0));
  setText(p, MRVPROFILE_ATTR_DKEY_TOKEN, "rcpt");
  setText(p, MRVPROFILE_ATTR_DKEY_ID, std::string(1, '\x01'));
  setText(p, MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
  open(p, MRVPROFILE_TYPE_PKCS11, 0, 0);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_NE(nullptr, engine->ctx);
  engine->pkcs11LibraryPath = QString::fromLatin1(authtest::kModule);
  trust(engine->ctx);
  engine->settings->Timestamp = 0;
  engine->opType = MRV_OP_DECRYPT_VERIFY;
  engine->fromVerifyWizard = true;
  // The token's keys are found without a PIN; the login comes with the
  // decryption.
  ASSERT_EQ(0, mrvAuthenticateEx(engine->ctx, 0)) << report();

  auto noWorkingFiles = [this] {
    const QStringList left = QDir(QString::fromStdString(work.path()))
                                 .entryList(QStringList{QStringLiteral(".secret*")}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
  };
  // Over an earlier output, and where there is none.
  suitetest::writeFile(file("secret"), std::string("earlier output\n"));
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "earlier output" : "no output yet");
    engine->pin2 = QString::fromLatin1(authtest::kWrongPin);
    ASSERT_EQ(0, mrvStorePIN(engine->ctx, 2, authtest::kWrongPin));
    auto t = wizardTask("secret.p7m", MRV_OP_DECRYPT_VERIFY);
    ASSERT_EQ(qfile("secret"), t->output);
    Verified v = verify(t);
    EXPECT_EQ(46, v.rc) << report();
    EXPECT_EQ(static_cast<int>(std::strlen(authtest::kWrongPin)), engine->pin2.size());
    EXPECT_TRUE(allNul(engine->pin2));
    EXPECT_EQ(nullptr, t->msgInfo);
    ASSERT_NE(nullptr, v.root);
    EXPECT_EQ(0, v.root->childCount());
    if (earlier)
      EXPECT_EQ("earlier output\n", bytes("secret"));
    else
      EXPECT_FALSE(exists("secret"));
    noWorkingFiles();
    ASSERT_TRUE(sh("rm -f secret"));
  }

  engine->pin2 = QString::fromLatin1(authtest::kPinSecond);
  ASSERT_EQ(0, mrvStorePIN(engine->ctx, 2, authtest::kPinSecond));
  Verified v = verify(wizardTask("secret.p7m", MRV_OP_DECRYPT_VERIFY));
  ASSERT_EQ(0, v.rc) << report();
  EXPECT_EQ(QString::fromLatin1(authtest::kPinSecond), engine->pin2);
  const auto sigs = signatureItems(v.root.get());
  ASSERT_EQ(1u, sigs.size());
  expectSigner(sigs[0], QStringLiteral("Forms leaf"));
  EXPECT_EQ(content, bytes("secret"));
  noWorkingFiles();
}

// A verification that fails leaves no partial output and an existing output
// as it was: a truncated message over an earlier output, and a detached
// signature whose document is missing.
TEST_F(EngineVerify, FailureLeavesTheOutputAlone)
{
  peerSign("att.p7m", false);
  const std::string der = bytes("att.p7m");
  suitetest::writeFile(file("cut.p7m"), der.substr(0, der.size() * 2 / 3));
  suitetest::writeFile(file("cut"), std::string("earlier output\n"));
  auto t = wizardTask("cut.p7m");
  ASSERT_EQ(qfile("cut"), t->output);
  Verified v = verify(t);
  EXPECT_GT(v.rc, 10);
  EXPECT_EQ("earlier output\n", bytes("cut"));
  EXPECT_EQ(0, v.root->childCount());
  EXPECT_EQ(nullptr, t->msgInfo);
  // Without an earlier output nothing is created.
  ASSERT_TRUE(sh("rm cut"));
  v = verify(wizardTask("cut.p7m"));
  EXPECT_GT(v.rc, 10);
  EXPECT_FALSE(exists("cut"));
  const QStringList names = QDir(QString::fromStdString(work.path())).entryList(QDir::Files | QDir::Hidden);
  for (const QString& n : names)
    EXPECT_FALSE(n.startsWith(QStringLiteral(".cut"))) << n.toStdString();

  // XML files that do not verify: not well-formed, and without a signature;
  // the context goes with the failure (the sanitizer sees no leak).
  suitetest::writeFile(file("broken.xml"), std::string("<a><b></a>"));
  suitetest::writeFile(file("unsigned.xml"), std::string("<?xml version=\"1.0\"?>\n<a>text</a>\n"));
  for (const char* name : {"broken.xml", "unsigned.xml"}) {
    SCOPED_TRACE(name);
    QSharedPointer<MVTaskParam> x(new MVTaskParam(MRV_OP_VERIFY));
    x->input = qfile(name);
    x->output = qfile("xml.out");
    x->protectionType = SIG_XML;
    suitetest::writeFile(file("xml.out"), std::string("earlier output\n"));
    v = verify(x);
    EXPECT_GT(v.rc, 10);
    EXPECT_EQ(0, v.root->childCount());
    EXPECT_EQ(nullptr, x->msgInfo);
    EXPECT_EQ("earlier output\n", bytes("xml.out"));
  }
}

}  // namespace
