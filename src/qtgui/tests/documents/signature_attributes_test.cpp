// The signed-attributes window over signatures the engine verified: one made
// by openssl (CAdES, with its signing time), one by the core, one built with
// asn1crypto whose content hint ends in blanks and line breaks and looks like
// markup, and one without signed attributes; its texts in both languages; its
// size on a low desktop (a child on a screen of its own). The Escape filter
// of line edits. The processed-files tree's certificate and attributes
// actions over a verification row the engine built, from its context menu and
// by direct call. Pictures per step.
#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "documents/QtGuiSelectedFilesTreeWidget.h"
#include "documents/SignAttrQTreeWidgetItem.h"
#include "documents/SignatureAttributesDialog.h"
#include "documents/TextQLineEditFilter.h"
#include "engine/verify_fixture.h"
#include "gui_support.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/signer_fixture.h"
#include "viewers/CertDialog.h"
#include "viewers/CertificateTreeWidget.h"

namespace {

namespace rt = resulttree;
using verifytest::Verified;

// The paragraphs of a text edit, in order.
QStringList paragraphs(const QTextEdit* edit)
{
  QStringList out;
  for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next())
    out << b.text();
  return out;
}

QTextEdit* textOf(const QWidget* dialog) { return dialog->findChild<QTextEdit*>(QStringLiteral("signAttrTextEdit")); }

// Every item below `parent` of item type `type`, depth first.
void collect(QTreeWidgetItem* parent, int type, std::vector<QTreeWidgetItem*>& out)
{
  for (int i = 0; i < parent->childCount(); ++i) {
    if (parent->child(i)->type() == type)
      out.push_back(parent->child(i));
    collect(parent->child(i), type, out);
  }
}

// The children's texts of the top-level row `heading` of a certificate
// dialog's tree.
QStringList rowChildren(const QWidget* dialog, const QString& heading)
{
  QStringList out;
  auto* tree = dialog->findChild<CertificateTreeWidget*>(QStringLiteral("certificateTreeWidget"));
  if (tree == nullptr)
    return out;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    if (tree->topLevelItem(i)->text(0) == heading)
      for (int c = 0; c < tree->topLevelItem(i)->childCount(); ++c)
        out << tree->topLevelItem(i)->child(c)->text(0);
  return out;
}

bool anyEndsWith(const QStringList& list, const QString& tail)
{
  for (const QString& s : list)
    if (s.endsWith(tail))
      return true;
  return false;
}

// The engine's fixture with the signatures of the cases: openssl's, the
// core's (time-stamped by the double), asn1crypto's and openssl's without
// signed attributes, each verified as the verification wizard does.
class SigAttrDialogE2E : public verifytest::EngineVerify {
protected:
  void TearDown() override
  {
    dialog.reset();
    verifytest::EngineVerify::TearDown();
  }

  // Runs a python3 script (asn1crypto available) in the test's folder; its
  // standard output, or "FAILED" with the log.
  std::string python(const std::string& script) const
  {
    suitetest::writeFile(work.file("script.py"), script);
    std::string log;
    if (!sh("/usr/bin/python3 script.py 2>&1", &log))
      return "FAILED " + log;
    return log;
  }

  // The verification of `name`; its first signature's SigInfo in `sig`.
  Verified verifyFirst(const std::string& name, SigInfo*& sig)
  {
    Verified v = verifyFile(name);
    sig = nullptr;
    EXPECT_LE(v.rc, 10) << name << "\n" << report();
    const auto sigs = verifytest::signatureItems(v.root.get());
    EXPECT_FALSE(sigs.empty()) << name;
    if (!sigs.empty())
      sig = sigs.front()->data(0, rt::SigInfoRole).value<MorvelanObject>().sigInfo();
    return v;
  }

public:
  // The makers of the cases' signatures (named in the tests' tables).
  void opensslCades(const std::string& out) { peerSign(out, false); }
  void opensslNoAttributes(const std::string& out)
  {
    std::string log;
    ASSERT_TRUE(sh("openssl cms -sign -noattr -binary -md sha256 -nodetach -in doc.txt -signer " +
                       pki.dir.file("leaf.pem") + " -inkey " + pki.dir.file("leaf.key") + " -certfile " + ca() +
                       " -outform DER -out " + out,
                   &log))
        << log;
    EXPECT_EQ("0\n", python("from asn1crypto import cms\n"
                            "ci = cms.ContentInfo.load(open('" + out + "','rb').read())\n"
                            "a = ci['content']['signer_infos'][0]['signed_attrs']\n"
                            "print(len(a) if a.native is not None else 0)\n"));
  }
  // The core's CAdES-T signature of doc.txt.
  void coreCadesT(const std::string& out)
  {
    auto t = built("doc.txt", SGN_FORMAT_CADES_CMS, SGN_TYPE_ENVELOPING, 5);
    ASSERT_FALSE(t.isNull());
    MVResultEvent signing;
    signing.task = t;
    const MrvOpType op = engine->opType;
    engine->opType = MRV_OP_SIGN;
    ASSERT_LE(engine->sign(t, &signing), 10) << report();
    engine->opType = op;
    ASSERT_TRUE(sh("mv doc.txt.rpr " + out));
  }
  // A signature asn1crypto assembles and python's cryptography signs: the
  // content type, the digest and a content hint whose description is
  // `description`; openssl must accept it.
  void pythonContentHint(const std::string& out, const std::string& description)
  {
    const std::string script =
        "from asn1crypto import cms, core, pem, tsp, x509\n"
        "from cryptography.hazmat.primitives import hashes, serialization\n"
        "from cryptography.hazmat.primitives.asymmetric import padding\n"
        "import datetime, hashlib\n"
        "def cert(p):\n"
        "    d = open(p, 'rb').read()\n"
        "    return x509.Certificate.load(pem.unarmor(d)[2] if pem.detect(d) else d)\n"
        "leaf = cert('" + pki.dir.file("leaf.pem") + "')\n"
        "root = cert('" + ca() + "')\n"
        "key = serialization.load_pem_private_key(open('" + pki.dir.file("leaf.key") + "', 'rb').read(), None)\n"
        "data = open('doc.txt', 'rb').read()\n"
        "class ContentHints(core.Sequence):\n"
        "    _fields = [('content_description', core.UTF8String, {'optional': True}),\n"
        "               ('content_type', cms.ContentType)]\n"
        "hint = ContentHints({'content_description': " + description + ", 'content_type': 'data'})\n"
        "attrs = cms.CMSAttributes([\n"
        "    cms.CMSAttribute({'type': 'content_type', 'values': ['data']}),\n"
        "    cms.CMSAttribute({'type': 'signing_time', 'values': [cms.Time({'utc_time': datetime.datetime.now(datetime.timezone.utc)})]}),\n"
        "    cms.CMSAttribute({'type': 'message_digest', 'values': [hashlib.sha256(data).digest()]}),\n"
        "    cms.CMSAttribute({'type': 'signing_certificate_v2', 'values': [tsp.SigningCertificateV2(\n"
        "        {'certs': [{'cert_hash': hashlib.sha256(leaf.dump()).digest()}]})]}),\n"
        "    cms.CMSAttribute({'type': '1.2.840.113549.1.9.16.2.4', 'values': [core.Any.load(hint.dump())]}),\n"
        "])\n"
        "signature = key.sign(attrs.dump(), padding.PKCS1v15(), hashes.SHA256())\n"
        "sid = cms.SignerIdentifier({'issuer_and_serial_number': cms.IssuerAndSerialNumber(\n"
        "    {'issuer': leaf.issuer, 'serial_number': leaf.serial_number})})\n"
        "si = cms.SignerInfo({'version': 'v1', 'sid': sid, 'digest_algorithm': {'algorithm': 'sha256'},\n"
        "    'signed_attrs': attrs, 'signature_algorithm': {'algorithm': 'rsassa_pkcs1v15'}, 'signature': signature})\n"
        "sd = cms.SignedData({'version': 'v1', 'digest_algorithms': [{'algorithm': 'sha256'}],\n"
        "    'encap_content_info': {'content_type': 'data', 'content': data},\n"
        "    'certificates': [leaf, root], 'signer_infos': [si]})\n"
        "open('" + out + "', 'wb').write(cms.ContentInfo({'content_type': 'signed_data', 'content': sd}).dump())\n"
        "print('ok')\n";
    ASSERT_EQ("ok\n", python(script));
    std::string log;
    EXPECT_TRUE(sh("openssl cms -verify -binary -inform DER -in " + out + " -CAfile " + ca() + " -out /dev/null 2>&1",
                   &log))
        << log;
  }

protected:
  // The window over `sig`, built as the tree builds it, and shown.
  SignatureAttributesDialog* open(const SigInfo* sig)
  {
    dialog.reset(new SignatureAttributesDialog(nullptr));
    EXPECT_TRUE(dialog->buildView(sig));
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    return dialog.get();
  }

  std::unique_ptr<SignatureAttributesDialog> dialog;
};

// ---------------------------------------------------------------- the window's text

// Each attribute the engine reads gives its name, its value and an empty
// paragraph, trimmed, in the engine's order; as many attributes as
// asn1crypto counts in the signer info; openssl's signing time is the one
// asn1crypto reads; the view starts at the top.
TEST_F(SigAttrDialogE2E, EachAttributeGivesNameValueAndAnEmptyParagraph)
{
  guitest::StepShots shots;
  struct Case {
    const char* name;
    const char* file;
    void (SigAttrDialogE2E::*make)(const std::string&);
  };
  const Case cases[] = {{"openssl", "peer.p7m", &SigAttrDialogE2E::opensslCades},
                        {"core", "core.p7m", &SigAttrDialogE2E::coreCadesT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    (this->*c.make)(c.file);
    ASSERT_FALSE(HasFatalFailure());
    const std::string counted = python(std::string("from asn1crypto import cms\n"
                                                   "ci = cms.ContentInfo.load(open('") +
                                       c.file +
                                       "','rb').read())\n"
                                       "a = ci['content']['signer_infos'][0]['signed_attrs']\n"
                                       "print(len(a))\n"
                                       "for x in a:\n"
                                       "    if x['type'].native == 'signing_time':\n"
                                       "        print(x['values'][0].native.strftime('%Y.%m.%d %H:%M:%S'))\n");
    const QStringList oracle = QString::fromStdString(counted).trimmed().split('\n');
    ASSERT_EQ(2, oracle.size()) << counted;
    SigInfo* sig = nullptr;
    Verified v = verifyFirst(c.file, sig);
    ASSERT_NE(nullptr, sig);
    QList<QPair<QString, QString>> pairs;
    ASSERT_LE(engine->getSignatureSignedAttributes(sig, pairs), 10);
    ASSERT_EQ(oracle[0].toInt(), pairs.size());

    SignatureAttributesDialog* d = open(sig);
    shots.shoot(d, QString::fromLatin1(c.name));
    const QTextEdit* edit = textOf(d);
    ASSERT_NE(nullptr, edit);
    const QStringList shown = paragraphs(edit);
    ASSERT_EQ(3 * pairs.size(), shown.size()) << edit->toPlainText().toStdString();
    for (int i = 0; i < pairs.size(); ++i) {
      EXPECT_EQ(pairs[i].first.trimmed(), shown[3 * i]);
      EXPECT_EQ(pairs[i].second.trimmed(), shown[3 * i + 1]);
      EXPECT_EQ(QString(), shown[3 * i + 2]);
    }
    // The signing time openssl wrote, as asn1crypto reads it, follows its name.
    const int at = shown.indexOf(QStringLiteral("Deklarowany czas złożenia podpisu (Signing time)"));
    ASSERT_GE(at, 0) << edit->toPlainText().toStdString();
    EXPECT_TRUE(shown[at + 1].contains(oracle[1])) << shown[at + 1].toStdString() << " / " << oracle[1].toStdString();
    EXPECT_EQ(0, edit->textCursor().position());
    EXPECT_EQ(0, edit->verticalScrollBar()->value());
    EXPECT_TRUE(edit->isReadOnly());
    EXPECT_FALSE(edit->acceptRichText());
    EXPECT_EQ(QTextEdit::NoWrap, edit->lineWrapMode());
    dialog.reset();
  }
}

// A content hint whose description looks like markup and ends in blanks and
// line breaks: the engine's value carries them, the window shows the value
// trimmed and as plain text, the markup's characters included.
TEST_F(SigAttrDialogE2E, ValuesAreTrimmedAndNeverRendered)
{
  guitest::StepShots shots;
  SUITE_NEED(opstest::havePythonModule("cryptography"), "no python3 module cryptography", "python3-cryptography");
  pythonContentHint("hint.p7m", "'<b>Opis</b> \\n\\n  '");
  ASSERT_FALSE(HasFatalFailure());
  SigInfo* sig = nullptr;
  Verified v = verifyFirst("hint.p7m", sig);
  ASSERT_NE(nullptr, sig);
  QList<QPair<QString, QString>> pairs;
  ASSERT_LE(engine->getSignatureSignedAttributes(sig, pairs), 10);
  ASSERT_EQ(5, pairs.size()) << report();
  int hint = -1;
  for (int i = 0; i < pairs.size(); ++i)
    if (pairs[i].first == QStringLiteral("Content hint"))
      hint = i;
  ASSERT_GE(hint, 0);
  const QString raw = pairs[hint].second;
  ASSERT_TRUE(raw.endsWith(QStringLiteral(" \n\n  "))) << raw.toStdString();

  SignatureAttributesDialog* d = open(sig);
  shots.shoot(d, QStringLiteral("content-hint"));
  const QStringList shown = paragraphs(textOf(d));
  ASSERT_EQ(15, shown.size()) << shown.join('|').toStdString();
  EXPECT_EQ(QStringLiteral("Content hint"), shown[3 * hint]);
  EXPECT_EQ(raw.trimmed(), shown[3 * hint + 1]);
  EXPECT_EQ(QStringLiteral("OID 1.2.840.113549.1.7.1: <b>Opis</b>"), shown[3 * hint + 1]);
  EXPECT_TRUE(textOf(d)->toPlainText().contains(QStringLiteral("<b>Opis</b>")));
  for (const QString& p : shown)
    EXPECT_EQ(p.trimmed(), p);
}

// No signed attributes: an empty text, and the window still runs; OK
// accepts it, Escape rejects it.
TEST_F(SigAttrDialogE2E, NoSignedAttributesGiveAnEmptyTextAndTheWindowRuns)
{
  guitest::StepShots shots;
  opensslNoAttributes("noattr.p7m");
  ASSERT_FALSE(HasFatalFailure());
  SigInfo* sig = nullptr;
  Verified v = verifyFirst("noattr.p7m", sig);
  ASSERT_NE(nullptr, sig);

  struct Case {
    const char* name;
    bool escape;
    int result;
  };
  for (const Case& c : {Case{"ok", false, QDialog::Accepted}, Case{"escape", true, QDialog::Rejected}}) {
    SCOPED_TRACE(c.name);
    SignatureAttributesDialog d(nullptr);
    ASSERT_TRUE(d.buildView(sig));
    QString seen = QStringLiteral("unseen");
    guitest::ModalAnswerer answer([&](QWidget* w) {
      seen = textOf(w)->toPlainText();
      shots.shoot(w, QStringLiteral("empty-") + QString::fromLatin1(c.name));
      if (c.escape)
        QTest::keyClick(w, Qt::Key_Escape);
      else
        w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(c.result, d.exec());
    EXPECT_EQ(1, answer.dialogs);
    EXPECT_EQ(QString(), seen);
  }
}

// The form's texts, the window's title and limits; after a language change
// the labels carry the English catalogue's texts and the pictures no text.
TEST_F(SigAttrDialogE2E, FormTextsAndLanguageChange)
{
  guitest::StepShots shots;
  SignatureAttributesDialog* d = open(nullptr);
  shots.shoot(d, QStringLiteral("polish"));
  const auto label = [&](const char* name) { return d->findChild<QLabel*>(QString::fromLatin1(name)); };
  auto* group = d->findChild<QGroupBox*>(QStringLiteral("groupBox"));
  ASSERT_NE(nullptr, group);
  for (const char* name : {"labelTitle", "labelTextInfo", "label", "label_2", "labelIconInfo"})
    ASSERT_NE(nullptr, label(name)) << name;
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), d->windowTitle());
  EXPECT_EQ(QSize(650, 550), d->minimumSize());
  EXPECT_EQ(QSize(1000, 1000), d->maximumSize());
  EXPECT_EQ(10, qRound(textOf(d)->tabStopDistance()));
  EXPECT_EQ(QString(), textOf(d)->toPlainText());
  const struct {
    const char* name;
    const char* text;
  } texts[] = {{"labelTitle", "Atrybuty podpisu"},
               {"label", "Ostrzeżenie"},
               {"labelTextInfo",
                "Dane zawarte w atrybutach podpisu elektronicznego nie mogą być jednoznacznie interpretowane przez "
                "aplikację weryfikującą podpis. Ich interpretacja należy do użytkownika."}};
  for (const auto& t : texts)
    EXPECT_EQ(QString::fromUtf8(t.text), label(t.name)->text()) << t.name;
  EXPECT_EQ(QStringLiteral("Atrybuty podpisane"), group->title());
  label("label_2")->setText(QStringLiteral("x"));

  QTranslator translator;
  ASSERT_TRUE(MVGuiUtils::switchTranslator(translator, QStringLiteral("morvelan_en.qm")));
  QCoreApplication::processEvents();
  for (const auto& t : texts) {
    const QString english = QCoreApplication::translate("SignatureAttributesDialog", t.text);
    EXPECT_NE(QString::fromUtf8(t.text), english) << "the English catalogue lacks " << t.text;
    EXPECT_EQ(english, label(t.name)->text()) << t.name;
  }
  EXPECT_EQ(QCoreApplication::translate("SignatureAttributesDialog", "Atrybuty podpisane"), group->title());
  EXPECT_NE(QStringLiteral("Atrybuty podpisane"), group->title());
  EXPECT_EQ(QString(), label("label_2")->text());
  EXPECT_EQ(QString(), label("labelIconInfo")->text());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), d->windowTitle());
  shots.shoot(d, QStringLiteral("english"));
  QCoreApplication::removeTranslator(&translator);
  QCoreApplication::processEvents();
  EXPECT_EQ(QStringLiteral("Atrybuty podpisu"), label("labelTitle")->text());
}

// The item class of signed attributes: type 0, and its build operations add
// nothing.
TEST(SignAttrItem, HasTypeZeroAndBuildsNothing)
{
  SignAttrQTreeWidgetItem item(nullptr);
  EXPECT_EQ(0, item.type());
  QTreeWidgetItem parent;
  item.buildSignAttrView(nullptr, &parent);
  item.buildSignAttrSubTree(nullptr, &parent);
  EXPECT_EQ(0, parent.childCount());
  EXPECT_EQ(0, item.childCount());
}

// ---------------------------------------------------------------- a low desktop

// The child half: both windows built on the child's 1024x768 screen report
// their limits and place.
TEST(SigAttrLowDesktopChild, DISABLED_Geometry)
{
  ASSERT_NE(nullptr, std::getenv("SIGNER_CHILD_OUT")) << "a SigAttrLowDesktop test starts this one";
  ASSERT_EQ(nullptr, qApp);
  const QByteArray display = qgetenv("SIGNER_CHILD_DISPLAY");
  std::vector<QByteArray> args = {"qtgui_tests", "-display", display};
  std::vector<char*> argv;
  for (QByteArray& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  QApplication app(argc, argv.data());
  const auto report = [](const char* name, QDialog& d) {
    const QString key = QString::fromLatin1(name);
    signertest::ChildProgram::report(key + QStringLiteral("-min"), QString::number(d.minimumHeight()));
    signertest::ChildProgram::report(key + QStringLiteral("-height"), QString::number(d.height()));
    d.show();
    guitest::spinUntil([&] { return d.isVisible(); }, 3000);
    signertest::ChildProgram::report(key + QStringLiteral("-place"), QStringLiteral("%1 %2 %3 %4")
                                                                           .arg(d.x())
                                                                           .arg(d.y())
                                                                           .arg(d.width())
                                                                           .arg(d.height()));
    if (const char* shot = std::getenv("SIGATTR_SHOT"))
      d.grab().save(QString::fromLocal8Bit(shot) + key + QStringLiteral(".png"), "PNG");
  };
  signertest::ChildProgram::report(QStringLiteral("screen"),
                                   QString::number(QGuiApplication::primaryScreen()->geometry().height()));
  SignatureAttributesDialog attributes(nullptr);
  report("attributes", attributes);
  CertDialog certificate(nullptr, nullptr);
  report("certificate", certificate);
}

// 768 is below 900: both windows are at least 768 - 120 = 648 high, as
// high as that at least, and centred on the screen.
TEST(SigAttrLowDesktop, WindowsAreAtLeast648HighAndCentred)
{
  ASSERT_NE(nullptr, qApp);
  guitest::StepShots shots;
  suitetest::ScratchDir scratch;
  const QString prefix = shots.dir() + QStringLiteral("/01-low-desktop-");
  const signertest::ChildRun run =
      signertest::runChildHalf("SigAttrLowDesktopChild.DISABLED_Geometry", {}, scratch.file("out"),
                               {{QStringLiteral("SIGATTR_SHOT"), prefix}}, QStringLiteral("1024x768x24"));
  ASSERT_EQ(0, run.exitCode) << run.output.toStdString();
  EXPECT_EQ(QStringLiteral("768"), run.value(QStringLiteral("screen")));
  for (const char* name : {"attributes", "certificate"}) {
    SCOPED_TRACE(name);
    const QString key = QString::fromLatin1(name);
    EXPECT_EQ(QStringLiteral("648"), run.value(key + QStringLiteral("-min")));
    EXPECT_GE(run.value(key + QStringLiteral("-height")).toInt(), 648);
    // Centred on the screen as QDialog::adjustPosition centres: with no
    // window manager's frames to measure, it allows 10 by 40 pixels for one.
    const QStringList place = run.value(key + QStringLiteral("-place")).split(' ');
    ASSERT_EQ(4, place.size());
    EXPECT_EQ(512 - place[2].toInt() / 2 - 10, place[0].toInt());
    EXPECT_EQ(384 - place[3].toInt() / 2 - 40, place[1].toInt());
    const QImage image(prefix + key + QStringLiteral(".png"));
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.height(), 648);
    EXPECT_FALSE(guitest::StepShots::oneColour(image));
  }
}

// ---------------------------------------------------------------- the Escape filter

class LineEscapeFilter : public guitest::GuiTest {};

// In a shown dialog: Escape in the watched line emits once and the dialog
// stays open; letters reach the line; the Escape release passes the filter.
// The control: in a line without the filter, Escape closes the dialog.
TEST_F(LineEscapeFilter, EscapeEmitsOnceAndTheDialogStays)
{
  guitest::StepShots shots;
  for (const bool filtered : {true, false}) {
    SCOPED_TRACE(filtered);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* line = new QLineEdit(&dialog);
    layout->addWidget(line);
    auto* filter = new TextQLineEditFilter(&dialog);
    if (filtered)
      line->installEventFilter(filter);
    QSignalSpy cleared(filter, &TextQLineEditFilter::requireLineCleared);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    line->setFocus();
    QTest::keyClicks(line, QStringLiteral("abc"));
    EXPECT_EQ(QStringLiteral("abc"), line->text());
    shots.shoot(&dialog, filtered ? QStringLiteral("filtered") : QStringLiteral("plain"));
    QTest::keyClick(line, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(filtered ? 1 : 0, cleared.count());
    EXPECT_EQ(filtered, dialog.isVisible());
    // The signal asks; the line is emptied only by whoever listens.
    EXPECT_EQ(QStringLiteral("abc"), line->text());
  }
}

// Directly: only a press of Escape is taken; its release, other keys and
// other events pass, whatever object is watched.
TEST_F(LineEscapeFilter, OnlyTheEscapePressIsTaken)
{
  TextQLineEditFilter filter;
  QSignalSpy cleared(&filter, &TextQLineEditFilter::requireLineCleared);
  QObject other;
  struct Case {
    const char* name;
    QEvent::Type type;
    int key;
    bool taken;
  };
  const Case cases[] = {{"escape press", QEvent::KeyPress, Qt::Key_Escape, true},
                        {"escape release", QEvent::KeyRelease, Qt::Key_Escape, false},
                        {"return press", QEvent::KeyPress, Qt::Key_Return, false},
                        {"letter press", QEvent::KeyPress, Qt::Key_A, false}};
  int emitted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QKeyEvent event(c.type, c.key, Qt::NoModifier);
    EXPECT_EQ(c.taken, filter.eventFilter(&other, &event));
    emitted += c.taken ? 1 : 0;
    EXPECT_EQ(emitted, cleared.count());
  }
  QEvent focus(QEvent::FocusIn);
  EXPECT_FALSE(filter.eventFilter(&other, &focus));
  EXPECT_EQ(emitted, cleared.count());
}

// ---------------------------------------------------------------- the tree's actions

// A processed-files tree holding the verification row the engine built for
// the core's time-stamped signature, with the certificate and attributes
// entries in its context menu.
class TreeCertActionsE2E : public SigAttrDialogE2E {
protected:
  void SetUp() override
  {
    SigAttrDialogE2E::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    coreCadesT("stamped.p7m");
    ASSERT_FALSE(HasFatalFailure());
    tree.reset(new QtGuiSelectedFilesTreeWidget);
    tree->initCustomComponenets();
    tree->setContextMenuItems({QtGuiSelectedFilesTreeWidget::ShowCrt, QtGuiSelectedFilesTreeWidget::SigAttr});
    tree->resize(900, 600);
    tree->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tree.get()));
    MVResultEvent event;
    event.task = wizardTask("stamped.p7m");
    ASSERT_LE(engine->verifySignature(event.task, &event), 10) << report();
    ASSERT_NE(nullptr, event.treeItem);
    tree->setResult(&event);
    ASSERT_EQ(1, tree->topLevelItemCount());
    row = tree->topLevelItem(0);
    tree->expandAll();
    const auto sigs = verifytest::signatureItems(row);
    ASSERT_FALSE(sigs.empty());
    signature = sigs.front();
    std::vector<QTreeWidgetItem*> stamps;
    collect(signature, rt::TimeStampItem, stamps);
    ASSERT_FALSE(stamps.empty()) << "the core's CAdES-T signature has no time-stamp row";
    stamp = stamps.front();
  }
  void TearDown() override
  {
    tree.reset();
    SigAttrDialogE2E::TearDown();
  }

  void select(QTreeWidgetItem* item)
  {
    tree->clearSelection();
    item->setSelected(true);
    tree->scrollToItem(item);
  }
  // Right-click on `item` and the entry `text` of the menu.
  void fromMenu(QTreeWidgetItem* item, const QString& text)
  {
    const QPoint at = tree->visualItemRect(item).center();
    bool chosen = false;
    // A timer of this scope: it never fires once the menu's call is over.
    QTimer choose;
    choose.setSingleShot(true);
    QObject::connect(&choose, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(nullptr, menu);
      QAction* entry = nullptr;
      for (QAction* a : menu->actions())
        if (a->text() == text)
          entry = a;
      if (entry == nullptr) {
        menu->close();
        ADD_FAILURE() << "no entry " << text.toStdString();
        return;
      }
      chosen = true;
      menu->setActiveAction(entry);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    choose.start(50);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(tree->viewport(), &event);
    EXPECT_TRUE(chosen) << text.toStdString();
  }
  QList<QTreeWidgetItem*> selection() const { return tree->selectedItems(); }

  std::unique_ptr<QtGuiSelectedFilesTreeWidget> tree;
  QTreeWidgetItem* row = nullptr;
  QTreeWidgetItem* signature = nullptr;
  QTreeWidgetItem* stamp = nullptr;
};

// "Pokaż certyfikat" from the file's row, by the menu and by call: the first
// signature's signer opens (its subject in the dialog), and the signature
// row becomes the selection; from the time-stamp row, the time-stamping
// authority's certificate.
TEST_F(TreeCertActionsE2E, CertificateOfTheSignerAndOfTheTimeStamp)
{
  guitest::StepShots shots;
  shots.shoot(tree.get(), QStringLiteral("verified-row"));
  struct Case {
    const char* name;
    QTreeWidgetItem* from;
    QTreeWidgetItem* selected;
    const char* subject;
    bool menu;
  };
  const Case cases[] = {{"file-row-menu", row, signature, "Forms leaf", true},
                        {"file-row-call", row, signature, "Forms leaf", false},
                        {"stamp-row-menu", stamp, stamp, "Forms tsa", true},
                        {"stamp-row-call", stamp, stamp, "Forms tsa", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStringList subject;
    QString className;
    guitest::ModalAnswerer answer([&](QWidget* w) {
      className = QString::fromLatin1(w->metaObject()->className());
      subject = rowChildren(w, QStringLiteral("Podmiot"));
      shots.shoot(w, QString::fromLatin1(c.name));
      qobject_cast<QDialog*>(w)->reject();
    });
    select(c.from);
    if (c.menu)
      fromMenu(c.from, QStringLiteral("Pokaż certyfikat"));
    else
      tree->onSaveCrtAction();
    EXPECT_EQ(1, answer.dialogs);
    EXPECT_EQ(QStringLiteral("CertDialog"), className);
    EXPECT_TRUE(anyEndsWith(subject, QStringLiteral(": ") + QString::fromLatin1(c.subject)))
        << subject.join('|').toStdString();
    EXPECT_EQ(QList<QTreeWidgetItem*>{c.selected}, selection());
  }
}

// A signature row without its signature information asks for a signature;
// a top-level row of another type, and no selection, do nothing.
TEST_F(TreeCertActionsE2E, RowsWithoutACertificate)
{
  guitest::StepShots shots;
  auto* bare = new QTreeWidgetItem(row, rt::SignatureItem);
  bare->setText(0, QStringLiteral("bez informacji"));
  {
    guitest::ModalAnswerer answer;
    select(bare);
    tree->onSaveCrtAction();
    ASSERT_EQ(1u, answer.boxes.size());
    EXPECT_EQ(QString::fromUtf8("Wybierz podpis, dla którego chcesz sprawdzić certyfikat."), answer.boxes[0].text);
    EXPECT_EQ(QList<QTreeWidgetItem*>{bare}, selection());
  }
  auto* other = new QTreeWidgetItem(QStringList(QStringLiteral("inny wiersz")));
  tree->addTopLevelItem(other);
  shots.shoot(tree.get(), QStringLiteral("other-rows"));
  for (const bool menu : {false, true}) {
    SCOPED_TRACE(menu);
    guitest::ModalAnswerer answer;
    select(other);
    if (menu) {
      fromMenu(other, QStringLiteral("Pokaż certyfikat"));
      fromMenu(other, QString::fromUtf8("Pokaż atrybuty podpisu"));
    } else {
      tree->onSaveCrtAction();
      tree->onSigAttrAction();
    }
    EXPECT_EQ(0, answer.dialogs);
    EXPECT_EQ(QList<QTreeWidgetItem*>{other}, selection());
  }
  guitest::ModalAnswerer answer;
  tree->clearSelection();
  tree->onSaveCrtAction();
  tree->onSigAttrAction();
  EXPECT_EQ(0, answer.dialogs);
}

// "Pokaż atrybuty podpisu" from a child row of the signature (its details)
// and from the file's row: the attributes window of that signature, with the
// signature row selected.
TEST_F(TreeCertActionsE2E, AttributesFromAChildOfTheSignature)
{
  guitest::StepShots shots;
  QTreeWidgetItem* details = verifytest::childOfType(signature, rt::DetailsItem);
  ASSERT_NE(nullptr, details);
  struct Case {
    const char* name;
    QTreeWidgetItem* from;
    bool menu;
  };
  const Case cases[] = {{"details-menu", details, true}, {"details-call", details, false}, {"file-row-call", row, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString className;
    QStringList shown;
    guitest::ModalAnswerer answer([&](QWidget* w) {
      className = QString::fromLatin1(w->metaObject()->className());
      if (const QTextEdit* edit = textOf(w))
        shown = paragraphs(edit);
      shots.shoot(w, QString::fromLatin1(c.name));
      qobject_cast<QDialog*>(w)->accept();
    });
    select(c.from);
    if (c.menu)
      fromMenu(c.from, QString::fromUtf8("Pokaż atrybuty podpisu"));
    else
      tree->onSigAttrAction();
    EXPECT_EQ(1, answer.dialogs);
    EXPECT_EQ(QStringLiteral("SignatureAttributesDialog"), className);
    EXPECT_TRUE(shown.contains(QString::fromUtf8("Deklarowany czas złożenia podpisu (Signing time)")))
        << shown.join('|').toStdString();
    EXPECT_EQ(QList<QTreeWidgetItem*>{signature}, selection());
  }
}

}  // namespace
