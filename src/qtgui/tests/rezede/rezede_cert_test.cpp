// Finding the certificate to renew on SoftHSM tokens whose certificates come
// from two openssl CAs (one of "Dalvon", one not): what the search offers
// (the label, the validity start, keyCertSign, the issuer in a qualified
// session), the choice dialog, one candidate taken without asking, the
// expiry, validity and window refusals with their retry, the card-model
// check (limit to the second, ID Prime without a known type), the end date
// the check compares, and the token search by key id over two modules.
#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cards/Pkcs11Utils.h"
#include "cards/softhsm_fixture.h"
#include "documents/SelectUserCertificateDialog.h"
#include "rezede_manager_fixture.h"
#include "src/pkcs11/pkcs11dev.h"
#include "viewers/CertificateListWidget.h"

namespace {

using rezedetest::labelTexts;

constexpr const char* kUserPin = "1234";

// The time `offset` seconds from now as openssl ca's YYYYMMDDHHMMSSZ.
std::string asnTime(long offset)
{
  const std::time_t t = std::time(nullptr) + offset;
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
  return text;
}

bool contains(const std::string& text, const std::string& sought)
{
  return text.find(sought) != std::string::npos;
}

// One certificate of the material.
struct CertRow {
  const char* token;
  const char* id;  // CKA_ID in hex
  const char* name;
  const char* issuer;    // "dalvon" or "other"
  const char* dates;     // "-days N" or openssl ca's "-startdate A -enddate B"
  const char* extensions;
};

const std::vector<CertRow>& material()
{
  static const std::vector<CertRow> rows = {
      {"KARVEN Podpis", "01", "ok-dalvon", "dalvon", "-days 300",
       "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,nonRepudiation\n"},
      {"KARVEN Podpis", "02", "other-ca", "other", "-days 300", "keyUsage=nonRepudiation\n"},
      {"KARVEN Podpis", "03", "not-yet", "dalvon", "-startdate 20400101000000Z -enddate 20410101000000Z",
       "keyUsage=nonRepudiation\n"},
      {"KARVEN Podpis", "04", "a-ca", "dalvon", "-days 300",
       "basicConstraints=CA:TRUE\nkeyUsage=keyCertSign,cRLSign\n"},
      {"KARVEN Podpis", "05", "expired", "dalvon", "-startdate 20200101000000Z -enddate 20210101000000Z",
       "keyUsage=nonRepudiation\n"},
      {"Zwykly token", "06", "plain-label", "dalvon", "-days 300", "keyUsage=nonRepudiation\n"},
  };
  return rows;
}

class RezedeCert : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    cardtest::softHsmHome(dir, conf);
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
  }
  void TearDown() override
  {
    manager.reset();
    gui.reset();
    Pkcs11Utils::Instance().deinitLibrary();
    PKCS11Device::unloadHandles();
    conf.reset();
    guitest::GuiTest::TearDown();
  }

  // The CAs and the tokens with the rows whose names are listed (all when
  // empty), then the application context over SoftHSM (module list
  // `moduleList` when given) and a manager.
  void build(const std::vector<std::string>& names = {}, const std::string& moduleList = std::string())
  {
    suitetest::writeFile(dir.file("ca.cnf"),
                         "[ca]\ndefault_ca = c\n[c]\ndatabase = index.txt\nnew_certs_dir = .\n"
                         "serial = serial\ndefault_md = sha256\npolicy = p\nunique_subject = no\n"
                         "[p]\ncommonName = supplied\norganizationName = optional\n");
    suitetest::writeFile(dir.file("index.txt"), "");
    suitetest::writeFile(dir.file("serial"), "1000\n");
    std::vector<std::string> commands = {
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout dalvon.key -subj '/O=DALVON S.A./CN=Kwalifikowane CA' "
        "-days 3650 -out dalvon.crt",
        "openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -subj '/O=Inne Centrum/CN=Zwykle CA' "
        "-days 3650 -out other.crt",
    };
    std::map<std::string, bool> made;
    for (const CertRow& r : material()) {
      bool wanted = names.empty();
      for (const std::string& n : names)
        wanted = wanted || n == r.name;
      if (!wanted)
        continue;
      const std::string t = r.token;
      const std::string tool = std::string("pkcs11-tool --module ") + cardtest::kSoftHsm + " --login --pin " +
                               kUserPin + " --token-label '" + t + "' ";
      if (!made[t]) {
        made[t] = true;
        commands.push_back("softhsm2-util --init-token --free --label '" + t + "' --so-pin 12345678 --pin " +
                           kUserPin);
      }
      const std::string f = r.name;
      suitetest::writeFile(dir.file(f + ".ext"), r.extensions);
      commands.push_back("openssl req -new -newkey rsa:2048 -nodes -keyout " + f + ".key -subj /CN=x -out " + f +
                         ".csr");
      const std::string ca = r.issuer;
      std::string dates = r.dates;
      // "-days N" starts a day ago: a certificate issued this very second is
      // not yet valid for the search, which wants its start in the past.
      if (dates.rfind("-days ", 0) == 0)
        dates = "-startdate " + asnTime(-86400) + " -enddate " + asnTime(86400L * std::stol(dates.substr(6)));
      commands.push_back("openssl ca -batch -notext -config ca.cnf -cert " + ca + ".crt -keyfile " + ca +
                         ".key -in " + f + ".csr -subj /CN=" + f + " " + dates + " -extfile " + f + ".ext -out " +
                         f + ".pem");
      commands.push_back("openssl x509 -in " + f + ".pem -outform DER -out " + f + ".der");
      commands.push_back("openssl rsa -in " + f + ".key -pubout -outform DER -out " + f + ".pub");
      commands.push_back(tool + "--write-object " + f + ".der --type cert --id " + r.id);
      commands.push_back(tool + "--write-object " + f + ".key --type privkey --id " + r.id);
      commands.push_back(tool + "--write-object " + f + ".pub --type pubkey --id " + r.id);
    }
    ASSERT_EQ("", suitetest::runAll(dir, commands));
    PKCS11Device::unloadHandles();

    rezedetest::ProfileSpec p("Karta");
    p.module = cardtest::kSoftHsm;
    p.moduleList = moduleList;
    rezedetest::writeProfiles(home.file(""), {p});
    rezedetest::writeSettings({false, "Karta"});
    gui = std::make_unique<GuiCtx>();
    guitest::ModalAnswerer boxes;
    ASSERT_TRUE(gui->init());
    manager = std::make_unique<RezedeificationManager>(gui.get());
  }

  QByteArray der(const std::string& name) const
  {
    return QByteArray::fromStdString(suitetest::readFile<std::string>(dir.file(name + ".der")));
  }
  // The material's name of a certificate; empty for none.
  std::string nameOf(const SignedCertificate& c) const
  {
    std::vector<char> v;
    c.writeToVector(v);
    const QByteArray d(v.data(), static_cast<int>(v.size()));
    for (const CertRow& r : material())
      if (QFileInfo::exists(QString::fromStdString(dir.file(std::string(r.name) + ".der"))) && der(r.name) == d)
        return r.name;
    return std::string();
  }
  // Answers the choice dialog: notes what it offers (names in order) and
  // picks `choose` (empty: rejects it); other dialogs are noted and answered
  // by `other` (accept when true).
  std::unique_ptr<guitest::ModalAnswerer> answer(const std::string& choose, bool other = false)
  {
    return std::make_unique<guitest::ModalAnswerer>([this, choose, other](QWidget* w) {
      if (auto* dialog = qobject_cast<SelectUserCertificateDialog*>(w)) {
        auto* list = dialog->findChild<CertificateListWidget*>(QStringLiteral("listWidget"));
        std::vector<std::string> names;
        int row = -1;
        for (int i = 0; list != nullptr && i < list->count(); ++i) {
          names.push_back(nameOf(*CertificateListWidget::certificateOf(list->item(i))));
          if (names.back() == choose)
            row = i;
        }
        offered.push_back(names);
        shots.shoot(w, QStringLiteral("choice"));
        if (row < 0) {
          dialog->reject();
          return;
        }
        list->clearSelection();
        list->item(row)->setSelected(true);
        dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
        return;
      }
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        told.push_back(box->text().toStdString());
        box->accept();
        return;
      }
      told.push_back(labelTexts(w));
      shots.shoot(w, QStringLiteral("told"));
      if (other)
        qobject_cast<QDialog*>(w)->accept();
      else
        qobject_cast<QDialog*>(w)->reject();
    });
  }

  suitetest::ScratchDir dir;
  std::unique_ptr<suitetest::EnvScope> conf;
  std::unique_ptr<GuiCtx> gui;
  std::unique_ptr<RezedeificationManager> manager;
  std::vector<std::vector<std::string>> offered;
  std::vector<std::string> told;
  guitest::StepShots shots;
};

// Only signature tokens, valid already, no CA certificates; in a qualified
// session only the "Dalvon" issuer. Closing the choice means not found.
TEST_F(RezedeCert, WhatTheSearchOffers)
{
  build();
  const struct {
    bool qualified;
    std::vector<std::string> offered;
  } rows[] = {
      {true, {"ok-dalvon", "expired"}},
      {false, {"ok-dalvon", "other-ca", "expired"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.qualified);
    offered.clear();
    QByteArray keyId, certificate, module;
    QString label, slot, serial, model;
    std::unique_ptr<guitest::ModalAnswerer> a = answer(std::string());
    EXPECT_FALSE(selectCertificate(gui->ctx(), keyId, label, slot, certificate, module, serial, model,
                                   QStringLiteral("T"), r.qualified));
    ASSERT_EQ(1u, offered.size());
    std::vector<std::string> got = offered[0];
    std::vector<std::string> want = r.offered;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(want, got);
  }
  // Chosen through the dialog: its token, key and module are handed out.
  manager->m_isQualified = false;
  std::unique_ptr<guitest::ModalAnswerer> a = answer("other-ca");
  SignedCertificate c;
  QByteArray keyId;
  QString reader;
  const std::pair<bool, QString> found = manager->findCertificate(true, c, keyId, reader);
  ASSERT_TRUE(found.first) << found.second.toStdString();
  EXPECT_EQ(QByteArray::fromHex("02"), keyId);
  EXPECT_EQ(QByteArray::fromHex("02"), manager->m_oldKeyId);
  EXPECT_EQ(der("other-ca"), manager->m_oldCertDer);
  EXPECT_EQ("other-ca", nameOf(c));
  EXPECT_EQ(QStringLiteral("KARVEN Podpis"), manager->m_oldToken.label);
  EXPECT_EQ(QString::fromLatin1(cardtest::kSoftHsm), manager->m_oldToken.libraryPath);
  EXPECT_EQ(reader, manager->m_oldToken.slotDescription);
  EXPECT_FALSE(manager->m_oldIsTolvo);
  EXPECT_EQ(QString::fromLatin1(cardtest::kSoftHsm), Pkcs11Utils::Instance().loadedLibraryPath());
}

// One candidate is taken without a dialog; none gives the not-found text.
TEST_F(RezedeCert, OneOrNoCandidate)
{
  build({"ok-dalvon", "not-yet", "a-ca", "plain-label"});
  std::unique_ptr<guitest::ModalAnswerer> a = answer(std::string());
  SignedCertificate c;
  QByteArray keyId;
  QString reader;
  std::pair<bool, QString> found = manager->findCertificate(true, c, keyId, reader);
  ASSERT_TRUE(found.first) << found.second.toStdString();
  EXPECT_TRUE(offered.empty());
  EXPECT_EQ("ok-dalvon", nameOf(c));

  // The new card's context holds nothing: nothing is found there.
  found = manager->findCertificate(false, c, keyId, reader);
  EXPECT_FALSE(found.first);
  EXPECT_EQ("Nie znaleziono certyfikatu. Włóż kartę z certyfikatem do odnowienia lub skonfiguruj token tolvo na "
            "tym komputerze.",
            found.second.toStdString());
}

// The expired certificate is offered, then refused with its text; "try
// again" searches anew, and closing the refusal ends with false.
TEST_F(RezedeCert, ExpiredAndWindowRefusals)
{
  build({"ok-dalvon", "expired"});
  {
    std::unique_ptr<guitest::ModalAnswerer> a = answer("expired");
    QByteArray keyId;
    EXPECT_FALSE(manager->findAndCheckCertificate(true, keyId, false, RezedeificationParameters::NOW));
    ASSERT_EQ(1u, told.size());
    EXPECT_TRUE(contains(told[0], "Certyfikat jest przeterminowany. Odnowienie przeterminowanego certyfikatu nie "
                                  "jest możliwe."))
        << told[0];
  }
  // The window: the old certificate ends later than the service's days.
  manager->m_serviceConnector.m_rezedeDaysBeforeEndCrtValid = 30;
  told.clear();
  offered.clear();
  {
    std::unique_ptr<guitest::ModalAnswerer> a = answer("ok-dalvon");
    QByteArray keyId;
    EXPECT_FALSE(manager->findAndCheckCertificate(true, keyId, false, RezedeificationParameters::AFTER_END_PREVIOUS));
    ASSERT_EQ(1u, told.size());
    EXPECT_TRUE(contains(told[0], "Stary certyfikat konczy się poźniej niż 30 dni. Odnowienie takiego certyfikatu "
                                  "od daty końca poprzedniego nie jest możliwe."))
        << told[0];
    // From now it passes.
    told.clear();
    EXPECT_TRUE(manager->findAndCheckCertificate(true, keyId, false, RezedeificationParameters::NOW));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(QByteArray::fromHex("01"), keyId);
  }
  // "Try again" searches again: the expired one first, then the good one.
  told.clear();
  offered.clear();
  int round = 0;
  guitest::ModalAnswerer retry([&](QWidget* w) {
    if (auto* dialog = qobject_cast<SelectUserCertificateDialog*>(w)) {
      auto* list = dialog->findChild<CertificateListWidget*>(QStringLiteral("listWidget"));
      const std::string want = round++ == 0 ? "expired" : "ok-dalvon";
      for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(nameOf(*CertificateListWidget::certificateOf(list->item(i))) == want);
      dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
      return;
    }
    told.push_back(labelTexts(w));
    qobject_cast<QDialog*>(w)->accept();
  });
  QByteArray keyId;
  EXPECT_TRUE(manager->findAndCheckCertificate(true, keyId, false, RezedeificationParameters::NOW));
  EXPECT_EQ(2, round);
  EXPECT_EQ(1u, told.size());
  EXPECT_EQ("ok-dalvon", nameOf(manager->m_oldCert));
}

// Not found: the information dialog; closing it and Yes to the cancel
// question throws the cancel text.
TEST_F(RezedeCert, CancelWhileNothingIsFound)
{
  build({"plain-label"});
  int questions = 0;
  guitest::ModalAnswerer a([&](QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      ++questions;
      EXPECT_EQ(QStringLiteral("Czy chcesz anulować recertyfikację?"), box->text());
      box->button(questions == 1 ? QMessageBox::No : QMessageBox::Yes)->click();
      return;
    }
    told.push_back(labelTexts(w));
    qobject_cast<QDialog*>(w)->reject();
  });
  QByteArray keyId;
  std::string text;
  try {
    manager->findAndCheckCertificate(true, keyId, false, 0);
  } catch (const RezedeificationException& e) {
    text = e.what();
  }
  EXPECT_EQ("Anulowano operację.", text);
  EXPECT_EQ(2, questions);
  ASSERT_EQ(2u, told.size());
  EXPECT_TRUE(contains(told[0], "Nie znaleziono certyfikatu. ")) << told[0];
}

TEST_F(RezedeCert, CardModelAndItsLimit)
{
  build({"ok-dalvon"});
  RezedeificationManager& m = *manager;
  const std::time_t limit = 2000000000;
  m.m_supportedCards = {{"Karta A", true, limit}, {"Karta B", false, 0}, {"ID Prime 940", true, limit}};
  const QString tooLong = QStringLiteral(
      "Recertyfikacja na taki okres nie jest możliwa, ponieważ data końca ważności nowego certyfikatu jest "
      "późniejsza niż data ważności karty.");
  const struct {
    bool qualified;
    const char* model;
    const char* reader;
    std::time_t end;
    bool supported;
    QString text;
  } rows[] = {
      {true, "Karta A", "", limit, true, QString()},
      {true, "Karta A", "", limit - 1, true, QString()},
      {true, "Karta A", "", limit + 1, false, tooLong},
      {true, "Karta A", "", 0, true, QString()},  // no end date to check
      {true, "Karta B", "", limit + 100000, true, QString()},  // no limit
      {true, "Karta C", "", 0, false, QStringLiteral("Ten model karty nie jest obsługiwany.")},
      {true, "karta a", "", 0, false, QStringLiteral("Ten model karty nie jest obsługiwany.")},
      {false, "Karta C", "", limit + 1, true, QString()},  // non-qualified: any card
      {true, "tolvo", "", limit + 1, true, QString()},
      // The type of an IDPrime card that cannot be asked: its plain model.
      {true, "ID Prime 940", "no such reader (Digital Signature Pin)", limit + 1, false, tooLong},
      {true, "ID Prime 940", "", limit, true, QString()},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.model) + " " + std::to_string(r.end));
    m.m_isQualified = r.qualified;
    QString text;
    EXPECT_EQ(r.supported, m.cardIsSupported(text, QString::fromLatin1(r.model), QString::fromLatin1(r.reader), r.end));
    EXPECT_EQ(r.text, text);
  }
}

// The end of the new certificate: from now or from the old end, the
// remaining time added up to 90 days, whole years of the validity.
TEST_F(RezedeCert, EndDateOfTheNewCertificate)
{
  build({"ok-dalvon"});
  RezedeificationManager& m = *manager;
  // 200 days left.
  suitetest::ScratchDir d;
  ASSERT_TRUE(suitetest::run(d, "openssl req -x509 -newkey rsa:2048 -nodes -keyout k -subj /CN=old -days 200 "
                                "-outform DER -out old.der"));
  const std::string bytes = suitetest::readFile<std::string>(d.file("old.der"));
  ASSERT_GT(m.m_oldCert.readFromBuff(bytes.data(), static_cast<long>(bytes.size()), 0), 0);
  const std::time_t notAfter = static_cast<std::time_t>(m.m_oldCert.tbsCertificate.validity.notAfter.exportTime(true));
  const std::time_t now = std::time(nullptr);
  ASSERT_NEAR(200.0 * 86400, static_cast<double>(notAfter - now), 120.0);
  const auto plusYears = [](std::time_t t, int years) {
    std::tm local{};
    localtime_r(&t, &local);
    local.tm_year += years;
    local.tm_isdst = -1;
    return std::mktime(&local);
  };
  const struct {
    bool plus;
    int dateChoice;
    int months;
    std::time_t expected;
  } rows[] = {
      {true, 0, 24, plusYears(now + 90 * 86400, 2)},  // 200 days left: 90 added
      {true, 0, 23, plusYears(now + 90 * 86400, 1)},
      {true, 0, 11, now + 90 * 86400},
      {false, 0, 12, plusYears(now, 1)},
      {false, 1, 12, plusYears(notAfter, 1)},
      {true, 1, 24, plusYears(notAfter + 90 * 86400, 2)},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.months) + (r.plus ? " plus" : "") + " choice " + std::to_string(r.dateChoice));
    m.m_plusRemainingDays = r.plus;
    m.m_validPeriod = r.months;
    EXPECT_EQ(r.expected, m.newCertificateEnd(r.dateChoice, now));
  }
  // Less than 90 days left: only those are added.
  ASSERT_TRUE(suitetest::run(d, "openssl req -x509 -newkey rsa:2048 -nodes -keyout k -subj /CN=old -days 10 "
                                "-outform DER -out short.der"));
  const std::string shortBytes = suitetest::readFile<std::string>(d.file("short.der"));
  SignedCertificate shortCert;
  ASSERT_GT(shortCert.readFromBuff(shortBytes.data(), static_cast<long>(shortBytes.size()), 0), 0);
  m.m_oldCert = shortCert;
  const std::time_t shortEnd = static_cast<std::time_t>(shortCert.tbsCertificate.validity.notAfter.exportTime(true));
  m.m_plusRemainingDays = true;
  m.m_validPeriod = 0;
  EXPECT_EQ(shortEnd, m.newCertificateEnd(0, now));
}

// The token with the key of an identifier, over the profile's module list
// (a module that cannot be loaded passed over); a key nobody has is told.
TEST_F(RezedeCert, TokenByKeyIdOverTwoModules)
{
  build({"ok-dalvon", "plain-label"}, std::string("/nonexistent/libnone.so;") + cardtest::kSoftHsm);
  guitest::ModalAnswerer boxes;
  TokenDescription token;
  ASSERT_TRUE(manager->findTokenByKeyId(token, QByteArray::fromHex("06")));
  EXPECT_EQ(QStringLiteral("Zwykly token"), token.label.trimmed());
  EXPECT_EQ(QString::fromLatin1(cardtest::kSoftHsm), Pkcs11Utils::Instance().loadedLibraryPath());
  EXPECT_TRUE(boxes.boxes.empty());

  EXPECT_FALSE(manager->findTokenByKeyId(token, QByteArray::fromHex("0601")));
  ASSERT_EQ(1u, boxes.boxes.size());
  EXPECT_EQ(QStringLiteral("Nie znaleziono żadnego tokenu dla wybranego wniosku!"), boxes.boxes[0].text);
}

}  // namespace
