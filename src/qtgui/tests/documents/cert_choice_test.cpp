// The user's certificates on SoftHSM tokens and the choice of the signing
// certificate: the search's token, validity and key-usage filters checked
// against what pkcs11-tool lists and reads; the choice without a dialog (one
// certificate, a matching key identifier) and with it (all certificates in
// order, OK without a selection, double click, cancel).
#include <QDateTime>
#include <QListWidget>
#include <QProcess>
#include <QMetaMethod>
#include <QPushButton>
#include <QDialogButtonBox>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "cert_choice_fixture.h"
#include "documents/SelectUserCertificateDialog.h"
#include "documents/SelectUserCertificateWidget.h"
#include "src/api/tokens/tokenapi.h"
#include "viewers/CertificateListWidget.h"
#include "suite_faketime.h"

// The search's call of the token iterator and its encoding of a found
// certificate pass through here: the test program links with --wrap for both.
// A test can make the iterator's creation answer a code of its own, or the
// encoding fail, which no module brings about through the real core.
namespace choicetest {
namespace {
int iteratorCode = 0;
bool encodingFails = false;
}  // namespace
}  // namespace choicetest

extern "C" int __real_mrvPkcs11GetTokenIterator(MRVctx* ctx, Pkcs11TokenIterator** it);
extern "C" int __wrap_mrvPkcs11GetTokenIterator(MRVctx* ctx, Pkcs11TokenIterator** it)
{
  const int rc = __real_mrvPkcs11GetTokenIterator(ctx, it);
  // The iterator stays stored, as after a failed fill: the caller releases it.
  return choicetest::iteratorCode != 0 ? choicetest::iteratorCode : rc;
}

// ASNobject::writeToVector(std::vector<char>&) const, called with the object
// as its first argument.
extern "C" long __real__ZNK9ASNobject13writeToVectorERSt6vectorIcSaIcEE(const ASNobject* self, std::vector<char>& v);
extern "C" long __wrap__ZNK9ASNobject13writeToVectorERSt6vectorIcSaIcEE(const ASNobject* self, std::vector<char>& v)
{
  if (choicetest::encodingFails)
    return -1;
  return __real__ZNK9ASNobject13writeToVectorERSt6vectorIcSaIcEE(self, v);
}

namespace choicetest {
namespace {

constexpr const char* kTrustModule = "/usr/lib/x86_64-linux-gnu/pkcs11/p11-kit-trust.so";

QByteArray derOf(const CertificateDesc& d)
{
  return QByteArray(d.certificateDer.data(), static_cast<int>(d.certificateDer.size()));
}

std::string labelOf(const CertificateDesc& d) { return std::string(d.tokenLabel, sizeof d.tokenLabel); }

struct FilterCase {
  const char* what;
  bool sign;
  bool validity;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.what; }

class FindFilters : public CertChoice, public ::testing::WithParamInterface<FilterCase> {};

// The token "choice" alone (its padded label): every certificate object in
// the module's order, less what each filter drops; every field as the module
// and pkcs11-tool give it.
TEST_P(FindFilters, OneTokenInModuleOrder)
{
  const FilterCase& c = GetParam();
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<ChoiceTokens::Listed> listed = tokens_->listed("choice");
  ASSERT_EQ(8u, listed.size());

  guitest::ModalAnswerer answerer;
  std::string token = pad("choice", 32);
  const CertificateDescList found =
      SelectUserCertificateDialog::findCertificates(engine->ctx, token, c.sign, c.validity);
  EXPECT_EQ(pad("choice", 32), token) << "the token word is only read";
  EXPECT_TRUE(answerer.boxes.empty());

  std::vector<std::string> expected;
  for (const ChoiceTokens::Listed& l : listed) {
    const CertKind* s = ChoiceTokens::kindOf(l.subject);
    ASSERT_NE(nullptr, s) << l.subject;
    EXPECT_EQ(unhex(s->id), l.keyId) << l.subject;
    if ((!c.sign || s->sign) && (!c.validity || s->valid))
      expected.push_back(l.subject);
  }
  // Each record named by the material's certificate its DER is.
  std::vector<std::string> got;
  for (const CertificateDesc& d : found) {
    const std::string subject = tokens_->subjectOf(derOf(d));
    got.push_back(subject);
    const CertKind* s = ChoiceTokens::kindOf(subject);
    ASSERT_NE(nullptr, s) << "a record holds none of the token's certificates";
    EXPECT_EQ(unhex(s->id), d.keyId) << subject;
    EXPECT_EQ(pad("choice", 32), labelOf(d));
    EXPECT_EQ(pad("SoftHSM project", 32), std::string(d.tokenManufacturer, 32));
    EXPECT_EQ(std::string(kModule) + '\0', d.modulePath) << "the path with its terminating zero";
    EXPECT_EQ(std::string(16, '\0'), std::string(d.tokenModel, 16));
    EXPECT_EQ(std::string(16, '\0'), std::string(d.tokenSerialNumber, 16));
    // The parsed copy is the same certificate.
    std::vector<char> again;
    d.certificate.writeToVector(again);
    EXPECT_EQ(d.certificateDer, again);
    for (const ChoiceTokens::Listed& l : listed) {
      if (l.keyId == d.keyId && !l.der.isEmpty()) {
        EXPECT_EQ(l.der, derOf(d)) << "the DER pkcs11-tool reads";
      }
    }
  }
  EXPECT_EQ(expected, got) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Filters, FindFilters,
                         ::testing::Values(FilterCase{"no filter: expired and future listed", false, false},
                                           FilterCase{"validity: expired and not yet valid dropped", false, true},
                                           FilterCase{"sign: keyEncipherment only dropped", true, false},
                                           FilterCase{"both", true, true}),
                         [](const ::testing::TestParamInfo<FilterCase>& i) {
                           return std::string(i.param.sign ? "sign" : "any") + (i.param.validity ? "Valid" : "All");
                         });

// A word names its token whatever blank padding it carries (the label as
// typed, padded to the token's 32 bytes, or beyond); another word, even a
// prefix of a label, names none; a blank word keeps every token.
TEST_F(CertChoice, TokenWordNamesItsTokenWhateverItsPadding)
{
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::string> everyToken = {"main", "second", "spare", "choice", "lone",
                                               "exp1", "exp15", "exp16", "oddku", "bounds"};
  struct Case {
    std::string token;
    std::vector<std::string> tokens;  // the labels listed
    std::size_t count;
  };
  // The engine's tokens: alice and the CA on main, one each on the others;
  // ours: 8 + 1 + 3 + 2 + 1.
  const std::size_t all = 4u + 15u;
  const Case cases[] = {
      {pad("choice", 32), {"choice"}, 8u},
      {pad("lone", 32), {"lone"}, 1u},
      {pad("nosuch", 32), {}, 0u},
      {pad("choic", 32), {}, 0u},
      {pad("choice", 31), {"choice"}, 8u},
      {pad("choice", 33), {"choice"}, 8u},
      {"choice", {"choice"}, 8u},
      {"lone", {"lone"}, 1u},
      {pad("lone", 40), {"lone"}, 1u},
      {"choicechoicechoicechoicechoicechoicech", {}, 0u},
      {pad("", 32), everyToken, all},
      {"", everyToken, all},
  };
  for (const Case& c : cases) {
    std::string token = c.token;
    const CertificateDescList found = SelectUserCertificateDialog::findCertificates(engine->ctx, token, false, false);
    EXPECT_EQ(nullptr, QApplication::overrideCursor()) << "the busy cursor is gone";
    std::set<std::string> labels;
    for (const CertificateDesc& d : found)
      labels.insert(trimmed(labelOf(d)));
    EXPECT_EQ(std::set<std::string>(c.tokens.begin(), c.tokens.end()), labels) << "'" << c.token << "'";
    EXPECT_EQ(c.count, found.size()) << "'" << c.token << "'";
  }
}

// Key usage that does not decode: listed without the signing filter,
// skipped with it; the good one beside it stays.
TEST_F(CertChoice, UndecodableKeyUsageIsNoSigningKey)
{
  openChoice("oddku");
  ASSERT_FALSE(HasFatalFailure());
  for (bool sign : {false, true}) {
    std::string token = pad("oddku", 32);
    std::vector<std::string> subjects;
    for (const CertificateDesc& d : SelectUserCertificateDialog::findCertificates(engine->ctx, token, sign, true))
      subjects.push_back(tokens_->subjectOf(derOf(d)));
    std::sort(subjects.begin(), subjects.end());
    if (sign)
      EXPECT_EQ(std::vector<std::string>{"/CN=dsig"}, subjects);
    else
      EXPECT_EQ((std::vector<std::string>{"/CN=badku", "/CN=dsig"}), subjects);
  }
}

// Every module of the profile's list in its order: all records of the first
// module before those of the second, each module's count as pkcs11-tool
// lists it.
TEST_F(CertChoice, ModulesInTheProfilesOrder)
{
  SUITE_NEED_PATH(kTrustModule, "p11-kit-modules");
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  std::string listing;
  ASSERT_TRUE(suitetest::run(material_->dir, std::string("pkcs11-tool --module ") + kTrustModule + " -O --type cert",
                             listing));
  std::size_t trustCount = 0;
  for (std::size_t at = listing.find("Certificate Object"); at != std::string::npos;
       at = listing.find("Certificate Object", at + 1))
    ++trustCount;
  ASSERT_GT(trustCount, 0u);
  const std::map<std::string, std::size_t> counts = {{kModule, 4u + 15u}, {kTrustModule, trustCount}};

  const std::vector<std::vector<std::string>> orders = {{kModule, kTrustModule}, {kTrustModule, kModule}};
  for (const std::vector<std::string>& order : orders) {
    setText(mrvGetProfileFromCtx(engine->ctx), MRVPROFILE_ATTR_PKCS11_LIB_LIST, order[0] + ";" + order[1]);
    ASSERT_FALSE(HasFatalFailure());
    std::string token;
    const CertificateDescList found = SelectUserCertificateDialog::findCertificates(engine->ctx, token, false, false);
    std::vector<std::string> runs;  // the module of each run of records
    std::map<std::string, std::size_t> seen;
    for (const CertificateDesc& d : found) {
      const std::string path(d.modulePath.c_str());
      if (runs.empty() || runs.back() != path)
        runs.push_back(path);
      ++seen[path];
      if (path == kTrustModule) {
        EXPECT_EQ(pad("System Trust", 32), labelOf(d));
      }
    }
    EXPECT_EQ(order, runs) << order[0];
    EXPECT_EQ(counts, seen) << order[0];
  }
}

// A search that fails on the way (a certificate value the module will not
// give) shows its box, and the choice then its own after it.
TEST_F(CertChoice, FailedSearchShowsBothBoxes)
{
  void* fake = dlopen(FAKEP11_PATH, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(nullptr, fake) << dlerror();
  auto set = reinterpret_cast<void (*)(const char*, unsigned long)>(dlsym(fake, "fakep11_set"));
  auto reset = reinterpret_cast<void (*)()>(dlsym(fake, "fakep11_reset"));
  ASSERT_TRUE(set != nullptr && reset != nullptr);
  reset();
  set("attr.mode", 3);
  openChoice("choice");
  if (!HasFatalFailure()) {
    setText(mrvGetProfileFromCtx(engine->ctx), MRVPROFILE_ATTR_PKCS11_LIB_LIST, FAKEP11_PATH);
    std::vector<bool> busyWhileShown;
    guitest::ModalAnswerer answerer([&](QWidget* w) {
      busyWhileShown.push_back(QApplication::overrideCursor() != nullptr);
      if (auto* box = qobject_cast<QMessageBox*>(w))
        box->accept();
      else
        w->close();
    });
    std::string keyId, label, slot = "s", path = "p";
    std::vector<char> der = {'d'};
    EXPECT_FALSE(selectCertificateForSignatureDialog(engine->ctx, keyId, label, slot, der, path, true, nullptr));
    std::vector<QString> texts;
    for (const guitest::SeenBox& b : answerer.boxes)
      texts.push_back(b.text);
    EXPECT_EQ((std::vector<QString>{QStringLiteral("Nie udało się przeszukać dostępnych certyfikatów!"),
                                    QStringLiteral("Użytkownik nie posiada ważnego certyfikatu do podpisu!")}),
              texts);
    EXPECT_EQ((std::vector<bool>{false, false}), busyWhileShown) << "no busy cursor over a box";
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
    EXPECT_EQ("s", slot);
    EXPECT_EQ("p", path);
  }
  closeEngine();
  dlclose(fake);
}

// The iterator's creation failing with code 130 (modules that cannot be
// initialised) or another code: the box for the code, then the choice's own;
// the runtime error of a found certificate that does not encode is caught by
// the choice, which shows its text alone. Nothing given is changed, and no busy cursor stays.
TEST_F(CertChoice, IteratorFailuresShowTheirBoxes)
{
  struct Case {
    int code;
    bool encodingFails;
    std::vector<QString> boxes;
  };
  const QString none = QStringLiteral("Użytkownik nie posiada ważnego certyfikatu do podpisu!");
  const Case cases[] = {
      {130, false, {QStringLiteral("Błąd podczas inicjowania bibliotek PKCS#11!"), none}},
      {141, false, {QStringLiteral("Nie udało się przeszukać dostępnych certyfikatów!"), none}},
      // The text goes on with the certificate's key identifier.
      {0, true, {QStringLiteral("Błąd zapisywania certyfikatu do bufora: ")}},
  };
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    iteratorCode = c.code;
    encodingFails = c.encodingFails;
    guitest::ModalAnswerer answerer;
    std::string keyId = "k", label = "choice", slot = "s", path = "p";
    std::vector<char> der = {'d'};
    const bool chosen = selectCertificateForSignatureDialog(engine->ctx, keyId, label, slot, der, path, true, nullptr);
    iteratorCode = 0;
    encodingFails = false;
    EXPECT_FALSE(chosen);
    std::vector<QString> texts;
    for (const guitest::SeenBox& b : answerer.boxes)
      texts.push_back(b.text);
    ASSERT_EQ(c.boxes.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
      EXPECT_TRUE(c.encodingFails ? texts[i].startsWith(c.boxes[i]) : texts[i] == c.boxes[i]) << texts[i].toStdString();
    EXPECT_EQ(nullptr, QApplication::overrideCursor());
    EXPECT_EQ("k", keyId);
    EXPECT_EQ("choice", label);
    EXPECT_EQ("s", slot);
    EXPECT_EQ(std::vector<char>{'d'}, der);
    EXPECT_EQ("p", path);
  }
  // The seam passes through again: the token's certificates are found.
  std::string token = "choice";
  token.resize(32, ' ');
  guitest::ModalAnswerer answerer;
  EXPECT_FALSE(SelectUserCertificateDialog::findCertificates(engine->ctx, token, false, false).empty());
  EXPECT_TRUE(answerer.boxes.empty());
}

// The search that cannot start shows its box; a module that cannot load
// lists nothing, and the choice then says there is no certificate.
TEST_F(CertChoice, SearchFailuresAndNoCertificate)
{
  {
    guitest::ModalAnswerer answerer;
    std::string token;
    EXPECT_TRUE(SelectUserCertificateDialog::findCertificates(nullptr, token, true, true).empty());
    ASSERT_EQ(1u, answerer.boxes.size());
    EXPECT_EQ(QStringLiteral("Nie udało się przeszukać dostępnych certyfikatów!"), answerer.boxes[0].text);
  }

  // The working profile's module list names a module that does not load.
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  setText(mrvGetProfileFromCtx(engine->ctx), MRVPROFILE_ATTR_PKCS11_LIB_LIST, material_->dir.file("no-such.so"));

  guitest::ModalAnswerer answerer;
  std::string keyId = "\x11", label = "choice", slot = "slot", path = "path";
  std::vector<char> der = {'x'};
  EXPECT_FALSE(selectCertificateForSignatureDialog(engine->ctx, keyId, label, slot, der, path, true, nullptr));
  std::vector<QString> texts;
  for (const guitest::SeenBox& b : answerer.boxes)
    texts.push_back(b.text);
  EXPECT_EQ(std::vector<QString>{QStringLiteral("Użytkownik nie posiada ważnego certyfikatu do podpisu!")}, texts);
  EXPECT_EQ("\x11", keyId);
  EXPECT_EQ("choice", label);
  EXPECT_EQ("slot", slot);
  EXPECT_EQ(std::vector<char>{'x'}, der);
  EXPECT_EQ("path", path);
}

// The search is an invokable method of the dialog's meta-object.
TEST_F(CertChoice, SearchIsInvokableByName)
{
  const QMetaObject& mo = SelectUserCertificateDialog::staticMetaObject;
  const int index = mo.indexOfMethod("findCertificates(MRVctx*,std::string&,bool,bool)");
  ASSERT_GE(index, 0);
  QList<QByteArray> names;
  for (const QByteArray& n : mo.method(index).parameterNames())
    names.append(n);
  EXPECT_EQ((QList<QByteArray>{"ctx", "token", "chooseOnlySignCerts", "checkValidity"}), names);
}

// The choice without a dialog: one certificate (whatever keyId says), or the
// first under the preferred key identifier; what comes back is trimmed.
TEST_F(CertChoice, ChosenWithoutDialog)
{
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  const std::string slots = tokens_->slots();

  struct Case {
    const char* what;
    const char* token;
    std::string keyId;
    std::string chosenId;
    const char* subject;
  };
  // Of the twins, the one the module lists first.
  std::string firstTwin;
  for (const ChoiceTokens::Listed& l : tokens_->listed("choice"))
    if (firstTwin.empty() && l.keyId == "\x17")
      firstTwin = l.subject;
  ASSERT_FALSE(firstTwin.empty());
  const Case cases[] = {
      {"the only certificate, keyId names another", "lone", "\x11", "\x21", "/CN=lone"},
      {"the first of two under keyId", "choice", "\x17", "\x17", firstTwin.c_str()},
      {"a single match among several", "choice", "\x12", "\x12", "/CN=nonrep"},
  };
  for (const Case& c : cases) {
    guitest::ModalAnswerer answerer;
    std::string keyId = c.keyId, label = pad(c.token, 32), slot, path;
    std::vector<char> der;
    ASSERT_TRUE(selectCertificateForSignatureDialog(engine->ctx, keyId, label, slot, der, path, true, nullptr))
        << c.what;
    EXPECT_EQ(0, answerer.dialogs) << c.what;
    EXPECT_EQ(c.chosenId, keyId) << c.what;
    EXPECT_EQ(c.token, label) << c.what;
    EXPECT_EQ(kModule, path) << c.what;
    EXPECT_FALSE(slot.empty());
    EXPECT_NE(' ', slot.back()) << c.what;
    EXPECT_NE(std::string::npos, slots.find(slot)) << slot << " is not a slot pkcs11-tool lists";
    EXPECT_EQ(tokens_->der(c.subject), QByteArray(der.data(), static_cast<int>(der.size()))) << c.what;
  }
  // The only certificate's DER as pkcs11-tool reads it from the token.
  const std::vector<ChoiceTokens::Listed> lone = tokens_->listed("lone");
  ASSERT_EQ(1u, lone.size());
  EXPECT_EQ(tokens_->der("/CN=lone"), lone[0].der);
}

// What the user does in the dialog, answered step by step from the timer.
struct DialogScript {
  enum class Act { OkUnselected, DoubleClick, Cancel };
  std::vector<Act> acts;
  int pick = 0;  // the entry a double click hits
  std::size_t next = 0;
  std::vector<QString> entries;          // the entries' texts at the first sight
  std::vector<const void*> pointers;     // the certificates behind them
  QStringList modelWarnings;
  bool stillOpenAfterWarning = false;
  int dialogsSeen = 0;

  void operator()(QWidget* w)
  {
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      box->accept();
      return;
    }
    auto* dialog = qobject_cast<SelectUserCertificateDialog*>(w);
    if (dialog == nullptr) {
      ADD_FAILURE() << "unexpected dialog " << w->metaObject()->className();
      w->close();
      return;
    }
    ++dialogsSeen;
    auto* list = dialog->findChild<CertificateListWidget*>(QStringLiteral("listWidget"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    auto* widget = dialog->findChild<SelectUserCertificateWidget*>(QStringLiteral("widget"));
    if (list == nullptr || buttons == nullptr || widget == nullptr) {
      ADD_FAILURE() << "the dialog lacks its named parts";
      dialog->reject();
      return;
    }
    if (dialogsSeen == 1) {
      ModelWarnings watch;
      QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::Warning);
      for (int i = 0; i < list->count(); ++i) {
        entries.push_back(list->item(i)->text());
        pointers.push_back(CertificateListWidget::certificateOf(list->item(i)));
      }
      modelWarnings = ModelWarnings::seen();
    } else {
      stillOpenAfterWarning = dialog->isVisible();
    }
    if (next >= acts.size()) {
      dialog->reject();
      return;
    }
    const Act act = acts[next++];
    // Acted on after the timer's turn: the warning box runs its own loop.
    QTimer::singleShot(0, dialog, [list, buttons, act, this] {
      switch (act) {
      case Act::OkUnselected:
        list->clearSelection();
        buttons->button(QDialogButtonBox::Ok)->click();
        break;
      case Act::DoubleClick: {
        QListWidgetItem* item = list->item(pick);
        ASSERT_NE(nullptr, item);
        list->scrollToItem(item);
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        break;
      }
      case Act::Cancel:
        buttons->button(QDialogButtonBox::Cancel)->click();
        break;
      }
    });
  }
};

// No match of keyId: every certificate that may sign, in the search's order;
// OK without a selection warns and keeps the dialog; a double click chooses.
TEST_F(CertChoice, DialogListsAllAndDoubleClickChooses)
{
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  std::string token = pad("choice", 32);
  const CertificateDescList candidates =
      SelectUserCertificateDialog::findCertificates(engine->ctx, token, true, true);
  // sign-a, nonrep, noku and the twins, as the module lists them.
  ASSERT_EQ(5u, candidates.size());

  DialogScript script;
  script.acts = {DialogScript::Act::OkUnselected, DialogScript::Act::DoubleClick};
  script.pick = 1;
  guitest::ModalAnswerer answerer(std::ref(script));
  std::string keyId = "\x99", label = pad("choice", 32), slot, path;
  std::vector<char> der;
  ASSERT_TRUE(selectCertificateForSignatureDialog(engine->ctx, keyId, label, slot, der, path, true, nullptr));

  ASSERT_EQ(candidates.size(), script.entries.size());
  std::size_t i = 0;
  for (const CertificateDesc& d : candidates) {
    EXPECT_EQ(CertificateListWidget::describe(d.certificate), script.entries[i]) << i;
    EXPECT_NE(nullptr, script.pointers[i]) << i;
    ++i;
  }
  EXPECT_TRUE(script.modelWarnings.isEmpty()) << script.modelWarnings.join('\n').toStdString();
  ASSERT_EQ(1u, answerer.boxes.size());
  EXPECT_EQ(QStringLiteral("Wybierz certyfikat"), answerer.boxes[0].title);
  EXPECT_EQ(QStringLiteral("Nie wybrano certyfikatu"), answerer.boxes[0].text);
  EXPECT_TRUE(script.stillOpenAfterWarning);
  EXPECT_EQ(2, script.dialogsSeen);

  const CertificateDesc& second = *std::next(candidates.begin());
  EXPECT_EQ(second.keyId, keyId);
  EXPECT_EQ(second.certificateDer, der);
  EXPECT_EQ("choice", label);
  EXPECT_EQ(kModule, path);
  // The entries in the order pkcs11-tool lists the certificates that may sign.
  std::size_t at = 0;
  for (const ChoiceTokens::Listed& l : tokens_->listed("choice")) {
    const CertKind* kind = ChoiceTokens::kindOf(l.subject);
    ASSERT_NE(nullptr, kind);
    if (!kind->sign || !kind->valid)
      continue;
    ASSERT_LT(at, script.entries.size());
    EXPECT_TRUE(script.entries[at].contains(QString::fromStdString(l.subject.substr(1)) + '\n'))
        << at << ": " << script.entries[at].toStdString();
    ++at;
  }
  EXPECT_EQ(script.entries.size(), at);
}

TEST_F(CertChoice, CancelLeavesTheArguments)
{
  openChoice("choice");
  ASSERT_FALSE(HasFatalFailure());
  DialogScript script;
  script.acts = {DialogScript::Act::Cancel};
  guitest::ModalAnswerer answerer(std::ref(script));
  std::string keyId, label = pad("choice", 32), slot = "s", path = "p";
  std::vector<char> der = {'d'};
  EXPECT_FALSE(selectCertificateForSignatureDialog(engine->ctx, keyId, label, slot, der, path, true, nullptr));
  EXPECT_EQ(1, script.dialogsSeen);
  EXPECT_TRUE(answerer.boxes.empty());
  EXPECT_EQ("", keyId);
  EXPECT_EQ(pad("choice", 32), label);
  EXPECT_EQ("s", slot);
  EXPECT_EQ(std::vector<char>{'d'}, der);
  EXPECT_EQ("p", path);
}

// The dialog's own parts: title, no help button, the widget's list and the
// pointers it keeps; a list that holds something else returns null.
TEST_F(CertChoice, DialogPartsAndSelection)
{
  SignedCertificate a, b;
  {
    const QByteArray der = tokens_->der("/CN=sign-a");
    ASSERT_GT(a.readFromBuff(der.constData(), der.size(), 0), 0);
    const QByteArray der2 = tokens_->der("/CN=noku");
    ASSERT_GT(b.readFromBuff(der2.constData(), der2.size(), 0), 0);
  }
  SelectUserCertificateDialog dialog(nullptr);
  EXPECT_EQ(QStringLiteral("Wybór certyfikatu użytkownika"), dialog.windowTitle());
  EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
  dialog.setTitleText(QStringLiteral("Inny"));
  EXPECT_EQ(QStringLiteral("Inny"), dialog.windowTitle());
  auto* widget = dialog.findChild<SelectUserCertificateWidget*>(QStringLiteral("widget"));
  ASSERT_NE(nullptr, widget);
  CertificateListWidget* list = widget->getCertificateListWidget();
  ASSERT_EQ(list, dialog.findChild<CertificateListWidget*>(QStringLiteral("listWidget")));

  dialog.setCertificates({&b, &a});
  ASSERT_EQ(2, list->count());
  EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("CN=noku")));
  EXPECT_TRUE(list->item(1)->text().contains(QStringLiteral("CN=sign-a")));
  EXPECT_TRUE(list->item(1)->text().contains(QStringLiteral("CN=ca")));
  EXPECT_EQ(nullptr, dialog.getSelectedCertificate());
  list->item(1)->setSelected(true);
  EXPECT_EQ(&a, dialog.getSelectedCertificate());
  EXPECT_EQ(&a, widget->getSelectedCertificate());
  list->item(1)->setData(CertificateListWidget::kCertificateRole, QStringLiteral("not a certificate"));
  EXPECT_EQ(nullptr, dialog.getSelectedCertificate());
}

// The validity filter at a fixed clock on each side of both bounds of a
// certificate valid from 2030-01-01 00:00:00 to 2031-01-01 00:00:00 (UTC):
// a bound itself counts as valid. Each clock is a child of this program
// under libfaketime, which must be loaded when the process starts.
TEST_F(CertChoice, ValidityBoundsUnderAFixedClock)
{
  const char* faketime = suitetest::kFaketimeLib;
  SUITE_NEED_PATH(faketime, "faketime");
  struct Case {
    const char* now;
    bool kept;
  };
  const Case cases[] = {
      {"2029-12-31 23:59:59", false}, {"2030-01-01 00:00:00", true}, {"2030-01-01 00:00:01", true},
      {"2030-12-31 23:59:59", true},  {"2031-01-01 00:00:00", true}, {"2031-01-01 00:00:01", false},
  };
  for (const Case& c : cases) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QString preload = QString::fromLatin1(faketime);
    if (env.contains(QStringLiteral("LD_PRELOAD")))
      preload += QLatin1Char(':') + env.value(QStringLiteral("LD_PRELOAD"));
    env.insert(QStringLiteral("LD_PRELOAD"), preload);
    const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (asan.isEmpty() ? QString() : asan + QLatin1Char(':')) + QStringLiteral("verify_asan_link_order=0"));
    // An absolute time without "@": the clock stands still there.
    env.insert(QStringLiteral("FAKETIME"), QString::fromLatin1(c.now));
    env.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
    const std::string out = material_->dir.file("bounds-child.txt");
    std::remove(out.c_str());
    env.insert(QStringLiteral("CHOICE_CHILD_OUT"), QString::fromStdString(out));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CertChoiceChild.DISABLED_Run"),
                                                          QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(180000)) << c.now;
    const std::string output = QString::fromLocal8Bit(child.readAll()).toStdString();
    ASSERT_EQ(0, child.exitCode()) << c.now << "\n" << output;
    std::ifstream in(out);
    std::string clock, line;
    std::getline(in, clock);
    EXPECT_EQ(std::string("now ") + c.now, clock) << "the child's clock";
    std::vector<std::string> subjects;
    while (std::getline(in, line))
      subjects.push_back(line);
    EXPECT_EQ(c.kept ? std::vector<std::string>{"CN=bounded"} : std::vector<std::string>{}, subjects) << c.now;
  }
}

class CertChoiceChild : public guitest::GuiTest {};

// Run by ValidityBoundsUnderAFixedClock: the token "bounds" searched with
// the validity filter; writes the clock and the subjects found.
TEST_F(CertChoiceChild, DISABLED_Run)
{
  const char* out = std::getenv("CHOICE_CHILD_OUT");
  ASSERT_NE(nullptr, out);
  TSLManager::getInstance()->setEuListUrl(std::string());
  std::unique_ptr<MrvGuiCtx> engine(new MrvGuiCtx);
  MrvProfile* p = mrvCreateProfile(MRVPROFILE_TYPE_PKCS11);
  ASSERT_NE(nullptr, p);
  auto set = [p](long id, const std::string& v) {
    ASSERT_EQ(0, mrvSetProfileAttr(p, id, v.data(), static_cast<long>(v.size()))) << id;
  };
  set(MRVPROFILE_ATTR_NAME, "GUI_CHOICE");
  set(MRVPROFILE_ATTR_PKCS11_LIB, kModule);
  set(MRVPROFILE_ATTR_KEEP_SESSION_OPEN, authtest::le8(0));
  set(MRVPROFILE_ATTR_DB_TYPE, "w pamieci");
  engine->profile = p;
  engine->profileType = MRVPROFILE_TYPE_PKCS11;
  engine->profileName = QStringLiteral("GUI_CHOICE");
  engine->profileCfgFileName = QString::fromStdString(home.path() + "/profiles.cfg");
  {
    guitest::ModalAnswerer boxes;
    ASSERT_TRUE(engine->init()) << (boxes.boxes.empty() ? "" : boxes.boxes[0].text.toStdString());
  }
  std::string token = pad("bounds", 32);
  const CertificateDescList found = SelectUserCertificateDialog::findCertificates(engine->ctx, token, false, true);
  std::ofstream f(out);
  f << "now " << QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()
    << "\n";
  for (const CertificateDesc& d : found)
    f << d.certificate.tbsCertificate.subject.toString(DistinguishedName::RFC2253_FLAGS) << "\n";
  f.close();
  authtest::endEngine(engine);
  PKCS11Device::unloadHandles();
}

}  // namespace
}  // namespace choicetest
