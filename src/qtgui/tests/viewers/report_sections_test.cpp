// The report's shared blocks on their HTML: the status element of
// signatures and counter-signatures, the time-stamp lines by status, the
// gathered texts of an item's descendants, and the counter-signature
// section of real files: nested counter-signatures one level deeper each,
// and the CRL evidential rule with a CRL dated in the past and in the future.
#include <QDateTime>
#include <QRegularExpression>
#include <QTreeWidgetItem>

#include <memory>

#include "actions/MVResultEvent.h"
#include "documents/TimeStampStatus.h"
#include "engine/MrvGuiCtx.h"
#include "report_fixture.h"
#include "src/api/messages/msginfo.h"
#include "src/api/messages/siginfo.h"
#include "src/src/validation/certitem.h"
#include "viewers/ReportSections.h"
#include "suite_faketime.h"

namespace {

using reporttest::ReadReport;
using reporttest::ReportE2E;

// The window's verdict of one signature record, as its result tree shows
// it: the revocation-date rule, then the status line without its prefix;
// empty when the window's verification stops at the record.
QString windowVerdict(SigInfo* sig)
{
  long status = 0, qual = 0, reason = 0;
  // Return codes up to 10 let the function go on, as in the other checks of these tests. A higher
  // one gives the null string, which the record test takes to mean that the window shows no
  // verdict.
  if (mrvSignatureStatus(sig, &status, &qual, &reason) > 10)
    return QString();
  // It starts at 0, the value for which the status text has no evidence sentence. The date rule
  // below may put the CRL's date here.
  long proofTime = 0;
  // This must run before the record is built, as it can change both status and proofTime. For a
  // record of status 3 and reason 11 with a CRL of 2024-03-01, the text built from them reads
  // "poprawnie zweryfikowany" with that date, although the record itself says 3.
  if (MrvGuiCtx::applyRevocationDateRule(sig, 0, 1, reason, status, proofTime, false) > 10)
    return QString();
  GuiSignatureStatus record(status, qual, reason, proofTime);
  QString line;
  MrvGuiCtx::getSigStatus(record, false, line);
  // The prefix is cut by its length. The rest keeps its closing blank, as in "Podpis niepoprawny.
  // ", so it compares equal with what reportVerdict captures from the HTML.
  return line.mid(QStringLiteral("Status weryfikacji podpisu: ").size());
}

// The verdict paragraph of signature `number` in a report body, unescaped;
// empty when the body has none.
QString reportVerdict(const QString& body, int number)
{
  // The number's heading must stand directly before the status element, and the element must be at
  // indentedText2. A counter-signature's element, which sits deeper, therefore can't match. The
  // paragraph's class may be success, warning or fail. The capture ends at the first "<", which
  // works because the body holds the text escaped.
  const QRegularExpression element(QStringLiteral("<b>Podpis %1</b>\n<b><div class=\"indentedText2\">Status "
                                                  "weryfikacji podpisu: </div><p class=\"[a-z]+ indentedText2\">"
                                                  "([^<]*)</p></b>")
                                       .arg(number));
  const QRegularExpressionMatch m = element.match(body);
  if (!m.hasMatch())
    return QString();
  QString text = m.captured(1);
  // The ampersand is turned back last, on the next line. Text that reads "&lt;" to the user stands
  // in the body as "&amp;lt;"; with the ampersand first it would become "&lt;" and then wrongly
  // "<".
  text.replace(QStringLiteral("&quot;"), QStringLiteral("\"")).replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">")).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text;
}


// Compares the whole HTML element that the free function getSigStatus writes, so a change of a
// blank, a line feed or a class name shows up. Status 4 gives the class success, 3 gives warning,
// and the other values tried here (1, 2 and the unknown 7) give fail.
TEST(ReportSectionsHtml, StatusElementBySignatureKindAndStatus)
{
  const QString reason3 = MrvGuiCtx::getReasonText(3);
  const QString reason9 = MrvGuiCtx::getReasonText(9);
  // The expected strings are put together from these texts. With an empty one, a row would still
  // match an element that states no reason.
  ASSERT_FALSE(reason3.isEmpty());
  struct Case {
    const char* what;
    // The numbers are the status, the qualification, the reason and the evidence time in seconds
    // since 1970: 1709294400 is 2024-03-01 12:00:00 UTC. An evidence time of 0 leaves the sentence
    // about the evidential value out.
    GuiSignatureStatus status;
    bool counter;
    // The element is indented one step deeper than the level passed: level 1 gives indentedText2
    // and level 3 gives indentedText4.
    int level;
    QString html;
  } cases[] = {
      {"verified signature, level 1", {4, 0, 11, 0}, false, 1,
       "<b><div class=\"indentedText2\">Status weryfikacji podpisu: </div><p class=\"success indentedText2\">Podpis "
       "poprawnie zweryfikowany. </p></b>"},
      {"verified counter-signature, no time", {4, 1, 0, 0}, true, 2,
       "<b><div class=\"indentedText3\">Status weryfikacji podpisu: </div><p class=\"success indentedText3\">"
       "Kontrasygnata poprawnie zweryfikowana. </p></b>"},
      {"evidence time of a signature", {4, 0, 11, 1709294400}, false, 1,
       "<b><div class=\"indentedText2\">Status weryfikacji podpisu: </div><p class=\"success indentedText2\">Podpis "
       "poprawnie zweryfikowany\nWynik weryfikacji ma wartość dowodową, o ile podpis został złożony przed "
       "2024-03-01 12:00:00 (UTC). </p></b>"},
      {"evidence time of a counter-signature", {4, 0, 11, 1709294400}, true, 1,
       "<b><div class=\"indentedText2\">Status weryfikacji podpisu: </div><p class=\"success indentedText2\">"
       "Kontrasygnata poprawnie zweryfikowana\nWynik weryfikacji ma wartość dowodową, o ile kontrpodpis został "
       "złożony przed 2024-03-01 12:00:00 (UTC). </p></b>"},
      {"partly verified is orange with its reason", {3, 0, 9, 0}, false, 1,
       "<b><div class=\"indentedText2\">Status weryfikacji podpisu: </div><p class=\"warning indentedText2\">Podpis "
       "nie w pełni zweryfikowany. " + reason9 + "</p></b>"},
      {"invalid is red", {2, 0, 3, 0}, true, 3,
       "<b><div class=\"indentedText4\">Status weryfikacji podpisu: </div><p class=\"fail indentedText4\">"
       "Kontrasygnata niepoprawna. " + reason3 + "</p></b>"},
      {"unverifiable is red", {1, 0, 3, 0}, false, 1,
       "<b><div class=\"indentedText2\">Status weryfikacji podpisu: </div><p class=\"fail indentedText2\">Podpis "
       "nieweryfikowalny. " + reason3 + "</p></b>"},
      {"an unknown status has no word", {7, 0, 3, 0}, false, 1,
       "<b><div class=\"indentedText2\">Status weryfikacji podpisu: </div><p class=\"fail indentedText2\">Podpis . " +
           reason3 + "</p></b>"},
      {"an evidence time only with status 4", {3, 0, 9, 1709294400}, false, 1,
       "<b><div class=\"indentedText2\">Status weryfikacji podpisu: </div><p class=\"warning indentedText2\">Podpis "
       "nie w pełni zweryfikowany. " + reason9 + "</p></b>"},
  };
  for (Case& c : cases) {
    // The output starts with a text of its own, so the comparison fails if the function appends to
    // it instead of replacing it.
    QString out = QStringLiteral("previous text");
    getSigStatus(c.status, c.counter, out, c.level);
    EXPECT_EQ(c.html, out) << c.what;
  }
}

// The line is made of the kind, the status word, the time in brackets, the note that the stamp was
// left out, and the reason. Which of them appear depends on the status and on whether it is an
// archive stamp. Status 4 has no word of its own, and an unknown status drops even the time.
TEST(ReportSectionsHtml, TimeStampLinesByStatus)
{
  const QString reason = MrvGuiCtx::getReasonText(21);
  ASSERT_FALSE(reason.isEmpty());
  const QString at = QStringLiteral("2025-03-07 14:05:00 (UTC)");
  // This note belongs to the statuses 2 and 1. A stamp that is not fully verified, status 3, gets
  // its reason without the note.
  const QString skipped = QStringLiteral("Nie został uwzględniony przy weryfikacji podpisu");
  struct Case {
    const char* what;
    // The second number is the status, the third chooses "Kwalifikowany" (1) or "Niekwalifikowany"
    // (0), and the fourth is the number of the reason text.
    TimeStampStatus stamp;
    // An empty time leaves out the brackets as well, so no "(  )" remains in the line.
    QString time;
    // Besides adding the word "archiwalny", this drops the reason at status 2. At status 1 the
    // reason stays for both kinds of stamp.
    bool archive;
    QString line;
  } cases[] = {
      {"verified, qualified", {1, 4, 1, 0}, at, false, "Kwalifikowany znacznik czasu ( " + at + " )"},
      {"verified without a readable time", {1, 4, 0, 0}, QString(), false, "Niekwalifikowany znacznik czasu"},
      {"not fully verified", {1, 3, 0, 21}, at, false,
       "Niekwalifikowany znacznik czasu nie w pełni zweryfikowany ( " + at + " )\n" + reason},
      {"invalid", {1, 2, 0, 21}, at, false,
       "Niekwalifikowany znacznik czasu niepoprawny ( " + at + " )\n" + skipped + "\n" + reason},
      {"unverifiable", {1, 1, 0, 21}, at, false,
       "Niekwalifikowany znacznik czasu nieweryfikowalny ( " + at + " )\n" + skipped + "\n" + reason},
      {"archive invalid: no reason", {1, 2, 0, 21}, at, true,
       "Niekwalifikowany archiwalny znacznik czasu niepoprawny ( " + at + " )\n" + skipped},
      {"archive unverifiable keeps its reason", {1, 1, 1, 21}, QString(), true,
       "Kwalifikowany archiwalny znacznik czasu nieweryfikowalny\n" + skipped + "\n" + reason},
      {"archive verified", {1, 4, 0, 0}, at, true, "Niekwalifikowany archiwalny znacznik czasu ( " + at + " )"},
      {"unknown status: the kind alone", {1, 9, 0, 21}, at, false, "Niekwalifikowany znacznik czasu"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.line, timeStampLine(c.stamp, c.time, c.archive)) << c.what;
}

TEST(ReportSectionsHtml, GatheredTextsOfDescendants)
{
  // The items made below get this root or one of its descendants as their parent. Qt deletes them
  // together with the root at the end of the test, so nothing is freed by hand.
  QTreeWidgetItem root;
  EXPECT_EQ(QString(), gatherInfoFromChildren(&root, 1)) << "no children, no text";
  auto* two = new QTreeWidgetItem(&root);
  two->setText(0, QStringLiteral("a"));
  two->setText(1, QStringLiteral("b"));
  // Each column gets its own indent: depth 1 puts one tab before "a" and another before "b", and
  // the line feed comes after the last column.
  EXPECT_EQ(QStringLiteral("\ta\tb\n"), gatherInfoFromChildren(&root, 1));

  auto* wrapped = new QTreeWidgetItem(&root);
  wrapped->setText(0, QStringLiteral("x\ny"));
  auto* child = new QTreeWidgetItem(wrapped);
  child->setText(0, QStringLiteral("c"));
  auto* ends = new QTreeWidgetItem(&root);
  ends->setText(0, QStringLiteral("z\n"));
  // The depth is the number of tabs: "x\ny" becomes two lines with two tabs each, its child "c"
  // gets three. The text "z\n" ends with a line feed, so the indent that follows it makes a line
  // of two tabs alone.
  EXPECT_EQ(QStringLiteral("\t\ta\t\tb\n\t\tx\n\t\ty\n\t\t\tc\n\n\t\tz\n\t\t\n"), gatherInfoFromChildren(&root, 2))
      << "an inner line feed continues at the same depth; descendants one tab deeper, then an empty line";
  // Here "z\n" gives one line feed, not two: with no tabs after it there is no further line to
  // close. The child "c" still gets one tab, as it lies one level below depth 0.
  EXPECT_EQ(QStringLiteral("ab\nx\ny\n\tc\n\nz\n"), gatherInfoFromChildren(&root, 0))
      << "depth 0: columns run together at the margin";
  // A null item is accepted and gives an empty text, like an item without children.
  EXPECT_EQ(QString(), gatherInfoFromChildren(nullptr, 0));
}

// These helpers return the whole class attribute with the number as given. They add no step of
// their own, unlike the status element, where level 1 comes out as indentedText2.
TEST(ReportSectionsHtml, LevelAttributes)
{
  EXPECT_EQ(QStringLiteral("class=\"indentedText3\""), reportLevel(3));
  EXPECT_EQ(QStringLiteral("class=\"success indentedText1\""), reportSuccessLevel(1));
  EXPECT_EQ(QStringLiteral("class=\"warning indentedText10\""), reportWarningLevel(10));
  EXPECT_EQ(QStringLiteral("class=\"fail indentedText2\""), reportFailLevel(2));
}

// Counter-signatures of counter-signatures: each level's heading one level
// deeper than its parent's entries, the worst status and the lowest form
// carried up, and a section that the verification report embeds as it is.
TEST_F(ReportE2E, NestedCounterSignaturesGoOneLevelDeeperEach)
{
  peer("base.p7m", false);
  // A failed ASSERT inside a helper ends that helper but not the test, so the test has to ask for
  // it before it uses the file.
  ASSERT_FALSE(HasFatalFailure());
  counterSigned("base.p7m", "one.p7m");
  // The input already holds a signature and its counter-signature, and both are signed again. That
  // makes two counter-signatures on the signature and one on the first counter-signature, three in
  // all.
  counterSigned("one.p7m", "two.p7m");
  ASSERT_FALSE(HasFatalFailure());
  std::unique_ptr<QTreeWidgetItem> root = verifiedRoot("two.p7m");
  ASSERT_NE(nullptr, root);
  const auto task = root->data(0, resulttree::TaskRole).value<QSharedPointer<MVTaskParam>>();
  ASSERT_FALSE(task.isNull());
  SigInfo* sig = nullptr;
  ASSERT_EQ(0, mrvGetMessageSignature(task->msgInfo, 0, &sig));
  // The three variables go in and come out. The start values are chosen so that a change can be
  // seen: 5 lies above 4, the status of a verified signature, so worst must come down to 4; form
  // must fall below 112; raised must turn true.
  int worst = 5;
  bool raised = false;
  long form = 112;
  // The last argument is the level of the group's heading. Level 1 puts "Kontrasygnaty: 2" at
  // indentedText1, the nested "Kontrasygnaty: 1" at indentedText2, and the nested verdict at
  // indentedText3.
  const QString html = analyseContrSignatures(sig, worst, raised, form, 1);
  // The signature has two counter-signatures (the second round signed both
  // the signature and the first counter-signature); the first has one.
  EXPECT_TRUE(html.startsWith(QStringLiteral("<div class=\"indentedText1\"><b>Kontrasygnaty: 2</b></div>\n")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"indentedText2\"><b>Kontrasygnaty: 1</b></div>\n")))
      << html.toStdString();
  // The searched text stops before the level's digit, so it counts the verdicts at every depth:
  // two directly on the signature and one nested.
  EXPECT_EQ(3, html.count(QStringLiteral("Status weryfikacji podpisu: </div><p class=\"success indentedText")))
      << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("<p class=\"success indentedText3\">Kontrasygnata poprawnie zweryfikowana")))
      << "the nested one at level 3";
  // Its name block: italic labels, at two levels below its entry.
  EXPECT_TRUE(html.contains(QStringLiteral("<div class=\"indentedText4\"><i>"))) << html.toStdString();
  EXPECT_EQ(4, worst);
  EXPECT_LT(form, 112);
  EXPECT_TRUE(raised) << "the PKI's CRL is older than every counter-signature";
  EXPECT_TRUE(html.contains(QStringLiteral("o ile kontrpodpis został złożony przed "))) << html.toStdString();

  const ReadReport r =
      write(root.get(), PdfRaportGenerator::Verification, "nested.pdf", QStringLiteral("Raport"));
  expectFrame(r, "Raport");
  EXPECT_NE(std::string::npos, r.text.find("Kontrasygnaty: 2")) << r.text;
  EXPECT_NE(std::string::npos, r.text.find("Kontrasygnaty: 1")) << r.text;
}

// The CRL evidential rule for a signature and for its counter-signature,
// both of status 3 for reason 11 (their CRL is older than their signing
// time, two days ahead under libfaketime) and without time-stamps, through
// the window's verification of the file and the report built from its
// result: a CRL issued in the past raises both to 4 on its date; one issued
// in the future (the core's clock stands later) raises the signature, as
// the window shows it, and keeps the counter-signature at 3 in an orange
// paragraph with the reason. The report's verdict lines are the window's
// status texts, word for word.
TEST_F(ReportE2E, CrlEvidenceRuleAsTheWindowShowsIt)
{
  SUITE_NEED_PATH(suitetest::kFaketimeLib, "faketime");
  struct Case {
    const char* name;
    // An offset for the shell's date command, relative to the real clock. The field after it tells
    // whether the counter-signature is expected to be raised to 4; the signature is raised in both
    // rounds.
    const char* crlDate;
    bool raised;
  };
  for (const Case c : {Case{"Past", "-1 day", true}, Case{"Future", "+1 day", false}}) {
    SCOPED_TRACE(c.name);
    // The round's name becomes part of the certificate subjects. The engine keeps the root of the
    // first round in its list during the second, and the different names keep the two chains
    // apart.
    const std::string n = c.name;
    const std::string cnf = pki.dir.file("ca.cnf");
    // The CA's index and CRL number start anew in each round. The two signers get the serials 34
    // and 35 from the shell's own n, not the C++ one. Their certificates are issued two days back,
    // so they are already valid. The "exit 1" is needed because a failure in an earlier pass of
    // the loop would otherwise be hidden by a later success.
    must("rm -f index.txt* crlnumber* && : > index.txt && echo 1000 > crlnumber && "
         "openssl req -new -x509 -newkey rsa:2048 -nodes -keyout root3.key "
         "-subj '/C=PL/O=Report CA/CN=Report CRL Root " + n + "' -days 3650 -set_serial 1 -config " + cnf +
         " -extensions v3ca -out root3.pem 2>&1 && "
         "n=33; for who in s3 cs3; do n=$((n + 1)); openssl req -new -newkey rsa:2048 -nodes -keyout $who.key "
         "-subj \"/C=PL/O=Report CA/CN=Report $who " + n + "\" -out $who.csr 2>&1 && " +
         suitetest::fakeClock("-2d") + "openssl x509 -req -in $who.csr -CA root3.pem -CAkey root3.key -set_serial $n "
         "-days 3650 -extfile " + cnf + " -extensions leaf -out $who.pem 2>&1 || exit 1; done && "
         "openssl ca -config " + cnf + " -gencrl -keyfile root3.key -cert root3.pem "
         "-crl_lastupdate $(date -u -d '" + c.crlDate + "' +%Y%m%d%H%M%SZ) "
         "-crl_nextupdate $(date -u -d '+30 days' +%Y%m%d%H%M%SZ) -out crl3.pem 2>&1 && "
         "openssl crl -in crl3.pem -outform DER -out crl3.der && "
         "openssl x509 -in root3.pem -outform DER -out root3.der");
    ASSERT_FALSE(HasFatalFailure());
    MRVctx* ctx = engine->ctx;
    // Both signers' certificates are issued by this root, so the engine has to know it before the
    // file is verified. It is added in each round, as each makes a root of its own.
    ctx->keyManager.certsWithDesc.push_back({pki.cert(bytes("root3.der")), KeyManager::KML_USER_LIST});
    useOnlyCrl("crl3.der");
    ASSERT_FALSE(HasFatalFailure());
    // The signature and its counter-signature made two days ahead.
    must(suitetest::fakeClock("+2d") + "openssl cms -sign -cades -binary -nodetach -md sha256 -in doc.txt -signer s3.pem "
         "-inkey s3.key -certfile root3.pem -outform DER -out parent.sig 2>&1");
    // In CMS a counter-signature signs the signature value of the parent's signer info, not the
    // document. These bytes are taken out here and become the content for the next signing
    // command.
    python("from asn1crypto import cms\n"
           "ci = cms.ContentInfo.load(open('parent.sig','rb').read())\n"
           "open('value.bin','wb').write(ci['content']['signer_infos'][0]['signature'].native)\n");
    // The value is raw bytes, so -binary is needed to keep openssl from converting line ends in
    // it. Because of -nocerts the signer's certificate is not in the output; the next script adds
    // it to the parent's certificates.
    must(suitetest::fakeClock("+2d") + "openssl cms -sign -binary -nosmimecap -nocerts -md sha256 -in value.bin "
         "-signer cs3.pem -inkey cs3.key -outform DER -out cs3.der 2>&1");
    // The counter-signature's signer info goes into the parent's unsigned attributes, and cs3's
    // certificate into its certificate set. The parent's signature covers neither, so it stays
    // valid. The forced dump encodes the changed structure afresh instead of reusing bytes that
    // were loaded.
    python("from asn1crypto import cms, x509, pem\n"
           "ci = cms.ContentInfo.load(open('parent.sig','rb').read())\n"
           "cs = cms.ContentInfo.load(open('cs3.der','rb').read())['content']['signer_infos'][0]\n"
           "_, _, der = pem.unarmor(open('cs3.pem','rb').read())\n"
           "sd = ci['content']\n"
           "sd['certificates'] = cms.CertificateSet(list(sd['certificates']) + "
           "[cms.CertificateChoices({'certificate': x509.Certificate.load(der)})])\n"
           "si = sd['signer_infos'][0]\n"
           "si['unsigned_attrs'] = cms.CMSAttributes([cms.CMSAttribute({'type': "
           "'counter_signature', 'values': [cs]})])\n"
           "open('countersigned.sig','wb').write(ci.dump(force=True))\n");
    ASSERT_FALSE(HasFatalFailure());
    // The core's clock (its current time; the verify time is a time mark)
    // stands after both signing times.
    const QDateTime later = QDateTime::currentDateTimeUtc().addDays(3);
    ASSERT_EQ(0, mrvSetCurrentTime(ctx, later.date().year(), later.date().month(), later.date().day(),
                                  later.time().hour(), later.time().minute(), later.time().second()));
    // The window: the result tree of the file.
    verifytest::Verified v = verifyFile("countersigned.sig");
    ASSERT_LE(v.rc, 10) << report();
    const auto sigs = verifytest::signatureItems(v.root.get());
    ASSERT_EQ(1u, sigs.size());
    SigInfo* sig = sigs[0]->data(0, resulttree::SigInfoRole).value<MorvelanObject>().sigInfo();
    ASSERT_NE(nullptr, sig);
    long status = 0, qual = 0, reason = 0;
    ASSERT_EQ(0, mrvSignatureStatus(sig, &status, &qual, &reason));
    // The record keeps status 3 after the verification, although the window's line checked below
    // says "poprawnie zweryfikowany". The date rule raises the verdict that is shown, not the one
    // stored in the record.
    ASSERT_EQ(3, status) << report();
    ASSERT_EQ(11, reason) << report();
    SigInfo* cs = nullptr;
    ASSERT_EQ(0, mrvGetCounterSignature(sig, 0, &cs));
    ASSERT_EQ(0, mrvSignatureStatus(cs, &status, &qual, &reason));
    ASSERT_EQ(3, status) << report();
    ASSERT_EQ(11, reason) << report();
    // The counter-signatures hang under a group item of the signature, not directly under the
    // signature's item, hence the further step to child(0).
    QTreeWidgetItem* group = verifytest::childOfType(sigs[0], resulttree::SignatureItem);
    ASSERT_NE(nullptr, group);
    ASSERT_EQ(1, group->childCount());
    const QString prefix = QStringLiteral("Status weryfikacji podpisu: ");
    // The texts are cut by the prefix's length next, so both must really begin with it.
    ASSERT_TRUE(sigs[0]->text(0).startsWith(prefix));
    ASSERT_TRUE(group->child(0)->text(0).startsWith(prefix));
    const QString windowSignature = sigs[0]->text(0).mid(prefix.size());
    const QString windowCounter = group->child(0)->text(0).mid(prefix.size());

    std::string crlDate;
    // The date is read back from the CRL itself, since the shell took it from the clock while the
    // CRL was made. It is then brought to the form of the window's text, and the line feed of the
    // output is cut off.
    ASSERT_TRUE(sh("date -u -d \"$(openssl crl -in crl3.pem -noout -lastupdate | cut -d= -f2)\" "
                   "'+%Y-%m-%d %H:%M:%S'",
                   &crlDate));
    crlDate = crlDate.substr(0, crlDate.find('\n')) + " (UTC)";
    const QString reasonText = MrvGuiCtx::getReasonText(11);
    // The signature is raised in both rounds, so this text doesn't depend on the case. The
    // counter-signature's text below does.
    EXPECT_EQ(QString::fromStdString("Podpis poprawnie zweryfikowany\nWynik weryfikacji ma wartość dowodową, o ile "
                                     "podpis został złożony przed " + crlDate + ". "),
              windowSignature);
    EXPECT_EQ(c.raised ? QString::fromStdString("Kontrasygnata poprawnie zweryfikowana\nWynik weryfikacji ma wartość "
                                                "dowodową, o ile kontrpodpis został złożony przed " + crlDate + ". ")
                       : QStringLiteral("Kontrasygnata nie w pełni zweryfikowana. ") + reasonText,
              windowCounter);

    // The report built from the window's result.
    v.task->statusProvenByRevocation = false;
    PdfRaportGenerator generator(PdfRaportGenerator::Verification);
    const QString body = generator.createPdfBody(v.root.get());
    EXPECT_TRUE(v.task->statusProvenByRevocation);
    // The lowest status is taken after raising, over the signature and its counter-signature: 4
    // and 4 give 4 in the Past round, 4 and 3 give 3 in the Future round.
    EXPECT_EQ(c.raised ? 4 : 3, v.task->lowestStatus);
    EXPECT_EQ(windowSignature, reportVerdict(body, 1)) << body.toStdString();
    // The body holds the text escaped, so the window's text is escaped for this search. The search
    // also fixes the colour class and the level, which reportVerdict leaves open or drops.
    EXPECT_TRUE(body.contains(QStringLiteral("<p class=\"success indentedText2\">") + windowSignature.toHtmlEscaped() +
                              QStringLiteral("</p>")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("<p class=\"") +
                              (c.raised ? QStringLiteral("success") : QStringLiteral("warning")) +
                              QStringLiteral(" indentedText3\">") + windowCounter.toHtmlEscaped() +
                              QStringLiteral("</p>")))
        << body.toStdString();
    EXPECT_TRUE(body.contains(QStringLiteral("Ważność podpisu zweryfikowana na dzień "))) << body.toStdString();
    EXPECT_TRUE(engine->updateVerifyTime());
  }
}

// Signature records made here, without time-stamps, behind a correct first
// signature: the report's verdict line of the second one is the window's
// status text, whatever its status, reason, path and CRL date; where the
// window's verification stops at a path it cannot read, the report stops
// at that signature too, with the failure line, the earlier sections kept.
TEST(ReportVerificationRecords, TheReportStatesTheWindowsVerdict)
{
  suitetest::ScratchDir dir;
  suitetest::writeFile(dir.file("doc.txt"), std::string("document\n"));
  enum Date { None, Past, Future };
  struct Case {
    const char* what;
    long status;
    long reason;
    // The number of certificate items in the signature's path. All of them get the row's
    // revocation check and date; with 0 items neither is stored anywhere. A path of one item is
    // not raised even when it is dated, a path of two is.
    int items;
    Date date;
    int revocationCheck;
    // Compared as the start of the window's text. The row with tomorrow's date therefore ends
    // before the date, which differs from run to run.
    const char* verdict;  // the window's, as a cross-check of the row; null: it stops
  } cases[] = {
      {"correct", 4, 0, 2, Past, REV_OK, "Podpis poprawnie zweryfikowany. "},
      {"CRL older, issued in the past", 3, 11, 2, Past, REV_EVIDENCE_TOO_OLD,
       "Podpis poprawnie zweryfikowany\nWynik weryfikacji ma wartość dowodową, o ile podpis został złożony przed "
       "2024-03-01 12:00:00 (UTC). "},
      {"CRL older, issued tomorrow", 3, 11, 2, Future, REV_EVIDENCE_TOO_OLD,
       "Podpis poprawnie zweryfikowany\nWynik weryfikacji ma wartość dowodową, o ile podpis został złożony przed "},
      {"CRL older, no issue date", 3, 11, 2, None, REV_EVIDENCE_TOO_OLD, "Podpis nie w pełni zweryfikowany. "},
      {"CRL older, empty path", 3, 11, 0, None, REV_EVIDENCE_TOO_OLD, "Podpis nie w pełni zweryfikowany. "},
      {"CRL older, the anchor alone", 3, 11, 1, Past, REV_EVIDENCE_TOO_OLD, "Podpis nie w pełni zweryfikowany. "},
      {"another reason, dated", 3, 12, 2, Past, REV_OK, "Podpis nie w pełni zweryfikowany. "},
      {"incorrect, dated", 2, 11, 2, Past, REV_OK, "Podpis niepoprawny. "},
      {"CRL older, first item unreadable", 3, 11, 2, Past, 99, nullptr},
  };
  // Taken once before the loop. It lies ahead of the clock, yet the signature is still expected to
  // be raised, as in the Future round of the file test.
  const QDateTime tomorrow = QDateTime::currentDateTimeUtc().addDays(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MsgInfo info;
    info.status = 4;
    // The first signature is correct and has no path, so its section is always written. It shows
    // that a stop at the second signature leaves the earlier part of the report in place.
    auto* good = new SigInfo();
    good->status = 4;
    info.addSignature(good);
    auto* sig = new SigInfo();
    sig->status = c.status;
    sig->reason = c.reason;
    for (int i = 0; i < c.items; ++i) {
      CertificateItem* item = sig->path.add(new CertificateItem());
      item->revocationCheck = c.revocationCheck;
      if (c.date == Past)
        item->evidenceTime.build(2024, 3, 1, 12, 0, 0, 0, true);
      else if (c.date == Future)
        item->evidenceTime.build(tomorrow.date().year(), tomorrow.date().month(), tomorrow.date().day(),
                                 tomorrow.time().hour(), tomorrow.time().minute(), tomorrow.time().second(), 0, true);
    }
    info.addSignature(sig);
    // The window's verdict is worked out from the same record that the report reads next, so the
    // two can be compared without a result window.
    const QString window = windowVerdict(sig);
    if (c.verdict == nullptr)
      ASSERT_EQ(QString(), window);
    else
      ASSERT_TRUE(window.startsWith(QString::fromUtf8(c.verdict))) << window.toStdString();

    QSharedPointer<MVTaskParam> task(new MVTaskParam(MRV_OP_VERIFY));
    task->input = QString::fromStdString(dir.file("doc.txt"));
    // The task gets a plain pointer to a local object. It must be taken back before the task goes
    // at the end of the pass, and only after the report has been built.
    task->msgInfo = &info;
    task->signatureForm = 112;
    QTreeWidgetItem root;
    root.setData(0, resulttree::TaskRole, QVariant::fromValue(task));
    PdfRaportGenerator generator(PdfRaportGenerator::Verification);
    // The returned text and the stored body are kept apart, because they differ when the report
    // stops: the return value is then empty, while getBody still has the sections written so far
    // and the failure line.
    const QString returned = generator.createPdfBody(&root);
    const QString body = generator.getBody();
    task->msgInfo = nullptr;  // the records live on the stack here

    EXPECT_TRUE(body.startsWith(QStringLiteral("<body>\n<b>Data wygenerowania raportu: "))) << body.toStdString();
    EXPECT_TRUE(body.endsWith(QStringLiteral("</body>"))) << body.toStdString();
    EXPECT_EQ(QStringLiteral("Podpis poprawnie zweryfikowany. "), reportVerdict(body, 1)) << body.toStdString();
    // This holds for the stopped row too: the window's text is empty, and reportVerdict finds no
    // section "Podpis 2" and gives an empty text as well.
    EXPECT_EQ(window, reportVerdict(body, 2)) << body.toStdString();
    if (window.isEmpty()) {
      EXPECT_EQ(QString(), returned);
      EXPECT_FALSE(body.contains(QStringLiteral("Podpis 2"))) << body.toStdString();
      EXPECT_TRUE(body.endsWith(QStringLiteral("<p class=\"fail indentedText1\">Błąd podczas analizy pliku z "
                                               "podpisem.</p></body>")))
          << body.toStdString();
    } else {
      EXPECT_EQ(body, returned);
      EXPECT_FALSE(body.contains(QStringLiteral("Błąd podczas analizy pliku z podpisem."))) << body.toStdString();
      // The text alone doesn't tell a raised signature, as the row with status 4 also begins with
      // "Podpis poprawnie". Together with status 3 it picks the two rows whose CRL date raised
      // them.
      const bool raised = c.status == 3 && window.startsWith(QStringLiteral("Podpis poprawnie"));
      EXPECT_EQ(raised, task->statusProvenByRevocation);
    }
  }
}

}  // namespace
