// Token selection: the narrowing of the candidates by the six flags and the
// activation program's one-card rule, as a table; then SoftHSM (and a copy
// of it named as an IDPrime module) for the choice itself: the dialog with
// the candidates in slot order, the only candidate taken without asking,
// modules that fail, and the matching by serial number, label and reader.
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>

#include <string>
#include <vector>

#include "cards/TokenCandidates.h"
#include "documents/SelectTokenDialog.h"
#include "documents/TokenListWidget.h"
#include "softhsm_fixture.h"

namespace {

TokenDescription candidate(const char* label, const char* path, bool notActivated = false,
                           const char* model = "card", const char* serial = "S1")
{
  TokenDescription t;
  t.label = QString::fromUtf8(label);
  t.libraryPath = QString::fromUtf8(path);
  t.notActivated = notActivated;
  t.model = QString::fromUtf8(model);
  t.serialNumber = QString::fromUtf8(serial);
  return t;
}

QStringList labels(const QList<TokenDescription>& tokens)
{
  QStringList out;
  for (const TokenDescription& t : tokens)
    out << t.label;
  return out;
}

TEST(TokenCandidateFilter, FlagsNarrowTheCandidatesInOrder)
{
  const char* suites = "/opt/lib/libkarvenp11.so";
  const char* idPrime = "/usr/lib/libIDPrimePKCS11.so";
  const QList<TokenDescription> all = {
      candidate("active", suites),
      candidate("new", suites, true),
      candidate("cloud", suites, false, "tolvo"),
      candidate("cloudLike", suites, false, "tolvo2"),
      candidate("card (Digital Signature Pin)", "/usr/lib/libidprimepkcs11.so"),
      candidate("card", idPrime),
      candidate("other", suites),
  };
  struct Case {
    const char* what;
    TokenFilter filter;
    QStringList want;
  };
  auto filter = [](bool notActivated, bool any, bool tolvo, bool idPrimeOnly) {
    TokenFilter f;
    f.notActivated = notActivated;
    f.anyActivationState = any;
    f.includeTolvoTokens = tolvo;
    f.idPrimeSignatureOnly = idPrimeOnly;
    return f;
  };
  const Case cases[] = {
      {"allFalse", filter(false, false, false, false),
       {"active", "cloudLike", "card (Digital Signature Pin)", "card", "other"}},
      {"notActivatedOnly", filter(true, false, false, false), {"new"}},
      {"anyActivationState", filter(true, true, false, false),
       {"active", "new", "cloudLike", "card (Digital Signature Pin)", "card", "other"}},
      {"withTolvo", filter(false, false, true, false),
       {"active", "cloud", "cloudLike", "card (Digital Signature Pin)", "card", "other"}},
      {"idPrimeSignatureOnly", filter(false, false, false, true),
       {"active", "cloudLike", "card (Digital Signature Pin)", "other"}},
      {"everything", filter(false, true, true, false),
       {"active", "new", "cloud", "cloudLike", "card (Digital Signature Pin)", "card", "other"}},
  };
  for (const Case& c : cases) {
    QList<TokenDescription> tokens = all;
    filterTokenCandidates(tokens, c.filter);
    EXPECT_EQ(c.want, labels(tokens)) << c.what;
  }
}

TEST(TokenCandidateFilter, ActivationProgramTakesTheFirstTokenOfOneNewCard)
{
  const char* suites = "/opt/lib/libkarvenp11.so";
  struct Case {
    const char* what;
    QList<TokenDescription> tokens;
    bool rule, notActivated;
    int left;
  };
  auto card = [suites](const char* first, const char* serial3) {
    return QList<TokenDescription>{candidate(first, suites, true, "card", "S1"),
                                   candidate("KARVEN PIN2", suites, true, "card", "S1"),
                                   candidate("KARVEN PIN3", suites, true, "card", serial3)};
  };
  QList<TokenDescription> four = card("KARVEN", "S1");
  four.append(candidate("KARVEN", suites, true, "card", "S1"));
  const Case cases[] = {
      {"oneCard", card("KARVEN", "S1"), true, true, 1},
      {"otherPrograms", card("KARVEN", "S1"), false, true, 3},
      {"labelCaseCounts", card("karven", "S1"), true, true, 3},
      {"twoCards", card("KARVEN", "S2"), true, true, 3},
      {"fourTokens", four, true, true, 4},
  };
  for (const Case& c : cases) {
    QList<TokenDescription> tokens = c.tokens;
    TokenFilter f;
    f.notActivated = c.notActivated;
    f.activatorRule = c.rule;
    filterTokenCandidates(tokens, f);
    ASSERT_EQ(c.left, tokens.size()) << c.what;
    EXPECT_EQ(c.tokens.first().label, tokens.first().label) << c.what;
  }
  // Without the notActivated flag the rule does not apply (and the new cards
  // are filtered out anyway unless any state goes).
  QList<TokenDescription> tokens = card("KARVEN", "S1");
  TokenFilter f;
  f.anyActivationState = true;
  f.activatorRule = true;
  filterTokenCandidates(tokens, f);
  EXPECT_EQ(3, tokens.size());
  EXPECT_FALSE(kActivatorProgram);
}

// SoftHSM with four tokens: "one" holds an RSA key pair; "twin" twice, in
// two slots; "sig Digital".
class TokenSelection : public cardtest::SoftHsmTest {
protected:
  void SetUp() override
  {
    cardtest::SoftHsmTest::SetUp();
    if (HasFatalFailure() || IsSkipped())
      return;
    for (const char* label : {"one", "twin", "twin", "sig Digital"})
      ASSERT_TRUE(makeToken(label, "123456"));
    ASSERT_TRUE(tool("--token-label one --login --pin 123456 --keypairgen --key-type rsa:1024 --id 01"));
    idPrimePath = dir.file("libIDPrimePKCS11.so");
    ASSERT_TRUE(suitetest::run(dir, std::string("cp ") + cardtest::kSoftHsm + " '" + idPrimePath + "'"));
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(hsmPath));
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.getTokenList(listed, false, false));
    ASSERT_EQ(4, listed.size());
  }
  int indexOf(const QString& label) const
  {
    for (const TokenDescription& t : listed)
      if (t.label == label)
        return t.slotIndex;
    return -1;
  }

  QList<TokenDescription> listed;  // in slot order
  std::string idPrimePath;
};

TEST_F(TokenSelection, SeveralTokensAreOfferedInSlotOrder)
{
  guitest::StepShots shots;
  QStringList offered;
  bool cancel = false;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    auto* dialog = qobject_cast<SelectTokenDialog*>(w);
    if (dialog == nullptr) {
      ADD_FAILURE() << "unexpected " << w->metaObject()->className();
      w->close();
      return;
    }
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("listWidget"));
    ASSERT_NE(nullptr, list);
    offered.clear();
    for (int i = 0; i < list->count(); ++i)
      offered << list->item(i)->data(TokenListWidget::kTokenDescriptionRole).value<TokenDescription>().label;
    shots.shoot(dialog, cancel ? "offered-cancel" : "offered");
    if (cancel) {
      dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Cancel)->click();
      return;
    }
    list->setCurrentRow(1);
    shots.shoot(dialog, "second-chosen");
    dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Ok)->click();
  });

  TokenDescription token;
  ASSERT_TRUE(p11.selectToken(token, false, false, false, false, false, false, {}));
  EXPECT_EQ(1, answerer.dialogs);
  EXPECT_EQ(labels(listed), offered);
  EXPECT_EQ(listed[1].label, token.label);
  EXPECT_EQ(listed[1].serialNumber, token.serialNumber);
  EXPECT_EQ(listed[1].slotIndex, p11.selectedSlotIndex());
  EXPECT_EQ(hsmPath, token.libraryPath);
  EXPECT_EQ(hsmPath, p11.loadedLibraryPath());

  // Cancelled: nothing chosen, the selection stays.
  cancel = true;
  token.label = QStringLiteral("stale");
  EXPECT_FALSE(p11.selectToken(token, false, false, false, false, false, false, {}));
  EXPECT_EQ(2, answerer.dialogs);
  EXPECT_TRUE(token.isEmpty());
  EXPECT_EQ(listed[1].slotIndex, p11.selectedSlotIndex());
}

TEST_F(TokenSelection, TheOnlyCandidateIsTakenWithoutAsking)
{
  guitest::ModalAnswerer answerer([](QWidget* w) {
    ADD_FAILURE() << "no dialog expected: " << w->metaObject()->className();
    w->close();
  });
  struct Case {
    const char* what;
    bool notActivated, any, requirePublicKey, requireNoCertificate, idPrimeOnly;
    QList<QString> paths;
    QString label;  // empty: nothing chosen
    QString module;
  };
  const QString idPrime = QString::fromStdString(idPrimePath);
  const QString missing = QString::fromStdString(dir.file("libnone.so"));
  const Case cases[] = {
      {"withAPublicKey", false, false, true, false, false, {}, QStringLiteral("one"), hsmPath},
      {"missingModuleThenOne", false, false, true, false, false, {missing, hsmPath}, QStringLiteral("one"),
       hsmPath},
      {"idPrimeSignatureToken", false, false, false, false, true, {idPrime}, QStringLiteral("sig Digital"), idPrime},
      {"keyAndNoCertificateAnyState", false, true, true, true, true, {hsmPath, missing}, QStringLiteral("one"),
       hsmPath},
      {"everyCardIsActivated", true, false, false, false, false, {}, QString(), QString()},
      {"onlyMissingModules", false, false, false, false, false, {missing}, QString(), QString()},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Pkcs11Utils::P11R_OK, p11.initLibrary(hsmPath)) << c.what;
    TokenDescription token;
    token.label = QStringLiteral("stale");
    const bool chosen = p11.selectToken(token, c.notActivated, c.any, false, c.requirePublicKey,
                                        c.requireNoCertificate, c.idPrimeOnly, c.paths);
    EXPECT_EQ(!c.label.isEmpty(), chosen) << c.what;
    EXPECT_EQ(c.label, token.label) << c.what;
    if (!chosen) {
      EXPECT_TRUE(token.isEmpty()) << c.what;
      continue;
    }
    EXPECT_EQ(c.module, token.libraryPath) << c.what;
    EXPECT_EQ(c.module, p11.loadedLibraryPath()) << c.what;
    EXPECT_EQ(token.slotIndex, p11.selectedSlotIndex()) << c.what;
    EXPECT_EQ(indexOf(c.label), token.slotIndex) << c.what;
  }
  // No module and no paths: the token list fails, no dialog.
  p11.deinitLibrary();
  TokenDescription token;
  EXPECT_FALSE(p11.selectToken(token, false, true, true, false, false, false, {}));
  EXPECT_EQ(0, answerer.dialogs);
}

TEST_F(TokenSelection, KnownStringsSelectTheirSlot)
{
  TokenDescription first;
  std::vector<TokenDescription> twins;
  for (const TokenDescription& t : listed) {
    if (t.label == QLatin1String("one"))
      first = t;
    else if (t.label == QLatin1String("twin"))
      twins.push_back(t);
  }
  ASSERT_EQ(QStringLiteral("one"), first.label);
  ASSERT_EQ(2u, twins.size());
  ASSERT_NE(twins[0].slotDescription, twins[1].slotDescription);
  const int one = first.slotIndex, twin1 = twins[0].slotIndex, twin2 = twins[1].slotIndex;
  const QString reader2 = twins[1].slotDescription;

  struct Case {
    const char* what;
    bool bySerial;
    QString serial, label, reader;
    int selected;  // -1: not found, selection unchanged
  };
  const Case cases[] = {
      {"serialWithBlanks", true, QStringLiteral("  ") + first.serialNumber + QStringLiteral(" "), QStringLiteral("one"),
       first.slotDescription, one},
      {"labelCaseDiffers", true, first.serialNumber, QStringLiteral("ONE"), first.slotDescription, -1},
      {"readerDiffers", true, first.serialNumber, QStringLiteral("one"), reader2, -1},
      {"twinInTheSecondReader", false, QString(), QStringLiteral("twin"), QStringLiteral(" ") + reader2, twin2},
      {"twinInTheFirstReader", false, QString(), QStringLiteral("twin"), twins[0].slotDescription, twin1},
      {"noSuchLabel", false, QString(), QStringLiteral("twins"), reader2, -1},
  };
  for (const Case& c : cases) {
    // Start from a slot none of the cases wants.
    QString l = QStringLiteral("sig Digital"), s, d, m, f;
    ASSERT_EQ(0, p11.getTokenInfo(l, s, d, m, f));
    const int before = p11.selectedSlotIndex();
    const bool found = c.bySerial ? p11.selectTokenBySerialNumberAndName(c.serial, c.label, c.reader)
                                  : p11.selectTokenByName(c.label, c.reader);
    EXPECT_EQ(c.selected >= 0, found) << c.what;
    EXPECT_EQ(c.selected >= 0 ? c.selected : before, p11.selectedSlotIndex()) << c.what;
  }
}

}  // namespace
