// The protection report: the user from the engine's signing certificate
// (its subject as the peer reads it, one blank after every comma), the
// encrypted file, and the recipients as the protection result page lists
// them under the file's item: only the first recipient list, a recipient
// without a readable subject as "Nieznany odbiorca", its certificate
// details one level deeper with their italic labels, every other markup of
// the texts shown as text.
#include <QImage>
#include <QTreeWidgetItem>

#include "engine/MrvGuiCtx.h"
#include "report_fixture.h"
#include "viewers/ReportSections.h"

namespace {

using reporttest::ReadReport;
using reporttest::ReportE2E;

constexpr int kReportText = Qt::UserRole + 20;
const std::string kTitle = "Raport z szyfrowania dokumentu";

QTreeWidgetItem* line(QTreeWidgetItem* parent, const QString& text, const QVariant& report = QVariant())
{
  auto* item = new QTreeWidgetItem(parent);
  item->setText(0, text);
  if (report.isValid())
    item->setData(0, kReportText, report);
  return item;
}

class ReportProtection : public ReportE2E {
protected:
  // The user's subject as the peer reads the engine's signing certificate,
  // in the RFC 2253 order of the XML form.
  std::string peerUserSubject()
  {
    SignedCertificate* certificate = nullptr;
    EXPECT_LE(engine->getUserCrt(&certificate, 1, false, false), 10) << report();
    if (certificate == nullptr)
      return std::string();
    void* der = nullptr;
    long length = 0;
    EXPECT_EQ(0, mrvGetCrtMem(certificate, &der, &length));
    suitetest::writeFile(file("user.der"),
                         std::string(static_cast<const char*>(der), static_cast<std::size_t>(length)));
    mrvDeleteBuffer(der, length);
    if (certificate != engine->userSigCert)
      mrvDeleteObject(certificate);
    std::string out;
    EXPECT_TRUE(sh("openssl x509 -inform DER -in user.der -noout -subject -nameopt RFC2253 | sed 's/^subject=//'",
                   &out))
        << out;
    return out.substr(0, out.find('\n'));
  }
};

TEST_F(ReportProtection, UserFileAndRecipientsOfTheFirstList)
{
  // The encrypted file itself, for two recipients, one of them with an
  // empty subject; the page lists it as an unknown recipient.
  issue("r1", "/C=PL/O=B, C & D/CN=Odbiorca <b>Trzy<\\/b>");
  ASSERT_FALSE(HasFatalFailure());
  must("printf 'basicConstraints=CA:FALSE\\nkeyUsage=critical,keyEncipherment\\n' > r2.cnf && "
       "openssl req -new -newkey rsa:2048 -nodes -keyout r2.key -subj '/' -out r2.csr 2>&1 && "
       "openssl x509 -req -in r2.csr -CA " + ca() + " -CAkey " + pki.dir.file("ca.key") +
       " -set_serial 0x77 -days 30 -extfile r2.cnf -out r2.pem 2>&1 && "
       "openssl cms -encrypt -binary -aes256 -in doc.txt -outform DER -out doc.txt.p7m r1.pem r2.pem && "
       "openssl cms -cmsout -print -inform DER -in doc.txt.p7m | grep -c 'd.issuerAndSerialNumber:' > rcount.txt");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ("2\n", bytes("rcount.txt"));
  QImage picture(30, 30, QImage::Format_RGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(qfile("planted.png"), "PNG"));

  QTreeWidgetItem root;
  root.setText(0, qfile("doc.txt.p7m"));
  line(&root, QStringLiteral("Wszystkie dokumenty zostały zaszyfrowane."));
  QTreeWidgetItem* list = line(&root, QString::fromUtf8("Lista odbiorców:"), QStringLiteral("RECIPIENT_LIST"));
  // The page escapes the names it writes.
  const QString r1 = QStringLiteral("CN=Odbiorca <b>Trzy</b>, O=B\\, C & D, C=PL");
  QTreeWidgetItem* first = line(list, r1, r1.toHtmlEscaped());
  line(first, QStringLiteral("Wystawca: CN=Forms Root"), QStringLiteral("<i>Wystawca</i>: CN=Forms Root, O=Forms CA"));
  line(first, QStringLiteral("bez tekstu raportu"));
  line(first, QStringLiteral("Nr"), QStringLiteral("<i>Nr seryjny certyfikatu</i>: 0FA0"));
  QTreeWidgetItem* unknown = line(list, QStringLiteral("Nieznany odbiorca"));
  line(unknown, QStringLiteral("Nr"), QStringLiteral("<i>Nr seryjny certyfikatu</i>: 77"));
  // A text left raw: its markup is shown, its file not loaded.
  line(list, QStringLiteral("x"), QString("<img src=\"" + qfile("planted.png") + "\">"));
  // A second list is not read; neither is one in other letter case.
  QTreeWidgetItem* other = line(&root, QStringLiteral("x"), QStringLiteral("recipient_list"));
  line(other, QStringLiteral("y"), QStringLiteral("Nie ten odbiorca"));
  QTreeWidgetItem* second = line(&root, QStringLiteral("x"), QStringLiteral("RECIPIENT_LIST"));
  line(second, QStringLiteral("y"), QStringLiteral("Drugi odbiorca"));

  const std::string user = peerUserSubject();
  ASSERT_FALSE(user.empty());
  const ReadReport r = write(&root, PdfRaportGenerator::Protection, "protection.pdf", QString::fromStdString(kTitle));
  expectFrame(r, kTitle);
  // One blank after every comma: the peer's RFC 2253 text with ", ".
  const std::string spaced = QString::fromStdString(user).replace(QRegularExpression(",(?! )"), ", ").toStdString();
  EXPECT_NE(std::string::npos, r.text.find("Użytkownik generujący raport: " + spaced)) << r.text << "\n" << user;
  EXPECT_NE(std::string::npos, r.text.find("Szyfrowany plik: " + file("doc.txt.p7m"))) << r.text;
  for (const char* expected : {"Lista odbiorców:", "• CN=Odbiorca <b>Trzy</b>, O=B\\, C & D, C=PL",
                               "Wystawca: CN=Forms Root, O=Forms CA", "Nr seryjny certyfikatu: 0FA0",
                               "• Nieznany odbiorca", "Nr seryjny certyfikatu: 77", "• <img src="})
    EXPECT_NE(std::string::npos, r.text.find(expected)) << expected << "\n" << r.text;
  for (const char* absent : {"bez tekstu raportu", "Nie ten odbiorca", "Drugi odbiorca", "zaszyfrowane"})
    EXPECT_EQ(std::string::npos, r.text.find(absent)) << absent << "\n" << r.text;

  // The body: recipients at level 1, details at level 2, the labels in
  // italics and nothing else as markup.
  EXPECT_TRUE(lastBody.startsWith(QStringLiteral("<body><b>Data wygenerowania raportu: ") +
                                  QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                                  QStringLiteral("</b>\n\n<b>Użytkownik generujący raport: ")))
      << lastBody.toStdString();
  EXPECT_TRUE(lastBody.contains(QStringLiteral(
      "<b>Lista odbiorców:</b>\n<div class=\"indentedText1\">• CN=Odbiorca &lt;b&gt;Trzy&lt;/b&gt;, O=B\\, C &amp; D, "
      "C=PL</div>\n<div class=\"indentedText2\"><i>Wystawca</i>: CN=Forms Root, O=Forms CA\n<i>Nr seryjny "
      "certyfikatu</i>: 0FA0\n</div><div class=\"indentedText1\">• Nieznany odbiorca</div>\n<div "
      "class=\"indentedText2\"><i>Nr seryjny certyfikatu</i>: 77\n</div><div class=\"indentedText1\">• &lt;img")))
      << lastBody.toStdString();
  EXPECT_TRUE(lastBody.endsWith(QStringLiteral("&gt;</div>\n</body>"))) << "no details element without children";
}

TEST_F(ReportProtection, EmptyListsAndNoItem)
{
  QTreeWidgetItem root;
  root.setText(0, QStringLiteral("plik.p7m"));
  line(&root, QString::fromUtf8("Lista odbiorców:"), QStringLiteral("RECIPIENT_LIST"));
  // The engine keeps the signing certificate it authenticated with.
  ASSERT_FALSE(peerUserSubject().empty());
  guitest::ModalAnswerer answerer([](QWidget* w) {
    ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
    w->close();
  });
  PdfRaportGenerator generator(PdfRaportGenerator::Protection);
  const QString body = generator.createPdfBody(&root);
  EXPECT_FALSE(body.contains(QString::fromUtf8("Lista odbiorców"))) << body.toStdString();
  EXPECT_TRUE(body.endsWith(QStringLiteral("<b>Szyfrowany plik: plik.p7m</b>\n\n</body>"))) << body.toStdString();
  EXPECT_EQ(body, generator.getBody());

  PdfRaportGenerator none(PdfRaportGenerator::Protection);
  none.setBody(QStringLiteral("zostaje"));
  EXPECT_EQ(QStringLiteral("zostaje"), none.createPdfBody(nullptr));
  EXPECT_EQ(QStringLiteral("zostaje"), none.getBody());
}

}  // namespace
