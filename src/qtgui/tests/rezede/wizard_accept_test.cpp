// The final acceptance dialog: the current and the new certificate side by
// side (subject values as the openssl command line reads them, the visibility
// rules of the optional rows, the carrier texts), the validity computed on a
// fixed clock, and the contact data with its correction.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gui_support.h"
#include "rezede/AcceptRezedeificationParametersDialog.h"
#include "rezede/MailDialog.h"
#include "signcert.h"
#include "suite_cli.h"
#include "suite_faketime.h"
#include "suite_need.h"
#include "wizard_support.h"

namespace {

using wiztest::child;
using Dn = std::vector<std::pair<int, QString>>;
using P = RezedeificationParameters;
using suitetest::kFaketimeLib;

// Certificates made by `openssl req` on a fixed clock: each is valid for
// `days` from `made`, with the subject lines given (UTF-8).
struct CertRecipe {
  // The name is also the file stem: the configuration, the key, the PEM and the DER file are all
  // called after it, and the tests load a certificate by it. It has to be unique within kCerts.
  const char* name;
  // Given to fakeClock for the run of openssl that signs, so it becomes the start of the validity.
  const char* made;
  int days;
  // Goes straight after the "[dn]" line of the openssl configuration, so it must consist of whole
  // "key = value" lines, each ended by a newline.
  const char* subject;
};

// The ends follow from start plus days: "polish" and "bare" run to 2024-04-04, "expired" to
// 2024-02-24 and "endsJanuary" to 2024-01-31. Seen from 2024-03-05 that is 30 days left for the
// first two and 10 days past the end for "expired". The expected texts of the validity tests are
// worked out from these dates, so a changed start or length means recomputing them.
const CertRecipe kCerts[] = {
    {"polish", "2024-03-05 10:00:00", 30,
     "C = PL\nST = małopolskie\nL = Kraków\nO = Łódzka <b>Spółka</b>\nOU = Dział Wschód\nCN = Zażółć Gęślą\n"
     "GN = Zażółć\nSN = Gęślą-Jaźń\npseudonym = Jaźń\nserialNumber = PNOPL-80010112345\n"},
    // No pseudonym, no organisation or unit, no common name.
    {"bare", "2024-03-05 10:00:00", 30, "C = PL\nGN = Łucja\nSN = Żmuda\nserialNumber = PNOPL-90020254321\n"},
    {"expired", "2024-01-25 10:00:00", 30, "C = PL\nGN = Ewa\nSN = Kowalska\nserialNumber = PNOPL-1\n"},
    {"endsJanuary", "2024-01-01 10:00:00", 30, "C = PL\nGN = Jan\nSN = Nowak\nserialNumber = PNOPL-2\n"},
};

// Makes every certificate of kCerts when constructed and keeps the files in its own directory; the
// methods only read them back by name. Tests check for libfaketime before they create one, because
// the constructor signs under the faked clock.
class Certs {
public:
  // Failures are reported with EXPECT, since gtest's ASSERT macros return from the function and
  // cannot be used in a constructor. A failed recipe therefore doesn't stop the others.
  Certs()
  {
    for (const CertRecipe& c : kCerts) {
      const std::string n = c.name;
      // "prompt = no" makes openssl take the subject from the [dn] section instead of asking for
      // it, and the two UTF-8 settings keep the Polish letters intact. The subject comes last
      // because its lines belong to that section.
      suitetest::writeFile(dir.file(n + ".cnf"), std::string("[req]\ndistinguished_name = dn\nprompt = no\n"
                                                             "string_mask = utf8only\nutf8 = yes\n[dn]\n") +
                                                     c.subject);
      // Only the signing command gets the faked clock, as "-days" counts from the time openssl
      // sees; the second command merely converts the result to DER. "-nodes" leaves the key
      // unencrypted, so no passphrase is asked for.
      const std::string err = suitetest::runAll(
          dir, {suitetest::fakeClock(c.made) + "openssl req -x509 -utf8 -newkey ec -pkeyopt ec_paramgen_curve:P-256 "
                                               "-nodes -keyout " + n + ".key -out " + n + ".pem -days " +
                    std::to_string(c.days) + " -config " + n + ".cnf",
                "openssl x509 -in " + n + ".pem -outform DER -out " + n + ".der"});
      EXPECT_EQ("", err);
    }
  }
  // Parses the DER file into a new certificate that the caller owns. A result of zero or less from
  // the parser is recorded as a failure with the name, but the object is still returned, so the
  // test goes on.
  std::unique_ptr<SignedCertificate> load(const std::string& name) const
  {
    const std::string der = suitetest::readFile<std::string>(dir.file(name + ".der"));
    auto c = std::make_unique<SignedCertificate>();
    EXPECT_GT(c->readFromBuff(der.data(), static_cast<long>(der.size()), 0), 0) << name;
    return c;
  }
  // The subject as `openssl x509 -nameopt utf8` prints it, by long name.
  std::map<std::string, QString> opensslSubject(const std::string& name) const
  {
    std::string out;
    // "sep_multiline" puts each attribute on a line of its own and "lname" prints long names such
    // as countryName, which are the keys the attribute table looks up.
    EXPECT_TRUE(suitetest::run(
        dir, "openssl x509 -in " + name + ".pem -noout -subject -nameopt utf8,sep_multiline,lname", out));
    std::map<std::string, QString> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      const auto eq = line.find('=');
      const auto start = line.find_first_not_of(' ');
      // Skips the "subject=" heading and lines without a name before the equals sign. In "
      // countryName=PL" the name starts at 4 and the sign is at 15, so the key is the 11
      // characters between them and the value is "PL".
      if (eq == std::string::npos || start == std::string::npos || start >= eq || line.compare(0, 8, "subject=") == 0)
        continue;
      // The split is at the first equals sign, so a value may hold further ones. If a name
      // occurred twice, the later line would win.
      values[line.substr(start, eq - start)] = QString::fromStdString(line.substr(eq + 1));
    }
    return values;
  }
  // Public because the fixed-clock test hands the directory's path to its child process. This
  // object must therefore live until the child has finished.
  suitetest::ScratchDir dir;
};

// The dialog's arguments apart from the certificate and the parent.
struct Args {
  // Left empty, it means the service sent no new values, and the new column is expected to repeat
  // the current certificate.
  Dn newDn;
  QString validFrom, validTo;
  // Upper limit, in days, for the remaining validity that is added to the new certificate when
  // plusRemaining is set.
  int maxAdditional = 0;
  int months = 24;
  bool plusRemaining = false;
  P::DateChoice choice = P::NOW;
  QString mail = QStringLiteral("jan@example.pl");
  QString phone = QStringLiteral("+48600100200");
  P::RezedeificationType type = P::SAME_CARD;
  bool oldIsTolvo = false;
};

// Puts the named fields into the constructor's long positional order in one place. The certificate
// is passed as a plain pointer and stays with the caller, so tests declare it before the dialog
// and it is destroyed after it. The returned pointer owns the dialog although it has a parent:
// deleted first, a Qt child removes itself from its parent.
std::unique_ptr<AcceptRezedeificationParametersDialog> make(SignedCertificate* cert, const Args& a, QWidget* parent)
{
  return std::make_unique<AcceptRezedeificationParametersDialog>(a.newDn, a.validFrom, a.validTo, cert,
                                                                 a.maxAdditional, a.months, a.plusRemaining, a.choice,
                                                                 a.mail, a.phone, a.type, a.oldIsTolvo, parent);
}

// A label that isn't found gives "<missing>", so a comparison fails with a readable text instead
// of dereferencing null.
QString text(QWidget* d, const char* name)
{
  QLabel* l = child<QLabel>(d, name);
  return l ? l->text() : QStringLiteral("<missing>");
}

// Asks for isHidden() and not for isVisible(), because most tests look at a dialog that hasn't
// been shown, where nothing is visible yet but an explicit hide already counts. A widget that
// isn't found counts as hidden, so expecting false also proves that it exists.
bool hidden(QWidget* d, const char* name)
{
  QWidget* w = child<QWidget>(d, name);
  return w == nullptr || w->isHidden();
}

class WizAccept : public guitest::GuiTest {
protected:
  // The main window gets a known geometry and is on the screen before any dialog is made, because
  // the dialogs place themselves over it and the placement test computes their position from it.
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    mainWindow.setGeometry(20, 30, 1200, 900);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
  }
  QWidget mainWindow;
};

TEST(WizAcceptDates, DayMonthYear)
{
  // Day and month are padded to two digits, the year is not: year 999 gives "02-01-999" and year 5
  // gives "10-10-5".
  struct Case {
    int y, m, d;
    const char* want;
  } const cases[] = {
      {2024, 3, 5, "05-03-2024"}, {999, 1, 2, "02-01-999"}, {2031, 12, 31, "31-12-2031"}, {5, 10, 10, "10-10-5"}};
  for (const Case& c : cases)
    EXPECT_EQ(QString::fromLatin1(c.want), getDateString(c.y, c.m, c.d)) << c.want;
  EXPECT_EQ(QStringLiteral("29-02-2024"), getStringFromQDate(QDate(2024, 2, 29)));
}

// The first pair of a type counts; other types are not looked at.
TEST(WizAcceptDates, AttributeOfPairs)
{
  const Dn dn = {{AttributeValue::ATTR_O, QStringLiteral("first")}, {AttributeValue::ATTR_CN, QStringLiteral("cn")},
                 {AttributeValue::ATTR_O, QStringLiteral("second")}};
  EXPECT_EQ(QStringLiteral("first"), getAttribute(dn, AttributeValue::ATTR_O));
  EXPECT_EQ(QStringLiteral("cn"), getAttribute(dn, AttributeValue::ATTR_CN));
  // A type that isn't in the list and an empty list both give an empty string. QString's
  // comparison treats null and empty as equal, so callers shouldn't rely on telling them apart.
  EXPECT_EQ(QString(), getAttribute(dn, AttributeValue::ATTR_GN));
  EXPECT_EQ(QString(), getAttribute(Dn{}, AttributeValue::ATTR_GN));
}

// The ten rows as openssl reads the certificates with Polish names, both
// columns, with and without new values from the service.
TEST_F(WizAccept, SubjectValuesAgainstOpenssl)
{
  SUITE_NEED_PATH(kFaketimeLib, "faketime");
  Certs certs;
  struct Attr {
    const char* lname;
    const char* oldLabel;
    const char* newLabel;
    const char* caption;
    // Used here only to pick out the pseudonym row, which has a visibility rule of its own; the
    // other rows go by the names of their labels.
    int type;
  } const attrs[] = {
      {"givenName", "oldNameValueLabel", "newNameValueLabel", "nameLabel", AttributeValue::ATTR_GN},
      {"surname", "oldSurnameValueLabel", "newSurnameValueLabel", "surnameLabel", AttributeValue::ATTR_SN},
      {"pseudonym", "oldPseudoValueLabel", "newPseudoValueLabel", "pseudoLabel", AttributeValue::ATTR_PSEUDONYM},
      {"commonName", "oldCommonNameValueLabel", "newCommonNameValueLabel", "commonNameLabel", AttributeValue::ATTR_CN},
      {"serialNumber", "oldSerialNumberValueLabel", "newSerialNumberValueLabel", "serialNumberLabel",
       AttributeValue::ATTR_SERIAL_NUMBER},
      {"countryName", "oldCountryValueLabel", "newCountryValueLabel", "countryLabel", AttributeValue::ATTR_C},
      {"stateOrProvinceName", "oldStateValueLabel", "newStateValueLabel", "stateLabel", AttributeValue::ATTR_ST},
      {"localityName", "oldLocalityValueLabel", "newLocalityValueLabel", "localityLabel", AttributeValue::ATTR_L},
      {"organizationName", "oldOrganizationValueLabel", "newOrganizationValueLabel", "organizationLabel",
       AttributeValue::ATTR_O},
      {"organizationalUnitName", "oldOrganizationUnitValueLabel", "newOrganizationUnitValueLabel",
       "organizationUnitLabel", AttributeValue::ATTR_OU},
  };
  // Runs parallel to attrs, index by index: true for the given name, the surname and the serial
  // number (0, 1 and 4). Adding or moving a row in attrs needs the same change here.
  const bool alwaysShown[] = {true, true, false, false, true, false, false, false, false, false};
  struct Row {
    const char* name;
    const char* cert;
    Dn newDn;
    // The new column's texts by long name where they differ from the current.
    std::map<std::string, QString> changed;
  };
  // The second row sends two localities and expects the first, and its e-mail pair must change
  // nothing. The last row sends a pseudonym and an organisation to a certificate that has neither,
  // and only the organisation is expected to appear.
  const Row rows[] = {
      {"Polish names, nothing new", "polish", {}, {}},
      {"Polish names, new surname and locality (first pair counts), other types ignored",
       "polish",
       {{AttributeValue::ATTR_SN, QString::fromUtf8("Źdźbło")}, {AttributeValue::ATTR_L, QStringLiteral("Gdańsk")},
        {AttributeValue::ATTR_L, QStringLiteral("Sopot")}, {AttributeValue::ATTR_EMAIL, QStringLiteral("x@y.pl")}},
       {{"surname", QString::fromUtf8("Źdźbło")}, {"localityName", QStringLiteral("Gdańsk")}}},
      {"no pseudonym or organisation, empty new name", "bare", {}, {}},
      {"no pseudonym: its row stays hidden; no organisation: only the new value shows",
       "bare",
       {{AttributeValue::ATTR_PSEUDONYM, QStringLiteral("Nowy")},
        {AttributeValue::ATTR_O, QString::fromUtf8("Spółka")}},
       {{"organizationName", QString::fromUtf8("Spółka")}}},
  };
  guitest::StepShots shots;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::unique_ptr<SignedCertificate> cert = certs.load(r.cert);
    const std::map<std::string, QString> want = certs.opensslSubject(r.cert);
    Args a;
    a.newDn = r.newDn;
    auto d = make(cert.get(), a, &mainWindow);
    for (std::size_t i = 0; i < std::size(attrs); ++i) {
      const Attr& at = attrs[i];
      SCOPED_TRACE(at.lname);
      const auto w = want.find(at.lname);
      // An attribute openssl doesn't print is expected as an empty label. The new column falls
      // back to this current value unless the row lists a change.
      const QString current = w == want.end() ? QString() : w->second;
      const auto c = r.changed.find(at.lname);
      const QString renewed = c == r.changed.end() ? current : c->second;
      const bool isPseudo = at.type == AttributeValue::ATTR_PSEUDONYM;
      EXPECT_EQ(current, text(d.get(), at.oldLabel));
      // The pseudonym row depends on the current certificate alone: without a pseudonym there,
      // caption and both values are hidden and a new value from the service isn't even put into
      // its label. The general rules below don't hold for this case, hence the continue.
      if (isPseudo && current.isEmpty()) {
        EXPECT_TRUE(hidden(d.get(), at.caption));
        EXPECT_TRUE(hidden(d.get(), at.oldLabel));
        EXPECT_TRUE(hidden(d.get(), at.newLabel));
        EXPECT_EQ(QString(), text(d.get(), at.newLabel)) << "the new value is not set";
        continue;
      }
      EXPECT_EQ(renewed, text(d.get(), at.newLabel));
      if (alwaysShown[i]) {
        EXPECT_FALSE(hidden(d.get(), at.caption));
        EXPECT_FALSE(hidden(d.get(), at.oldLabel));
        EXPECT_FALSE(hidden(d.get(), at.newLabel));
      } else if (!isPseudo) {
        // The caption and the old value follow the current certificate, while the new value
        // follows its own text. For "bare" with a new organisation, the caption and the old label
        // are hidden and the new label is shown.
        EXPECT_EQ(current.isEmpty(), hidden(d.get(), at.caption));
        EXPECT_EQ(current.isEmpty(), hidden(d.get(), at.oldLabel));
        EXPECT_EQ(renewed.isEmpty(), hidden(d.get(), at.newLabel));
      }
      // A value with markup in it is shown as the characters it holds.
      EXPECT_EQ(Qt::PlainText, child<QLabel>(d.get(), at.oldLabel)->textFormat());
      EXPECT_EQ(Qt::PlainText, child<QLabel>(d.get(), at.newLabel)->textFormat());
    }
    d->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(d.get()));
    // The number of new pairs keeps the pictures apart where two rows use the same certificate:
    // polish-0, polish-4, bare-0 and bare-2.
    shots.shoot(d.get(), QString::fromLatin1(r.cert) + QStringLiteral("-") + QString::number(r.newDn.size()));
  }
}

// Where the key is kept, by renewal type and the current carrier.
TEST_F(WizAccept, CarrierTable)
{
  SUITE_NEED_PATH(kFaketimeLib, "faketime");
  Certs certs;
  std::unique_ptr<SignedCertificate> cert = certs.load("bare");
  // The type is an int so that the table can also hold 7, the unknown one. Type 0 shows the card
  // as the old carrier whatever the flag says, type 1 shows the cloud even with the flag off, and
  // for 2 and 3 the flag decides the old text.
  struct Case {
    int type;
    bool oldIsTolvo;
    const char* oldText;
    const char* newText;
  } const cases[] = {
      {0, false, "na karcie", "na dotychczasowym nośniku"},
      {0, true, "na karcie", "na dotychczasowym nośniku"},
      {1, false, "w chmurze (tolvo)", "na dotychczasowym nośniku"},
      {2, false, "na karcie", "na nowej karcie"},
      {2, true, "w chmurze (tolvo)", "na nowej karcie"},
      {3, false, "na karcie", "w chmurze (tolvo)"},
      {3, true, "w chmurze (tolvo)", "w chmurze (tolvo)"},
      // Unknown: the form's texts stay.
      {7, true, "na karcie", "na dotychczasowym nośniku"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " tolvo " << c.oldIsTolvo);
    Args a;
    a.type = static_cast<P::RezedeificationType>(c.type);
    a.oldIsTolvo = c.oldIsTolvo;
    auto d = make(cert.get(), a, &mainWindow);
    EXPECT_EQ(QString::fromUtf8(c.oldText), text(d.get(), "oldDeviceType"));
    EXPECT_EQ(QString::fromUtf8(c.newText), text(d.get(), "newDeviceType"));
  }
}

// Which contact rows a construction shows.
TEST_F(WizAccept, ContactSections)
{
  SUITE_NEED_PATH(kFaketimeLib, "faketime");
  Certs certs;
  std::unique_ptr<SignedCertificate> cert = certs.load("bare");
  struct Case {
    const char* name;
    const char* mail;
    const char* phone;
    bool mailShown, phoneShown, sectionShown;
  } const cases[] = {
      {"both", "a@b.pl", "+48600100200", true, true, true},
      {"phone only", "", "+48600100200", false, true, true},
      {"mail only", "a@b.pl", "", true, false, true},
      {"neither", "", "", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args a;
    a.mail = QString::fromLatin1(c.mail);
    a.phone = QString::fromLatin1(c.phone);
    auto d = make(cert.get(), a, &mainWindow);
    // The public members hold what was passed in, even when it is empty and its row is hidden.
    EXPECT_EQ(a.mail, d->mail);
    EXPECT_EQ(a.phone, d->phoneNumber);
    EXPECT_EQ(!c.mailShown, hidden(d.get(), "mailLabel"));
    EXPECT_EQ(!c.mailShown, hidden(d.get(), "mailValueLabel"));
    EXPECT_EQ(!c.phoneShown, hidden(d.get(), "phoneNumberLabel"));
    EXPECT_EQ(!c.phoneShown, hidden(d.get(), "phoneNumberValueLabel"));
    // The heading and the button for changing the data go together: one contact value is enough to
    // show both, and they disappear only when mail and phone are both empty.
    EXPECT_EQ(!c.sectionShown, hidden(d.get(), "contactDataLabel"));
    EXPECT_EQ(!c.sectionShown, hidden(d.get(), "changeContactButton"));
    if (c.mailShown) {
      EXPECT_EQ(a.mail, text(d.get(), "mailValueLabel"));
    }
    if (c.phoneShown) {
      EXPECT_EQ(a.phone, text(d.get(), "phoneNumberValueLabel"));
    }
  }
}

// The correction through the contact dialog: its presets, the values taken
// back, a cancelled correction, an emptied phone field; "Dalej" accepts and
// Escape rejects.
TEST_F(WizAccept, ContactCorrection)
{
  SUITE_NEED_PATH(kFaketimeLib, "faketime");
  Certs certs;
  std::unique_ptr<SignedCertificate> cert = certs.load("polish");
  enum Finish { Accept, Cancel };
  struct Case {
    const char* name;
    const char* mail;
    const char* phone;
    bool correct;           // the correction is run
    Finish inMailDialog;    // how it ends
    // The first row types trailing spaces after the address and expects them to be gone from the
    // result.
    const char* typedMail;  // what is typed into it
    // Digits without the country prefix, which the contact dialog's country box supplies:
    // "700800900" with "+48 Polska" comes back as "+48700800900".
    const char* typedPhone;
    int finishKey;  // how the summary ends
    // What exec() returns: 1 is QDialog::Accepted and 0 is QDialog::Rejected.
    int result;
    const char* wantMail, *wantPhone, *wantMailLabel, *wantPhoneLabel;
    // The two rows behave differently after a correction. A mail given later is stored and written
    // to its label, but the row hidden at construction stays hidden; a phone given later brings
    // its row into view.
    bool mailRowShown, phoneRowShown;
  } const cases[] = {
      {"both corrected", "jan@example.pl", "+48600100200", true, Accept, "ewa@example.pl  ", "700800900",
       Qt::Key_Return, 1, "ewa@example.pl", "+48700800900", "ewa@example.pl", "+48700800900", true, true},
      {"cancelled correction", "jan@example.pl", "+48600100200", true, Cancel, "ewa@example.pl", "700800900",
       Qt::Key_Return, 1, "jan@example.pl", "+48600100200", "jan@example.pl", "+48600100200", true, true},
      {"emptied phone field gives the preset back", "jan@example.pl", "+48600100200", true, Accept, "jan@example.pl",
       "", Qt::Key_Return, 1, "jan@example.pl", "+48600100200", "jan@example.pl", "+48600100200", true, true},
      {"a mail row hidden at construction stays hidden", "", "+48600100200", true, Accept, "ewa@example.pl",
       "600100200", Qt::Key_Return, 1, "ewa@example.pl", "+48600100200", "ewa@example.pl", "+48600100200", false,
       true},
      {"a phone given later shows its row", "jan@example.pl", "", true, Accept, "jan@example.pl", "511222333",
       Qt::Key_Return, 1, "jan@example.pl", "+48511222333", "jan@example.pl", "+48511222333", true, true},
      {"escape rejects", "jan@example.pl", "+48600100200", false, Accept, "", "", Qt::Key_Escape, 0, "jan@example.pl",
       "+48600100200", "jan@example.pl", "+48600100200", true, true},
  };
  guitest::StepShots shots;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Args a;
    a.mail = QString::fromLatin1(c.mail);
    a.phone = QString::fromLatin1(c.phone);
    auto d = make(cert.get(), a, &mainWindow);
    bool corrected = false;
    QString presetMail, presetPhone, presetCountry;
    // Starts as true so that the check after the run fails if the contact dialog never opened.
    bool consentsShown = true;
    // Drives the dialogs while exec() below blocks. With a correction the summary has to be
    // handled twice: the first time it opens the contact dialog, and once that has closed, the
    // second time ends the summary. The captured locals must outlive the answerer, so they are
    // declared before it.
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        ADD_FAILURE() << box->text().toStdString();
        // No message box is expected in any row. Closing it after recording the failure keeps the
        // test from hanging in the box's event loop.
        box->accept();
        return;
      }
      if (auto* m = qobject_cast<MailDialog*>(w)) {
        // The zero timer defers the work until control is back in the event loop, so the dialog
        // isn't closed from inside the handler. With the dialog as the context object, the call is
        // dropped if the dialog is destroyed first.
        QTimer::singleShot(0, m, [&, m] {
          presetMail = m->ui.mailLineEdit->text();
          presetPhone = m->ui.phoneLineEdit->text();
          presetCountry = m->ui.phoneComboBox->currentText();
          // isVisibleTo() tells whether the box would be seen if the dialog were shown, so the
          // answer doesn't depend on the dialog being on the screen at this moment.
          consentsShown = m->ui.emailCheckBox->isVisibleTo(m);
          if (c.inMailDialog == Cancel) {
            m->reject();
            return;
          }
          m->ui.mailLineEdit->setText(QString::fromLatin1(c.typedMail));
          m->ui.phoneLineEdit->setText(QString::fromLatin1(c.typedPhone));
          m->ui.nextButton->click();
        });
        return;
      }
      ASSERT_EQ(d.get(), w);
      QTimer::singleShot(0, d.get(), [&] {
        if (c.correct && !corrected) {
          // Set before the click, because the contact dialog runs its own event loop inside it.
          // Set afterwards, another call for the summary in the meantime could start a second
          // correction.
          corrected = true;
          shots.shoot(d.get(), QStringLiteral("before-correction"));
          child<QToolButton>(d.get(), "changeContactButton")->click();
          return;
        }
        shots.shoot(d.get(), QStringLiteral("summary"));
        // Escape is sent as a real key press to test the dialog's own rejection; any other key
        // value in the table stands for a click on the next button.
        if (c.finishKey == Qt::Key_Escape)
          QTest::keyClick(d.get(), Qt::Key_Escape);
        else
          child<QToolButton>(d.get(), "nextButton")->click();
      });
    });
    EXPECT_EQ(c.result, d->exec());
    if (c.correct) {
      EXPECT_EQ(a.mail, presetMail);
      // The phone field is preset without the prefix: the last nine characters of "+48600100200"
      // are "600100200". An empty number stays empty, and the country is expected to be +48 all
      // the same.
      EXPECT_EQ(a.phone.right(9), presetPhone);
      EXPECT_EQ(QStringLiteral("+48 Polska"), presetCountry);
      EXPECT_FALSE(consentsShown) << "the consents are hidden";
    }
    EXPECT_EQ(QString::fromLatin1(c.wantMail), d->mail);
    EXPECT_EQ(QString::fromLatin1(c.wantPhone), d->phoneNumber);
    // The label's text is compared even where its row is hidden, so the case with the mail row
    // hidden at construction still proves that the new address was written.
    EXPECT_EQ(QString::fromLatin1(c.wantMailLabel), text(d.get(), "mailValueLabel"));
    EXPECT_EQ(QString::fromLatin1(c.wantPhoneLabel), text(d.get(), "phoneNumberValueLabel"));
    EXPECT_EQ(!c.mailRowShown, hidden(d.get(), "mailValueLabel"));
    EXPECT_EQ(!c.phoneRowShown, hidden(d.get(), "phoneNumberValueLabel"));
    EXPECT_EQ(!c.phoneRowShown, hidden(d.get(), "phoneNumberLabel"));
  }
}

// The form's frame: title, icon, no context help, centred over the opener
// after fitting its contents.
TEST_F(WizAccept, FormAndPlacement)
{
  SUITE_NEED_PATH(kFaketimeLib, "faketime");
  Certs certs;
  std::unique_ptr<SignedCertificate> cert = certs.load("polish");
  auto d = make(cert.get(), Args(), &mainWindow);
  EXPECT_EQ(QStringLiteral("MORVELAN Odnowienie certyfikatu"), d->windowTitle());
  EXPECT_FALSE(d->windowIcon().isNull());
  EXPECT_FALSE(d->windowFlags() & Qt::WindowContextHelpButtonHint);
  EXPECT_EQ(QStringLiteral("Potwierdzenie parametrów odnowienia"), text(d.get(), "titleLabel"));
  // The size must be final before the dialog is centred, because the position expected below is
  // computed from it.
  EXPECT_EQ(d->sizeHint(), d->size()) << "fitted to its contents";
  const QRect p = mainWindow.geometry();
  // The expected corner is the parent's corner plus half the difference in size, in whole pixels.
  // With the parent at 20,30 and 1200 by 900, a dialog of 600 by 500 would sit at 320,230. The
  // dialog isn't shown here, so no window frame shifts its position.
  EXPECT_EQ(QPoint(p.x() + (p.width() - d->width()) / 2, p.y() + (p.height() - d->height()) / 2), d->pos());
  EXPECT_EQ(QStringLiteral("od 05-03-2024 do 04-04-2024"), text(d.get(), "oldValidityTileLabel"))
      << "the stored calendar dates";
}

// The validity of the new certificate on a fixed clock (2024-03-05): run in
// a child of this program under libfaketime, loaded when the process starts.
TEST_F(WizAccept, ValidityOnFixedClock)
{
  SUITE_NEED_PATH(kFaketimeLib, "faketime");
  Certs certs;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // A preload library takes effect only when a process starts, so the test can't fake its own
  // clock and runs itself again instead. Libraries already in LD_PRELOAD are kept, after this one.
  QString preload = QString::fromLatin1(kFaketimeLib);
  if (env.contains(QStringLiteral("LD_PRELOAD")))
    preload += QLatin1Char(':') + env.value(QStringLiteral("LD_PRELOAD"));
  env.insert(QStringLiteral("LD_PRELOAD"), preload);
  const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
  // AddressSanitizer stops a program when another library is loaded ahead of its runtime, which
  // the preload does. This switches that check off and keeps options already set; a build without
  // the sanitizer ignores the variable.
  env.insert(QStringLiteral("ASAN_OPTIONS"),
             (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
  // With the "@" the clock starts at this time and runs on, so code in the child that waits for
  // time to pass still works.
  env.insert(QStringLiteral("FAKETIME"), QStringLiteral("@2024-03-05 10:00:00"));
  // The monotonic clock stays real, so timers and timeouts measured with it aren't disturbed by
  // the faked date.
  env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
  // A fixed zone keeps the calendar date from depending on the machine's own setting.
  env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Warsaw"));
  env.insert(QStringLiteral("WIZ_ACCEPT_CERTS"), QString::fromStdString(certs.dir.path()));
  QProcess proc;
  proc.setProcessEnvironment(env);
  proc.setProcessChannelMode(QProcess::MergedChannels);
  // The DISABLED_ prefix keeps the child's test out of normal runs, so it needs both the filter
  // and the switch that allows disabled tests.
  proc.start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=WizAcceptChild.DISABLED_Validity"),
              QStringLiteral("--gtest_also_run_disabled_tests")});
  ASSERT_TRUE(proc.waitForFinished(120000));
  const std::string output = QString::fromLocal8Bit(proc.readAll()).toStdString();
  EXPECT_EQ(0, proc.exitCode()) << output;
  // The exit code alone isn't enough, as a filter that matches no test can also end with 0. The
  // summary line proves that the one test ran and passed.
  EXPECT_NE(std::string::npos, output.find("[  PASSED  ] 1 test")) << output;
}

// Meant to be started by ValidityOnFixedClock, which supplies the clock, the zone and the
// directory of certificates. It makes none itself; the checks at the top stop it when this setting
// is absent.
TEST(WizAcceptChild, DISABLED_Validity)
{
  ASSERT_NE(nullptr, qApp);
  const char* dir = std::getenv("WIZ_ACCEPT_CERTS");
  ASSERT_NE(nullptr, dir);
  ASSERT_EQ(QDate(2024, 3, 5), QDate::currentDate()) << "the clock is not the fixed one";
  auto load = [&](const char* name) {
    const std::string der = suitetest::readFile<std::string>(std::string(dir) + "/" + name + ".der");
    auto c = std::make_unique<SignedCertificate>();
    EXPECT_GT(c->readFromBuff(der.data(), static_cast<long>(der.size()), 0), 0) << name;
    return c;
  };
  struct Case {
    const char* name;
    const char* cert;
    const char* from;
    const char* to;
    // The choice is 0 for a start today and 1 for a start at the end of the current certificate.
    // The months are added to that start, and maxAdditional limits the extra days.
    int choice, months, maxAdditional;
    // Whether the days left on the current certificate are added. With 30 left and a limit of 60,
    // 05-03-2026 becomes 04-04-2026; with a limit of 10 it becomes 15-03-2026. For "expired" the
    // count is -10, so 05-03-2025 moves back to 23-02-2025.
    bool plus;
    // The service's dates are used only when both are given; if either is empty, start and end are
    // both computed. Adding a month to 31-01-2024 gives 29-02-2024, the last day of the shorter
    // month.
    const char* want;
  } const cases[] = {
      {"the service's dates", "polish", "01-02-2025", "01-02-2027", 0, 24, 60, true, "od 01-02-2025 do 01-02-2027"},
      {"start missing: computed", "polish", "", "01-02-2027", 0, 24, 60, false, "od 05-03-2024 do 05-03-2026"},
      {"end missing: computed", "polish", "01-02-2025", "", 0, 24, 60, false, "od 05-03-2024 do 05-03-2026"},
      {"now, 24 months", "polish", "", "", 0, 24, 60, false, "od 05-03-2024 do 05-03-2026"},
      {"now, remaining 30 days under 60", "polish", "", "", 0, 24, 60, true, "od 05-03-2024 do 04-04-2026"},
      {"now, remaining bounded by 10", "polish", "", "", 0, 24, 10, true, "od 05-03-2024 do 15-03-2026"},
      {"after the end, 24 months", "polish", "", "", 1, 24, 60, false, "od 04-04-2024 do 04-04-2026"},
      {"after the end with the bonus", "polish", "", "", 1, 24, 60, true, "od 04-04-2024 do 04-05-2026"},
      {"expired: the negative count is used", "expired", "", "", 0, 12, 60, true, "od 05-03-2024 do 23-02-2025"},
      {"end of January plus a month", "endsJanuary", "", "", 1, 1, 60, false, "od 31-01-2024 do 29-02-2024"},
  };
  QWidget parent;
  parent.setGeometry(0, 0, 1200, 900);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<SignedCertificate> cert = load(c.cert);
    // Mail and phone are empty because only the validity text matters here. The dialog is built
    // anew for every row, as the text is checked right after construction.
    AcceptRezedeificationParametersDialog d({}, QString::fromLatin1(c.from), QString::fromLatin1(c.to), cert.get(),
                                            c.maxAdditional, c.months, c.plus, static_cast<P::DateChoice>(c.choice),
                                            QString(), QString(), P::SAME_CARD, false, &parent);
    EXPECT_EQ(QString::fromLatin1(c.want), text(&d, "newValidityTileLabel"));
  }
}

}  // namespace
