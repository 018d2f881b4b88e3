#pragma once
// Two SoftHSM tokens ("alpha" with two certificates, "beta" with one) under a
// SoftHSM configuration of the test's own, and what the token windows build
// from them: token descriptions and a one-column tree of slots, tokens and
// certificates in the roles TokenTreeView reads. pkcs11-tool and openssl give
// the independent view of the same tokens.
#include <QAbstractItemModelTester>
#include <QRegularExpression>
#include <QStandardItemModel>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cards/TokenDescription.h"
#include "../cards/softhsm_fixture.h"
#include "documents/TokenTreeView.h"
#include "gui_support.h"
#include "signcert.h"
#include "src/pkcs11/pkcs11.h"
#include "src/pkcs11/pkcs11dev.h"

namespace tokenviewtest {

using cardtest::kSoftHsm;

// A fixed-width text of a PKCS#11 record: up to the first NUL, trimmed.
inline QString field(const CK_UTF8CHAR* bytes, std::size_t size)
{
  std::size_t n = 0;
  while (n < size && bytes[n] != 0)
    ++n;
  return QString::fromUtf8(reinterpret_cast<const char*>(bytes), static_cast<int>(n)).trimmed();
}

inline QString subjectText(const SignedCertificate& c)
{
  return QString::fromStdString(c.tbsCertificate.subject.toString(DistinguishedName::RFC2253_FLAGS));
}

// What the core's client reads of one token.
struct ReadToken {
  int slotIndex = 0;
  CK_SLOT_INFO slot;
  CK_TOKEN_INFO token;
  std::vector<std::shared_ptr<SignedCertificate>> certificates;
};

class TokenViewsTest : public guitest::GuiTest {
protected:
  void SetUp() override
  {
    guitest::GuiTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    SUITE_NEED_PROGRAM("openssl", "openssl");
    cardtest::softHsmHome(dir, conf_);
    if (HasFatalFailure() || IsSkipped())
      return;
    std::vector<std::string> commands;
    for (const char* label : {"alpha", "beta"})
      commands.push_back(std::string("softhsm2-util --init-token --free --label ") + label +
                         " --so-pin 12345678 --pin 123456");
    for (const auto& c : material()) {
      const std::string f = c.file;
      commands.push_back("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout " + f +
                         ".key -subj /CN=" + f + " -days 30 -outform DER -out " + f + ".der");
      commands.push_back(std::string("pkcs11-tool --module ") + kSoftHsm + " --login --pin 123456 --token-label " +
                         c.token + " --write-object " + f + ".der --type cert --id " + c.id + " --label " + f);
    }
    const std::string failed = suitetest::runAll(dir, commands);
    ASSERT_TRUE(failed.empty()) << failed;
    PKCS11Device::unloadHandles();
  }
  void TearDown() override
  {
    PKCS11Device::unloadHandles();
    conf_.reset();
    guitest::GuiTest::TearDown();
  }

  struct Cert {
    const char* token;
    const char* file;
    const char* id;
  };
  static const std::vector<Cert>& material()
  {
    static const std::vector<Cert> all = {
        {"alpha", "alice", "01"}, {"alpha", "anna", "02"}, {"beta", "bob", "01"}};
    return all;
  }

  // The initialised tokens through the core's client (SoftHSM's free slot
  // left out), ordered by label: SoftHSM orders its slots by random IDs.
  std::vector<ReadToken> readTokens()
  {
    std::vector<ReadToken> out;
    PKCS11Device device;
    EXPECT_EQ(0, device.initLib(kSoftHsm));
    EXPECT_EQ(0, device.initSlots(1));
    for (int i = 0; i < device.slotNum; ++i) {
      ReadToken t;
      std::memset(&t.slot, 0, sizeof t.slot);
      std::memset(&t.token, 0, sizeof t.token);
      EXPECT_EQ(0, device.getSlotInfo(i, &t.slot));
      EXPECT_EQ(0, device.getTokenInfo(i, &t.token));
      t.slotIndex = i;
      if ((t.token.flags & CKF_TOKEN_INITIALIZED) == 0)
        continue;
      EXPECT_EQ(0, device.openSession(i, true));
      std::vector<CK_OBJECT_HANDLE> handles;
      EXPECT_EQ(0, device.getAllKeyCertHandles(handles, nullptr, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
      for (CK_OBJECT_HANDLE h : handles) {
        CK_ULONG length = 0;
        std::unique_ptr<unsigned char[]> value(device.getObjectAttribute(h, CKA_VALUE, length));
        auto c = std::make_shared<SignedCertificate>();
        EXPECT_GT(c->readFromBuff(reinterpret_cast<const char*>(value.get()), static_cast<long>(length), 0), 0);
        t.certificates.push_back(c);
      }
      device.closeSession();
      out.push_back(std::move(t));
    }
    std::sort(out.begin(), out.end(), [](const ReadToken& a, const ReadToken& b) {
      return field(a.token.label, sizeof a.token.label) < field(b.token.label, sizeof b.token.label);
    });
    return out;
  }

  // The token descriptions a token window fills from the records.
  std::vector<TokenDescription> describe(const std::vector<ReadToken>& tokens) const
  {
    std::vector<TokenDescription> out;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      const ReadToken& t = tokens[i];
      TokenDescription d;
      d.label = field(t.token.label, sizeof t.token.label);
      d.serialNumber = field(t.token.serialNumber, sizeof t.token.serialNumber);
      d.model = field(t.token.model, sizeof t.token.model);
      d.manufacturerId = field(t.token.manufacturerID, sizeof t.token.manufacturerID);
      d.slotDescription = field(t.slot.slotDescription, sizeof t.slot.slotDescription);
      d.libraryPath = QString::fromLatin1(kSoftHsm);
      d.slotIndex = t.slotIndex;
      out.push_back(d);
    }
    return out;
  }

  // label -> serial number, as softhsm2-util lists the tokens.
  std::map<QString, QString> listedSerials() const
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "softhsm2-util --show-slots", out));
    std::map<QString, QString> serials;
    QString serial;
    const QRegularExpression serialLine(QStringLiteral("^\\s*Serial number:\\s*(\\S+)\\s*$"));
    const QRegularExpression labelLine(QStringLiteral("^\\s*Label:\\s*(\\S+)\\s*$"));
    for (const QString& line : QString::fromStdString(out).split('\n')) {
      const auto s = serialLine.match(line);
      if (s.hasMatch())
        serial = s.captured(1);
      const auto l = labelLine.match(line);
      if (l.hasMatch() && !serial.isEmpty())
        serials[l.captured(1)] = serial;
    }
    return serials;
  }

  // label -> slot number, as pkcs11-tool lists the slots.
  std::map<QString, int> listedSlots() const
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, std::string("pkcs11-tool --module ") + kSoftHsm + " -L", out));
    std::map<QString, int> slots;
    int slot = -1;
    const QRegularExpression slotLine(QStringLiteral("^Slot (\\d+) "));
    const QRegularExpression labelLine(QStringLiteral("^\\s*token label\\s*:\\s*(\\S+)\\s*$"));
    for (const QString& line : QString::fromStdString(out).split('\n')) {
      const auto s = slotLine.match(line);
      if (s.hasMatch())
        slot = s.captured(1).toInt();
      const auto l = labelLine.match(line);
      if (l.hasMatch() && slot >= 0)
        slots[l.captured(1)] = slot;
    }
    return slots;
  }

  // The subject (RFC 2253) of a certificate file, as openssl prints it.
  std::string opensslSubject(const std::string& file) const
  {
    std::string out;
    EXPECT_TRUE(suitetest::run(dir, "openssl x509 -inform DER -in " + file + ".der -noout -subject -nameopt RFC2253",
                               out));
    const auto at = out.find("subject=");
    std::string s = at == std::string::npos ? out : out.substr(at + 8);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
      s.pop_back();
    return s;
  }

  // One row per slot, its token below it and the token's certificates below
  // that, each under its own role; one column, so the model tester applies.
  static void fillTree(QStandardItemModel& model, const std::vector<ReadToken>& tokens)
  {
    for (const ReadToken& t : tokens) {
      auto* slot = new QStandardItem(field(t.slot.slotDescription, sizeof t.slot.slotDescription));
      slot->setData(QVariant::fromValue(QSharedPointer<CK_SLOT_INFO>(new CK_SLOT_INFO(t.slot))),
                    tokentree::SlotInfoRole);
      auto* token = new QStandardItem(field(t.token.label, sizeof t.token.label));
      token->setData(QVariant::fromValue(QSharedPointer<CK_TOKEN_INFO>(new CK_TOKEN_INFO(t.token))),
                     tokentree::TokenInfoRole);
      for (const auto& c : t.certificates) {
        auto* cert = new QStandardItem(subjectText(*c));
        cert->setData(QVariant::fromValue(QSharedPointer<SignedCertificate>(new SignedCertificate(*c))),
                      tokentree::CertificateRole);
        token->appendRow(cert);
      }
      slot->appendRow(token);
      model.appendRow(slot);
    }
  }

  suitetest::ScratchDir dir;

private:
  std::unique_ptr<suitetest::EnvScope> conf_;
};

}  // namespace tokenviewtest
