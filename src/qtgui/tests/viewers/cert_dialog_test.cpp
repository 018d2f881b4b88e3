// The certificate dialog over certificates the openssl command line made (an
// RSA one of version 1 without extensions, an EC one with many): issuer,
// subject, validity and serial number as openssl prints them, one extension
// row per extension asn1crypto reads, in order and with its criticality; a
// certificate of empty fields and none at all open without a fault; the
// export writes the certificate's DER under the name the user chose (".crt"
// added where missing), reports a file that cannot be opened and does nothing on
// cancel; without a certificate Export is disabled; the title follows a
// language change. Pictures per step.
#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTranslator>
#include <QTreeWidgetItem>

#include <map>
#include <memory>
#include <string>

#include "engine/MrvGuiCtx.h"
#include "gui_support.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "signcert.h"
#include "suite_cli.h"
#include "viewers/CertDialog.h"
#include "viewers/CertificateTreeWidget.h"
#include "viewers/viewers_fixture.h"

namespace {

// The certificates, made once.
struct Material {
  Material()
  {
    suitetest::writeFile(dir.file("plain.cnf"), std::string("[req]\ndistinguished_name=dn\n[dn]\n"));
    suitetest::writeFile(dir.file("many.cnf"), std::string(R"([req]
distinguished_name=dn
x509_extensions=many
[dn]
[many]
basicConstraints=critical,CA:true,pathlen:2
keyUsage=critical,digitalSignature,keyCertSign
extendedKeyUsage=clientAuth,emailProtection
subjectKeyIdentifier=hash
authorityKeyIdentifier=keyid:always
subjectAltName=email:jan@example.org,DNS:example.org
certificatePolicies=1.3.6.1.4.1.32473.1.2
crlDistributionPoints=URI:http://example.org/ca.crl
authorityInfoAccess=OCSP;URI:http://example.org/ocsp
1.3.6.1.5.5.7.1.3=DER:30143008060604008e4601013008060604008e460104
)"));
    const char* steps[] = {
        "openssl req -x509 -config plain.cnf -newkey rsa:2048 -nodes -keyout rsa.key "
        "-subj '/C=PL/O=Urz\xc4\x85"
        "d Testowy/CN=Certyfikat RSA' -days 30 -set_serial 0x0A1B -outform DER -out rsa.der",
        "openssl req -x509 -config many.cnf -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout ec.key "
        "-subj '/C=PL/O=Org EC/CN=Certyfikat EC' -days 60 -set_serial 0x00F1E2D3C4 -outform DER -out ec.der",
    };
    for (const char* s : steps) {
      std::string log;
      if (!suitetest::run(dir, s, log))
        failed += std::string(s) + "\n" + log;
    }
  }
  suitetest::ScratchDir dir;
  std::string failed;
};

class CertDialogE2E : public viewerstest::WithMaterial<Material, guitest::GuiTest> {
protected:
  void SetUp() override
  {
    WithMaterial::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    engine.reset(new MrvGuiCtx);
    engine->settings->DontUseNativeFileDialogs = true;
  }
  void TearDown() override
  {
    engine.reset();
    guitest::GuiTest::TearDown();
  }

  const suitetest::ScratchDir& dir() const { return material_->dir; }
  std::unique_ptr<SignedCertificate> load(const std::string& name) const { return viewerstest::loadDer(dir(), name); }
  std::string says(const std::string& command) const { return viewerstest::opensslSays(dir(), command); }
  // A validity bound as "yyyy-MM-dd hh:mm:ss (UTC)", from openssl's text.
  std::string bound(const std::string& der, const char* which) const
  {
    return says("date -u -d \"$(openssl x509 -inform DER -in " + der + " -noout -" + which +
                " | cut -d= -f2)\" '+%Y-%m-%d %H:%M:%S (UTC)'");
  }

  static CertificateTreeWidget* treeOf(const QWidget* dialog)
  {
    return dialog->findChild<CertificateTreeWidget*>(QStringLiteral("certificateTreeWidget"));
  }
  static QTreeWidgetItem* topRow(const QWidget* dialog, const QString& text)
  {
    CertificateTreeWidget* tree = treeOf(dialog);
    for (int i = 0; tree != nullptr && i < tree->topLevelItemCount(); ++i)
      if (tree->topLevelItem(i)->text(0) == text)
        return tree->topLevelItem(i);
    return nullptr;
  }
  static QStringList children(const QTreeWidgetItem* item)
  {
    QStringList out;
    for (int i = 0; item != nullptr && i < item->childCount(); ++i)
      out << item->child(i)->text(0);
    return out;
  }
  static QAbstractButton* button(const QWidget* dialog, QDialogButtonBox::StandardButton which)
  {
    auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return box != nullptr ? box->button(which) : nullptr;
  }

  std::unique_ptr<MrvGuiCtx> engine;
};

// Both certificates: the rows in their order, the names, validity, version
// and serial number openssl prints, and one extension row per extension
// asn1crypto reads, in order, with its criticality; the extensions start
// collapsed, the other rows expanded.
TEST_F(CertDialogE2E, ShowsTheCertificateFieldByField)
{
  guitest::StepShots shots;
  struct Case {
    const char* file;
    const char* issuerCn;
    const char* version;
    const char* serial;
    const char* keyNeedle;
  };
  const Case cases[] = {{"rsa.der", "Certyfikat RSA", "1", "0A1B (HEX)", "2048"},
                        {"ec.der", "Certyfikat EC", "3", "F1E2D3C4 (HEX)", "256"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    auto cert = load(c.file);
    ASSERT_NE(nullptr, cert);
    CertDialog dialog(cert.get(), nullptr);
    // The dialog keeps no pointer to the certificate.
    cert.reset();
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    shots.shoot(&dialog, QString::fromLatin1(c.file));

    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog.windowTitle());
    EXPECT_EQ(Qt::ApplicationModal, dialog.windowModality());
    EXPECT_EQ(QStringLiteral("Eksportuj"), button(&dialog, QDialogButtonBox::Save)->text());
    EXPECT_EQ(QStringLiteral("Zamknij"), button(&dialog, QDialogButtonBox::Close)->text());
    CertificateTreeWidget* tree = treeOf(&dialog);
    ASSERT_NE(nullptr, tree);
    EXPECT_TRUE(tree->isHeaderHidden());
    QStringList tops;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      tops << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(QStringList({QStringLiteral("Wystawca"), QStringLiteral("Podmiot"), QString::fromUtf8("Ważność"),
                           QStringLiteral("Klucz publiczny"), QStringLiteral("Wersja certyfikatu"),
                           QStringLiteral("Numer seryjny"), QStringLiteral("Rozszerzenia")}),
              tops);
    for (int i = 0; i + 1 < tree->topLevelItemCount(); ++i)
      EXPECT_TRUE(tree->topLevelItem(i)->isExpanded()) << tops[i].toStdString();
    EXPECT_FALSE(topRow(&dialog, QStringLiteral("Rozszerzenia"))->isExpanded());

    // Self-issued: the same name twice, each value as openssl prints it.
    const std::string name =
        says(std::string("openssl x509 -inform DER -in ") + c.file +
             " -noout -subject -nameopt multiline,utf8,-esc_msb | sed -n 's/^ \\+[a-zA-Z]* *= *//p'");
    const QStringList values = QString::fromStdString(name).split('\n');
    ASSERT_EQ(3, values.size()) << name;
    for (const char* heading : {"Wystawca", "Podmiot"}) {
      const QStringList attrs = children(topRow(&dialog, QString::fromLatin1(heading)));
      ASSERT_EQ(3, attrs.size()) << heading;
      for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(attrs[i].endsWith(QStringLiteral(": ") + values[i])) << attrs[i].toStdString();
    }
    EXPECT_EQ(QString::fromUtf8(c.issuerCn), values[2]);
    EXPECT_EQ(QStringList({QStringLiteral("ważny od : ") + QString::fromStdString(bound(c.file, "startdate")),
                           QStringLiteral("ważny do : ") + QString::fromStdString(bound(c.file, "enddate"))}),
              children(topRow(&dialog, QString::fromUtf8("Ważność"))));
    const QStringList key = children(topRow(&dialog, QStringLiteral("Klucz publiczny")));
    ASSERT_EQ(1, key.size());
    EXPECT_TRUE(key[0].contains(QString::fromLatin1(c.keyNeedle))) << key[0].toStdString();
    EXPECT_EQ(QStringList(QString::fromLatin1(c.version)),
              children(topRow(&dialog, QStringLiteral("Wersja certyfikatu"))));
    EXPECT_EQ(QStringList(QString::fromLatin1(c.serial)), children(topRow(&dialog, QStringLiteral("Numer seryjny"))));

    // The extensions asn1crypto reads: identifier and criticality, in order.
    const std::string listed = says(std::string("/usr/bin/python3 -c \"\n"
                                                "from asn1crypto import x509\n"
                                                "c = x509.Certificate.load(open('") +
                                    c.file +
                                    "','rb').read())\n"
                                    "for e in c['tbs_certificate']['extensions'] or []:\n"
                                    "    print(e['extn_id'].dotted, int(e['critical'].native))\n\"");
    const QStringList expected = listed.empty() ? QStringList() : QString::fromStdString(listed).split('\n');
    QTreeWidgetItem* extensions = topRow(&dialog, QStringLiteral("Rozszerzenia"));
    ASSERT_NE(nullptr, extensions);
    ASSERT_EQ(expected.size(), extensions->childCount()) << listed;
    for (int i = 0; i < expected.size(); ++i) {
      const QStringList oidAndCritical = expected[i].split(' ');
      const QString header = extensions->child(i)->text(0);
      const QString criticality =
          oidAndCritical[1] == QStringLiteral("1") ? QStringLiteral(" - krytyczne") : QStringLiteral(" - niekrytyczne");
      EXPECT_TRUE(header.endsWith(criticality)) << header.toStdString();
      // Every extension of the certificates is one the view decodes.
      static const std::map<QString, const char*> kLabels = {
          {QStringLiteral("2.5.29.19"), "Podstawowe ograniczenia (BasicConstraints)"},
          {QStringLiteral("2.5.29.15"), "Zastosowanie klucza (KeyUsage)"},
          {QStringLiteral("2.5.29.37"), "Rozszerzone zastosowania klucza (ExtendedKeyUsage)"},
          {QStringLiteral("2.5.29.14"), "Identyfikator klucza podmiotu (SubjectKeyIdentifier)"},
          {QStringLiteral("2.5.29.35"), "Identyfikator klucza wystawcy (AuthorityKeyIdentifier)"},
          {QStringLiteral("2.5.29.17"), "Nazwa alternatywna podmiotu (SubjectAltName)"},
          {QStringLiteral("2.5.29.32"), "Polityki certyfikatu (CertificatePolicies)"},
          {QStringLiteral("2.5.29.31"), "Punkt dystrybucji list CRL (CrlDistibutionPoint)"},
          {QStringLiteral("1.3.6.1.5.5.7.1.1"), "Dostęp do informacji o wystawcy (AuthorityInfoAccess)"},
          {QStringLiteral("1.3.6.1.5.5.7.1.3"), "Deklaracje wystawcy certyfikatu kwalifikowanego (QcStatements)"}};
      const auto label = kLabels.find(oidAndCritical[0]);
      ASSERT_NE(kLabels.end(), label) << oidAndCritical[0].toStdString();
      EXPECT_EQ(QString::fromUtf8(label->second) + criticality, header);
      EXPECT_GT(extensions->child(i)->childCount(), 0) << header.toStdString();
      if (oidAndCritical[0] == QStringLiteral("1.3.6.1.5.5.7.1.3")) {
        EXPECT_EQ(QStringList({QStringLiteral("Certyfikat jest certyfikatem kwalifikowanym"),
                               QString::fromUtf8("Klucz publiczny znajduje się na QSCD")}),
                  children(extensions->child(i)));
      }
    }
    if (std::string(c.file) == "ec.der") {
      EXPECT_EQ(10, extensions->childCount());
      extensions->setExpanded(true);
      tree->scrollToItem(extensions);
      shots.shoot(&dialog, QStringLiteral("ec-extensions"));
    }
  }
}

// No certificate, and a certificate of empty fields: the dialog opens and
// closes without a fault; without a certificate the tree is empty and Export
// is disabled (nothing can be encoded), and the dialog still closes.
TEST_F(CertDialogE2E, MissingFieldsAndNoCertificate)
{
  guitest::StepShots shots;
  {
    SignedCertificate empty;
    CertDialog dialog(&empty, nullptr);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    shots.shoot(&dialog, QStringLiteral("empty-fields"));
    ASSERT_NE(nullptr, topRow(&dialog, QStringLiteral("Rozszerzenia")));
    EXPECT_EQ(0, topRow(&dialog, QStringLiteral("Rozszerzenia"))->childCount());
    EXPECT_EQ(0, topRow(&dialog, QStringLiteral("Podmiot"))->childCount());
  }
  CertDialog dialog(nullptr, nullptr);
  EXPECT_EQ(0, treeOf(&dialog)->topLevelItemCount());
  int certDialogs = 0;
  bool saveEnabled = true;
  guitest::ModalAnswerer answer([&](QWidget* w) {
    if (qobject_cast<CertDialog*>(w) != nullptr && ++certDialogs == 1) {
      shots.shoot(w, QStringLiteral("no-certificate"));
      saveEnabled = button(w, QDialogButtonBox::Save)->isEnabled();
      QTimer::singleShot(0, button(w, QDialogButtonBox::Close), &QAbstractButton::click);
    } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->accept();
    } else {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
    }
  });
  EXPECT_EQ(QDialog::Rejected, dialog.exec());
  EXPECT_FALSE(saveEnabled);
  EXPECT_EQ(1, certDialogs);
  EXPECT_TRUE(answer.boxes.empty());
}

// The export: the file dialog's answer, the file written, the message and
// how the dialog ends; the written file is the certificate's DER.
TEST_F(CertDialogE2E, ExportWritesTheDerUnderTheChosenName)
{
  guitest::StepShots shots;
  const QString folder = QString::fromStdString(home.file("export"));
  ASSERT_TRUE(QDir().mkpath(folder));
  // A name in a folder that does not exist: the file does not open (also
  // not for root), and a file that does not exist has no write permission.
  const QString missing = folder + "/brak/plik.crt";
  struct Case {
    const char* name;
    QString chosen;  // empty: the file dialog is cancelled
    QString written;
    QString message;
    int result;
  };
  const Case cases[] = {
      {"cancel", QString(), QString(), QString(), QDialog::Rejected},
      {"no-suffix", folder + "/moj", folder + "/moj.crt",
       QString::fromUtf8("Certyfikat został poprawnie zapisany do pliku:\n") + folder + "/moj.crt", QDialog::Accepted},
      {"suffix", folder + "/gotowy.crt", folder + "/gotowy.crt",
       QString::fromUtf8("Certyfikat został poprawnie zapisany do pliku:\n") + folder + "/gotowy.crt",
       QDialog::Accepted},
      {"upper-suffix", folder + "/WIELKIE.CRT", folder + "/WIELKIE.CRT.crt",
       QString::fromUtf8("Certyfikat został poprawnie zapisany do pliku:\n") + folder + "/WIELKIE.CRT.crt",
       QDialog::Accepted},
      {"missing-folder", folder + "/brak/plik", QString(),
       QString::fromUtf8("Wystapił błąd podczas otwierania pliku:\n") + missing +
           QStringLiteral("\nBrak praw do zapisu"),
       QDialog::Rejected},
  };
  const std::string der = suitetest::readFile<std::string>(dir().file("ec.der"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto cert = load("ec.der");
    ASSERT_NE(nullptr, cert);
    CertDialog dialog(cert.get(), nullptr);
    int certDialogs = 0;
    QString caption;
    guitest::ModalAnswerer answer([&](QWidget* w) {
      if (auto* files = qobject_cast<QFileDialog*>(w)) {
        caption = files->windowTitle();
        if (c.chosen.isEmpty()) {
          files->reject();
          return;
        }
        guitest::typeFileName(files, c.chosen);
        static_cast<QDialog*>(files)->accept();
      } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
        shots.shoot(w, QString::fromLatin1(c.name) + QStringLiteral("-message"));
        box->accept();
      } else if (++certDialogs == 1) {
        QTimer::singleShot(0, button(w, QDialogButtonBox::Save), &QAbstractButton::click);
      } else {
        // Back in the dialog after a cancel or a failure: it stayed open.
        shots.shoot(w, QString::fromLatin1(c.name) + QStringLiteral("-still-open"));
        qobject_cast<QDialog*>(w)->reject();
      }
    });
    EXPECT_EQ(c.result, dialog.exec());
    EXPECT_EQ(QStringLiteral("Zapisz plik"), caption);
    if (c.message.isEmpty()) {
      EXPECT_TRUE(answer.boxes.empty());
    } else {
      ASSERT_EQ(1u, answer.boxes.size());
      EXPECT_EQ(c.message, answer.boxes[0].text);
    }
    EXPECT_EQ(c.result == QDialog::Accepted ? 1 : 2, certDialogs);
    if (!c.written.isEmpty()) {
      EXPECT_EQ(der, suitetest::readFile<std::string>(c.written.toStdString()));
      // openssl reads the file back as the same certificate.
      EXPECT_EQ(says("openssl x509 -inform DER -in ec.der -noout -fingerprint -sha256"),
                says("openssl x509 -inform DER -in '" + c.written.toStdString() + "' -noout -fingerprint -sha256"));
      EXPECT_EQ(folder, MVGuiUtils::getUserLastPath());
    }
  }
  EXPECT_FALSE(QFileInfo::exists(folder + "/brak"));
}

// A language change gives the title label the catalogue's text; the buttons
// and the window title keep theirs.
TEST_F(CertDialogE2E, LanguageChangeRetitlesTheHeader)
{
  guitest::StepShots shots;
  auto cert = load("rsa.der");
  ASSERT_NE(nullptr, cert);
  CertDialog dialog(cert.get(), nullptr);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  auto* title = dialog.findChild<QLabel*>(QStringLiteral("labelTitle_2"));
  ASSERT_NE(nullptr, title);
  EXPECT_EQ(QString::fromUtf8("Szczegóły certyfikatu"), title->text());
  QTranslator translator;
  ASSERT_TRUE(MVGuiUtils::switchTranslator(translator, QStringLiteral("morvelan_en.qm")));
  QCoreApplication::processEvents();
  const QString english = QCoreApplication::translate("CertDialog", "Szczegóły certyfikatu");
  EXPECT_NE(QString::fromUtf8("Szczegóły certyfikatu"), english) << "the English catalogue lacks the title";
  EXPECT_EQ(english, title->text());
  EXPECT_EQ(QStringLiteral("Eksportuj"), button(&dialog, QDialogButtonBox::Save)->text());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog.windowTitle());
  shots.shoot(&dialog, QStringLiteral("english"));
  QCoreApplication::removeTranslator(&translator);
}

}  // namespace
