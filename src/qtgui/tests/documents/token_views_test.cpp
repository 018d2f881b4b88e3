// The profile and token choices and the token tree's announcements: the
// dialogs driven through their buttons and lists as a user would, the tree
// over hand-made elements (every role combination, wrong and null values)
// and over the slots, tokens and certificates of two real SoftHSM tokens.
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <QTreeWidget>

#include <functional>

#include "documents/SelectProfileDialog.h"
#include "documents/SelectTokenDialog.h"
#include "documents/SelectTokenWidget.h"
#include "documents/TokenDetailsWidget.h"
#include "documents/TokenListWidget.h"
#include "mainwindow/GuiConstants.h"
#include "token_views_fixture.h"

namespace {

using tokenviewtest::TokenViewsTest;

// Finds the box by its object name, at any depth below the dialog. Null comes back both when there
// is no such box and when the box lacks the wanted standard button, so callers check one result
// for both.
QPushButton* button(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
  auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  return box != nullptr ? box->button(which) : nullptr;
}

// Sends a real mouse click instead of emitting the signal, so a disabled button would not react.
// ADD_FAILURE only records the failure and does not leave the function, hence the explicit return
// before the null pointer would be used.
void clickButton(QWidget* dialog, QDialogButtonBox::StandardButton which)
{
  QPushButton* b = button(dialog, which);
  if (b == nullptr) {
    ADD_FAILURE() << "no button " << which;
    return;
  }
  QTest::mouseClick(b, Qt::LeftButton);
}

// ---------------------------------------------------------------- profiles

class ProfileChoiceDialog : public guitest::GuiTest {
protected:
  static QTreeWidget* tree(SelectProfileDialog& d) { return d.findChild<QTreeWidget*>(QStringLiteral("treeWidget")); }
  // Item views take their mouse input on the viewport, and visualItemRect is in viewport
  // coordinates, so the click must go there and not to the tree itself. A missing row fails the
  // test fatally, but the assertion leaves only this helper; the caller runs on.
  static void clickRow(QTreeWidget* t, int row)
  {
    QTreeWidgetItem* item = t->topLevelItem(row);
    ASSERT_NE(nullptr, item);
    QTest::mouseClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, t->visualItemRect(item).center());
  }
  // The names are deliberately usable as an order check: sorted, "Pieczęć" would come before
  // "Podpis kwalifikowany", so a list that sorted its rows would fail. Row 0 is the default choice
  // and row 1 the one that clickRow picks in the tests below.
  const QStringList names{QStringLiteral("Podpis kwalifikowany"), QStringLiteral("Pieczęć"),
                          QStringLiteral("Plik PKCS#12")};
};

TEST_F(ProfileChoiceDialog, ListsTheNamesInOrderAndOkAtOnceTakesTheFirst)
{
  guitest::StepShots shots;
  SelectProfileDialog dialog(nullptr);
  dialog.setProfileNameList(names);
  QTreeWidget* t = tree(dialog);
  ASSERT_NE(nullptr, t);
  ASSERT_EQ(3, t->topLevelItemCount());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(names[i], t->topLevelItem(i)->text(0));
  // The first row must be current before any input; that is what lets OK alone return names[0] at
  // the end.
  EXPECT_EQ(t->topLevelItem(0), t->currentItem());
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), dialog.windowTitle());

  // exec() below blocks in its own event loop, so everything done to the open dialog has to happen
  // in this callback, and the answerer must exist before exec() is called. The callback is handed
  // a widget and ignores those other than the dialog under test.
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (w != &dialog)
      return;
    EXPECT_EQ(t, dialog.focusWidget());
    shots.shoot(&dialog, QStringLiteral("profiles"));
    clickButton(&dialog, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(QDialog::Accepted, dialog.exec());
  EXPECT_EQ(names[0], dialog.getSelectedProfileName());
}

// A click stores the clicked name; OK then keeps it, Cancel rejects (the
// name is kept, but callers read it only after Accepted).
struct ProfileClickCase {
  const char* name;
  QDialogButtonBox::StandardButton press;
  int result;
};

class ProfileClick : public ProfileChoiceDialog, public ::testing::WithParamInterface<ProfileClickCase> {};

// Row 1 is clicked because row 0 is current from the start: a click that did nothing would leave
// names[0] and be noticed. The name is read once while the dialog is open and once after it has
// closed, so closing by either button must not reset it.
TEST_P(ProfileClick, SecondRowThenButton)
{
  const ProfileClickCase& c = GetParam();
  guitest::StepShots shots;
  SelectProfileDialog dialog(nullptr);
  dialog.setProfileNameList(names);
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (w != &dialog)
      return;
    clickRow(tree(dialog), 1);
    EXPECT_EQ(names[1], dialog.getSelectedProfileName());
    shots.shoot(&dialog, QStringLiteral("second-clicked"));
    clickButton(&dialog, c.press);
  });
  EXPECT_EQ(c.result, dialog.exec());
  EXPECT_EQ(names[1], dialog.getSelectedProfileName());
}

// The last argument turns the case name into the test name suffix, which gives tests ending in /Ok
// and /Cancel. GoogleTest needs these names to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Buttons, ProfileClick,
                         ::testing::Values(ProfileClickCase{"Ok", QDialogButtonBox::Ok, QDialog::Accepted},
                                           ProfileClickCase{"Cancel", QDialogButtonBox::Cancel, QDialog::Rejected}),
                         [](const ::testing::TestParamInfo<ProfileClickCase>& i) { return std::string(i.param.name); });

// With no profiles OK still accepts the dialog, so Accepted alone does not promise a name: a
// caller has to allow for an empty string.
TEST_F(ProfileChoiceDialog, EmptyListHasNoCurrentRowAndNoName)
{
  SelectProfileDialog dialog(nullptr);
  dialog.setProfileNameList(QStringList());
  EXPECT_EQ(nullptr, tree(dialog)->currentItem());
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (w == &dialog)
      clickButton(&dialog, QDialogButtonBox::Ok);
  });
  EXPECT_EQ(QDialog::Accepted, dialog.exec());
  EXPECT_TRUE(dialog.getSelectedProfileName().isEmpty());
}

// ------------------------------------------------------------------ tokens

using TokenChoiceDialog = TokenViewsTest;

QList<TokenDescription> asList(const std::vector<TokenDescription>& v)
{
  return QList<TokenDescription>(v.begin(), v.end());
}

// The cast is unchecked, so the widget named "listWidget" has to be a TokenListWidget. A null
// result of findChild stays null through the cast.
TokenListWidget* tokenList(QWidget* w)
{
  // The list has no meta-object of its own: found as the list it is.
  return static_cast<TokenListWidget*>(w->findChild<QListWidget*>(QStringLiteral("listWidget")));
}

TEST_F(TokenChoiceDialog, RowsShowTheRealTokensNamesAndSerials)
{
  guitest::StepShots shots;
  const std::vector<TokenDescription> tokens = describe(readTokens());
  ASSERT_EQ(2u, tokens.size());
  const auto serials = listedSerials();
  SelectTokenDialog dialog(nullptr);
  dialog.setTokens(asList(tokens));
  TokenListWidget* list = tokenList(&dialog);
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(2, list->count());
  const QStringList labels{QStringLiteral("alpha"), QStringLiteral("beta")};
  // readTokens sorts by label, so row 0 must be alpha and row 1 beta however SoftHSM numbered its
  // slots. Each row is checked twice: the description stored in the item, which the dialog hands
  // back, and the label in the row's widget, which the user sees.
  for (int i = 0; i < 2; ++i) {
    // Asserted before serials.at() below, which would throw for a missing key instead of failing
    // with a message.
    ASSERT_EQ(1u, serials.count(labels[i])) << "softhsm2-util lists no " << labels[i].toStdString();
    const QVariant stored = list->item(i)->data(TokenListWidget::kTokenDescriptionRole);
    // The stored type is checked first because value() on a variant of an unrelated type silently
    // gives a default-constructed description.
    ASSERT_EQ(qMetaTypeId<TokenDescription>(), stored.userType());
    EXPECT_EQ(labels[i], stored.value<TokenDescription>().label);
    auto* row = qobject_cast<TokenDetailsWidget*>(list->itemWidget(list->item(i)));
    ASSERT_NE(nullptr, row);
    auto* info = row->findChild<QLabel*>(QStringLiteral("tokenInfo"));
    ASSERT_NE(nullptr, info);
    EXPECT_EQ(QStringLiteral("Nazwa: ") + labels[i] + QStringLiteral("\nNumer seryjny: ") + serials.at(labels[i]),
              info->text());
  }
  EXPECT_STREQ("TokenDescription", QMetaType::typeName(qMetaTypeId<TokenDescription>()));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  shots.shoot(&dialog, QStringLiteral("tokens"));

  // Setting the tokens again replaces the rows.
  dialog.setTokens(asList({tokens[1]}));
  // Two rows were there before, so a count of 1 shows that setTokens clears the list and does not
  // append; appending would give 3.
  ASSERT_EQ(1, list->count());
  EXPECT_EQ(QStringLiteral("beta"),
            list->item(0)->data(TokenListWidget::kTokenDescriptionRole).value<TokenDescription>().label);
  shots.shoot(&dialog, QStringLiteral("one-token"));
}

TEST_F(TokenChoiceDialog, DoubleClickOnATokenAcceptsIt)
{
  guitest::StepShots shots;
  const std::vector<tokenviewtest::ReadToken> read = readTokens();
  const std::vector<TokenDescription> tokens = describe(read);
  ASSERT_EQ(2u, tokens.size());
  SelectTokenDialog dialog(nullptr);
  dialog.setTokens(asList(tokens));
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    if (w != &dialog)
      return;
    TokenListWidget* list = tokenList(&dialog);
    const QRect r = list->visualItemRect(list->item(1));
    // The single click selects the row so that the screenshot shows the selection; the double
    // click that follows is what closes the dialog, with no button pressed.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    shots.shoot(&dialog, QStringLiteral("second-selected"));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
  });
  EXPECT_EQ(QDialog::Accepted, dialog.exec());
  const TokenDescription chosen = dialog.getSelectedToken();
  EXPECT_EQ(QStringLiteral("beta"), chosen.label);
  // If the tool listed no beta, the lookup on this temporary map would give an empty string and
  // the comparison would fail without a throw.
  EXPECT_EQ(listedSerials()[QStringLiteral("beta")], chosen.serialNumber);
  const auto slots = listedSlots();
  ASSERT_EQ(1u, slots.count(QStringLiteral("beta")));
  // The slot index is the position in the module's slot list, not the row in the dialog. When
  // SoftHSM lists beta's slot first, beta is still row 1 here but carries slotIndex 0, and
  // pkcs11-tool must report slot 0 for it too.
  EXPECT_EQ(slots.at(QStringLiteral("beta")), chosen.slotIndex);
  EXPECT_EQ(QString::fromLatin1(tokenviewtest::kSoftHsm), chosen.libraryPath);
  EXPECT_TRUE(answerer.boxes.empty());
}

// OK needs a selected token with a label: otherwise the warning, and the
// dialog stays open until the second press of the row's outcome.
struct OkCase {
  const char* name;
  int select;          // row to select, -1 none
  bool clearLabel;     // the selected token has no label
  bool foreignValue;   // the row holds a text instead of a token
  bool warns;
};

class TokenOk : public TokenViewsTest, public ::testing::WithParamInterface<OkCase> {};

TEST_P(TokenOk, WarnsUnlessALabelledTokenIsSelected)
{
  const OkCase& c = GetParam();
  guitest::StepShots shots;
  std::vector<TokenDescription> tokens = describe(readTokens());
  ASSERT_EQ(2u, tokens.size());
  // The label is cleared before setTokens so that the row is built from the unlabelled
  // description; the serial number and the other fields stay as read from the token.
  if (c.clearLabel)
    tokens[0].label.clear();
  SelectTokenDialog dialog(nullptr);
  dialog.setTokens(asList(tokens));
  TokenListWidget* list = tokenList(&dialog);
  // Overwrites what setTokens stored under the role. The row stays selectable, but its value no
  // longer converts to a TokenDescription, so the selection has to count as no token although the
  // text reads like a valid label.
  if (c.foreignValue)
    list->item(0)->setData(TokenListWidget::kTokenDescriptionRole, QStringLiteral("alpha"));
  if (c.select >= 0)
    list->item(c.select)->setSelected(true);
  // An unlabelled token is not an empty one: for TokenWithoutLabel this expects a non-empty
  // description, and yet OK must warn. Only a missing selection or a foreign value gives an empty
  // description.
  EXPECT_EQ(c.select >= 0 && !c.foreignValue, !dialog.getSelectedToken().isEmpty());

  // Counts how often the answerer reports the dialog itself. In a warning case the first report
  // queues OK, the message box is accepted, and the second report finds the dialog still visible
  // and cancels it, so exec() returns Rejected. Without that Cancel the dialog would stay open. In
  // the good case OK closes the dialog after the first report and stillOpen remains false.
  int shown = 0;
  bool stillOpen = false;
  guitest::ModalAnswerer answerer([&](QWidget* w) {
    // The warning has to be handled before the comparison with the dialog, since it is a different
    // widget and would otherwise be ignored and left open. Its parent must be the dialog, which
    // ties the box to the window it blocks.
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      EXPECT_EQ(&dialog, box->parentWidget());
      shots.shoot(box, QStringLiteral("warning"));
      box->accept();
      return;
    }
    if (w != &dialog)
      return;
    if (++shown == 1) {
      shots.shoot(&dialog, QStringLiteral("before-ok"));
      // Pressed from the event loop, not from the answerer's own timer: the
      // warning's loop must see that timer fire again.
      QTimer::singleShot(0, &dialog, [&dialog] { clickButton(&dialog, QDialogButtonBox::Ok); });
    } else {
      stillOpen = dialog.isVisible();
      clickButton(&dialog, QDialogButtonBox::Cancel);
    }
  });
  const int result = dialog.exec();
  if (c.warns) {
    EXPECT_EQ(QDialog::Rejected, result);
    EXPECT_TRUE(stillOpen);
    ASSERT_EQ(1u, answerer.boxes.size());
    EXPECT_EQ(QStringLiteral("Wybierz token"), answerer.boxes[0].title);
    EXPECT_EQ(QStringLiteral("Nie wybrano tokenu"), answerer.boxes[0].text);
    // The unlabelled case is left out because its selected token still has a serial number, a
    // model and so on; the other two warning cases must return a description with each of these
    // texts empty.
    if (!c.clearLabel) {
      const TokenDescription none = dialog.getSelectedToken();
      EXPECT_TRUE(none.isEmpty());
      EXPECT_TRUE(none.label.isEmpty() && none.serialNumber.isEmpty() && none.model.isEmpty() &&
                  none.manufacturerId.isEmpty() && none.slotDescription.isEmpty() && none.libraryPath.isEmpty());
    }
  } else {
    EXPECT_EQ(QDialog::Accepted, result);
    EXPECT_TRUE(answerer.boxes.empty());
    EXPECT_EQ(tokens[static_cast<std::size_t>(c.select)].label, dialog.getSelectedToken().label);
  }
}

// The values are positional: row, cleared label, foreign value, warning expected.
// "TokenWithoutLabel", 0, true, false, true therefore selects row 0, clears its label and expects
// the warning.
INSTANTIATE_TEST_SUITE_P(Selections, TokenOk,
                         ::testing::Values(OkCase{"NoSelection", -1, false, false, true},
                                           OkCase{"TokenWithoutLabel", 0, true, false, true},
                                           OkCase{"RowWithoutToken", 0, false, true, true},
                                           OkCase{"SecondToken", 1, false, false, false}),
                         [](const ::testing::TestParamInfo<OkCase>& i) { return std::string(i.param.name); });

// Centred on the parent's geometry, or on the screen without a parent.
class TokenDialogPlace : public guitest::GuiTest, public ::testing::WithParamInterface<bool> {};

TEST_P(TokenDialogPlace, CentredOnParentOrScreen)
{
  guitest::StepShots shots;
  // Declared before the dialog so that it is destroyed after it. In the other order the parent
  // would delete its child dialog first and the unique_ptr would then delete it a second time.
  QWidget parent;
  std::unique_ptr<SelectTokenDialog> dialog;
  QRect area;
  if (GetParam()) {
    parent.setGeometry(60, 80, 900, 700);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Read back after the window is exposed, because a window manager may have placed it elsewhere
    // than asked. If the request is met exactly, the centre is (509, 429): QRect halves 60 + 959
    // and 80 + 779 and drops the fraction.
    area = parent.geometry();
    dialog.reset(new SelectTokenDialog(&parent));
  } else {
    area = QGuiApplication::primaryScreen()->geometry();
    dialog.reset(new SelectTokenDialog(nullptr));
  }
  TokenDescription t;
  t.label = QStringLiteral("alpha");
  t.serialNumber = QStringLiteral("1234");
  dialog->setTokens({t});
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  // Measured on the frame, not the client area, and only after exposure, when the window system
  // has given the window its decoration and final position.
  const QPoint centre = dialog->frameGeometry().center();
  // The tolerance is the sum of both offsets, not a limit for each: 2 right and 2 down passes, 3
  // right and 2 down does not. It absorbs integer halving and small differences made by the frame.
  EXPECT_LE((centre - area.center()).manhattanLength(), 4)
      << "dialog centre " << centre.x() << ',' << centre.y() << ", area centre " << area.center().x() << ','
      << area.center().y();
  shots.shoot(nullptr, GetParam() ? QStringLiteral("on-parent") : QStringLiteral("on-screen"));
  dialog->reject();
}

INSTANTIATE_TEST_SUITE_P(Parents, TokenDialogPlace, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return std::string(i.param ? "WithParent" : "WithoutParent");
                         });

// -------------------------------------------------------------- token tree

// What an element carries under the three roles.
enum class Value { None, Good, Null, Foreign };

struct TreeCase {
  const char* name;
  Value certificate;
  Value token;
  Value slot;
  const char* signal;  // "certificate", "token", "slot" or ""
  const char* box;     // the warning's text, "" for none
};

class TokenTreeSignals : public guitest::GuiTest, public ::testing::WithParamInterface<TreeCase> {};

// `foreign` is another element's pointer: a value, but not the one the role holds.
template <typename T>
void put(QStandardItem* item, int role, Value v, const QSharedPointer<T>& good, const QVariant& foreign)
{
  // None and Null are different inputs for the view: None leaves the role unset, so data() gives
  // an invalid QVariant, while Null stores a valid QVariant that wraps a null pointer.
  switch (v) {
  case Value::None:
    break;
  case Value::Good:
    item->setData(QVariant::fromValue(good), role);
    break;
  case Value::Null:
    item->setData(QVariant::fromValue(QSharedPointer<T>()), role);
    break;
  case Value::Foreign:
    item->setData(foreign, role);
    break;
  }
}

TEST_P(TokenTreeSignals, AnnouncesTheFirstRoleThatHoldsAValue)
{
  const TreeCase& c = GetParam();
  QStandardItemModel model;
  TokenTreeView view(nullptr);
  view.setModel(&model);
  // Attached while the model is still empty, so it also watches the insertion of the rows below.
  // In Fatal mode a broken model contract ends the test program at once.
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

  const QSharedPointer<SignedCertificate> cert(new SignedCertificate);
  const QSharedPointer<CK_TOKEN_INFO> token(new CK_TOKEN_INFO());
  const QSharedPointer<CK_SLOT_INFO> slot(new CK_SLOT_INFO());
  // The element under test is a child, so that the announced index is not
  // just the first row of the model.
  auto* parent = new QStandardItem(QStringLiteral("parent"));
  auto* element = new QStandardItem(QStringLiteral("element"));
  // Each role gets its foreign value from the next type in a ring: a token pointer under the
  // certificate role, a slot pointer under the token role and a certificate pointer under the slot
  // role.
  put(element, tokentree::CertificateRole, c.certificate, cert, QVariant::fromValue(token));
  put(element, tokentree::TokenInfoRole, c.token, token, QVariant::fromValue(slot));
  put(element, tokentree::SlotInfoRole, c.slot, slot, QVariant::fromValue(cert));
  // appendRow passes ownership on: the parent item owns the element and the model owns the parent,
  // so neither raw pointer is deleted here.
  parent->appendRow(element);
  model.appendRow(parent);
  view.expandAll();
  view.resize(300, 200);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_TRUE(view.isHeaderHidden());

  // The spies are created after the view is filled and shown, so they count only what the click
  // causes.
  QSignalSpy certs(&view, &TokenTreeView::certificateElementSelected);
  QSignalSpy tokens(&view, &TokenTreeView::tokenElementSelected);
  QSignalSpy slots(&view, &TokenTreeView::slotElementSelected);
  guitest::ModalAnswerer answerer;
  const QModelIndex index = model.indexFromItem(element);
  QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(index).center());
  // Guards the cases that expect silence. If the click missed the element, AllEmpty would see no
  // signal and no box and pass for the wrong reason.
  ASSERT_TRUE(view.selectionModel()->isSelected(index));
  // A box, when one is due, is answered from the timer.
  if (*c.box)
    ASSERT_TRUE(guitest::spinUntil([&] { return !answerer.boxes.empty(); }, 5000));
  else
    QTest::qWait(50);

  const std::string signal = c.signal;
  // An empty signal name matches none of the three, so each count must then be 0. These are
  // assertions because the checks below index the first recorded signal, which must exist.
  ASSERT_EQ(signal == "certificate" ? 1 : 0, certs.size());
  ASSERT_EQ(signal == "token" ? 1 : 0, tokens.size());
  ASSERT_EQ(signal == "slot" ? 1 : 0, slots.size());
  if (signal == "certificate") {
    // Shared pointers compare by address, so the signal must carry the very object stored in the
    // item; an equal copy would fail.
    EXPECT_EQ(cert, certs[0][0].value<QSharedPointer<SignedCertificate>>());
    EXPECT_EQ(index, certs[0][1].value<QModelIndex>());
  } else if (signal == "token") {
    EXPECT_EQ(token, tokens[0][0].value<QSharedPointer<CK_TOKEN_INFO>>());
    EXPECT_EQ(index, tokens[0][1].value<QModelIndex>());
  } else if (signal == "slot") {
    EXPECT_EQ(slot, slots[0][0].value<QSharedPointer<CK_SLOT_INFO>>());
    // The slot signal has the pointer as its only argument, whereas the certificate and token
    // signals pass the model index as a second one.
    EXPECT_EQ(1, slots[0].size());
  }
  if (*c.box) {
    ASSERT_EQ(1u, answerer.boxes.size());
    EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), answerer.boxes[0].title);
    EXPECT_EQ(QString::fromLatin1(c.box), answerer.boxes[0].text);
  } else {
    EXPECT_TRUE(answerer.boxes.empty());
  }

  // Clearing the selection (nothing newly selected) announces nothing.
  certs.clear();
  // The spies are emptied before the selection is cleared, so that the signal from the click is
  // not counted again in the sum below.
  tokens.clear();
  slots.clear();
  view.clearSelection();
  QTest::qWait(20);
  EXPECT_EQ(0, certs.size() + tokens.size() + slots.size());
}

// The texts are compared in full with the box's text. TreeCase keeps only pointers to them, so
// they need static storage that lasts until the tests run.
const char kCertBox[] = "QSharedPointer<SignedCertificate> is not valid";
const char kTokenBox[] = "QSharedPointer<CK_TOKEN_INFO> is not valid";
const char kSlotBox[] = "QSharedPointer<CK_SLOT_INFO> is not valid";

// The columns after the name are certificate, token and slot, which is also the order of
// precedence. The first role that is set decides, even when its value is unusable: NullCertificate
// has a good token as well, yet expects only kCertBox and no token signal. A role further down is
// looked at only when those before it are unset.
INSTANTIATE_TEST_SUITE_P(
    Roles, TokenTreeSignals,
    ::testing::Values(TreeCase{"Certificate", Value::Good, Value::None, Value::None, "certificate", ""},
                      TreeCase{"Token", Value::None, Value::Good, Value::None, "token", ""},
                      TreeCase{"SlotWithoutIndex", Value::None, Value::None, Value::Good, "slot", ""},
                      TreeCase{"CertificateBeforeToken", Value::Good, Value::Good, Value::None, "certificate", ""},
                      TreeCase{"TokenBeforeSlot", Value::None, Value::Good, Value::Good, "token", ""},
                      TreeCase{"AllEmpty", Value::None, Value::None, Value::None, "", ""},
                      TreeCase{"NullCertificate", Value::Null, Value::Good, Value::None, "", kCertBox},
                      TreeCase{"ForeignCertificate", Value::Foreign, Value::None, Value::Good, "", kCertBox},
                      TreeCase{"NullToken", Value::None, Value::Null, Value::Good, "", kTokenBox},
                      TreeCase{"ForeignToken", Value::None, Value::Foreign, Value::None, "", kTokenBox},
                      TreeCase{"NullSlot", Value::None, Value::None, Value::Null, "", kSlotBox},
                      TreeCase{"ForeignSlot", Value::None, Value::None, Value::Foreign, "", kSlotBox}),
    [](const ::testing::TestParamInfo<TreeCase>& i) { return std::string(i.param.name); });

// The tree over the two SoftHSM tokens: every element announces what the
// module holds, compared with softhsm2-util's and openssl's view.
using TokenTreeOnTokens = TokenViewsTest;

TEST_F(TokenTreeOnTokens, ElementsAnnounceTheirSlotTokenAndCertificate)
{
  guitest::StepShots shots;
  const std::vector<tokenviewtest::ReadToken> read = readTokens();
  ASSERT_EQ(2u, read.size());
  QStandardItemModel model;
  // fillTree copies each record into a new object, so the checks below compare contents such as
  // labels, serial numbers and subjects, not pointers.
  fillTree(model, read);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  TokenTreeView view(nullptr);
  view.setModel(&model);
  view.expandAll();
  view.resize(500, 400);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  shots.shoot(&view, QStringLiteral("tree"));

  QSignalSpy certs(&view, &TokenTreeView::certificateElementSelected);
  QSignalSpy tokens(&view, &TokenTreeView::tokenElementSelected);
  QSignalSpy slots(&view, &TokenTreeView::slotElementSelected);
  guitest::ModalAnswerer answerer;
  // Emptying the spies first makes each count belong to one click. scrollTo must come before
  // visualRect, since a row outside the viewport has a rectangle that a click cannot reach.
  const auto click = [&](const QModelIndex& index) {
    certs.clear();
    tokens.clear();
    slots.clear();
    view.scrollTo(index);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, view.visualRect(index).center());
  };

  const auto serials = listedSerials();
  const QStringList labels{QStringLiteral("alpha"), QStringLiteral("beta")};
  for (int s = 0; s < 2; ++s) {
    const QModelIndex slotIndex = model.index(s, 0);
    click(slotIndex);
    ASSERT_EQ(1, slots.size()) << s;
    EXPECT_EQ(0, certs.size() + tokens.size());
    const auto slotInfo = slots[0][0].value<QSharedPointer<CK_SLOT_INFO>>();
    ASSERT_FALSE(slotInfo.isNull());
    EXPECT_NE(0u, slotInfo->flags & CKF_TOKEN_PRESENT);
    EXPECT_EQ(model.itemFromIndex(slotIndex)->text(),
              tokenviewtest::field(slotInfo->slotDescription, sizeof slotInfo->slotDescription));

    // Each slot row has exactly one child, its token, hence row 0; the certificates are then the
    // children of the token.
    const QModelIndex tokenIndex = model.index(0, 0, slotIndex);
    click(tokenIndex);
    ASSERT_EQ(1, tokens.size()) << s;
    EXPECT_EQ(0, certs.size() + slots.size());
    const auto tokenInfo = tokens[0][0].value<QSharedPointer<CK_TOKEN_INFO>>();
    ASSERT_FALSE(tokenInfo.isNull());
    EXPECT_EQ(tokenIndex, tokens[0][1].value<QModelIndex>());
    EXPECT_EQ(labels[s], tokenviewtest::field(tokenInfo->label, sizeof tokenInfo->label));
    // A label the tool did not list becomes an empty expected serial number and fails the
    // comparison, where at() alone would throw.
    EXPECT_EQ(serials.count(labels[s]) ? serials.at(labels[s]) : QString(),
              tokenviewtest::field(tokenInfo->serialNumber, sizeof tokenInfo->serialNumber));
    shots.shoot(&view, labels[s] + QStringLiteral("-token"));

    // Each certificate the module lists, against openssl's subject of the
    // file written to that token.
    QStringList expected;
    // For alpha this collects the subjects of alice and anna, for beta that of bob. Openssl prints
    // them in RFC 2253 form, the same form subjectText produces, so the strings can be compared
    // directly.
    for (const auto& c : material())
      if (labels[s] == QLatin1String(c.token))
        expected << QString::fromStdString(opensslSubject(c.file));
    QStringList seen;
    const int count = model.rowCount(tokenIndex);
    for (int i = 0; i < count; ++i) {
      const QModelIndex certIndex = model.index(i, 0, tokenIndex);
      click(certIndex);
      ASSERT_EQ(1, certs.size()) << s << '/' << i;
      EXPECT_EQ(0, tokens.size() + slots.size());
      EXPECT_EQ(certIndex, certs[0][1].value<QModelIndex>());
      const auto cert = certs[0][0].value<QSharedPointer<SignedCertificate>>();
      ASSERT_FALSE(cert.isNull());
      seen << tokenviewtest::subjectText(*cert);
    }
    shots.shoot(&view, labels[s] + QStringLiteral("-certificate"));
    // Both lists are sorted because the module may return its certificates in another order than
    // they were written. A missing, extra or repeated certificate still makes the lists differ.
    expected.sort();
    seen.sort();
    EXPECT_EQ(expected, seen);
  }
  EXPECT_TRUE(answerer.boxes.empty());
}

// --------------------------------------------------------------- languages

// Installing a catalogue sends the language change: every form sets its
// texts again, the token rows their captions with the token's own values.
using TokenViewsLanguage = guitest::GuiTest;

TEST_F(TokenViewsLanguage, FormsFollowTheCatalogue)
{
  guitest::StepShots shots;
  SelectProfileDialog profiles(nullptr);
  profiles.setProfileNameList({QStringLiteral("one")});
  SelectTokenDialog tokens(nullptr);
  TokenDescription t;
  t.label = QStringLiteral("alpha");
  t.serialNumber = QStringLiteral("1234");
  tokens.setTokens({t});
  // The pointer is kept across both language changes, so the token row has to update its label in
  // place. If the row were rebuilt, this pointer would no longer refer to the shown label.
  auto* info = tokens.findChild<QLabel*>(QStringLiteral("tokenInfo"));
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(QStringLiteral("Nazwa: alpha\nNumer seryjny: 1234"), info->text());

  QTranslator english;
  ASSERT_TRUE(english.load(QStringLiteral(":/trans/morvelan_en.qm")));
  ASSERT_TRUE(QCoreApplication::installTranslator(&english));
  // Lets pending events, language changes among them, reach the forms before their texts are read;
  // the same is needed after the translator is removed.
  QCoreApplication::processEvents();
  profiles.show();
  tokens.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&tokens));
  shots.shoot(&profiles, QStringLiteral("profiles-en"));
  shots.shoot(&tokens, QStringLiteral("tokens-en"));
  const auto title = profiles.findChild<QLabel*>(QStringLiteral("labelTitle"));
  const auto header = tokens.findChild<QLabel*>(QStringLiteral("label"));
  // The English texts are copied now because the forms go back to Polish as soon as the translator
  // is removed. A label that was not found gives an empty string, which fails its comparison later
  // instead of crashing here.
  const QString profileTitle = title != nullptr ? title->text() : QString();
  const QString tokenHeader = header != nullptr ? header->text() : QString();
  const QString tokenText = info->text();
  const QString windowTitle = tokens.windowTitle();
  QCoreApplication::removeTranslator(&english);
  QCoreApplication::processEvents();

  EXPECT_EQ(QStringLiteral("Choose a profile"), profileTitle);
  // The profile dialog's window title is the application name and stays the same in both
  // languages, unlike the token dialog's title, which is translated.
  EXPECT_EQ(QString::fromUtf8(APP_DISPLAY_NAME), profiles.windowTitle());
  EXPECT_EQ(QStringLiteral("Token selection"), tokenHeader);
  EXPECT_EQ(QStringLiteral("Token selection"), windowTitle);
  EXPECT_EQ(QStringLiteral("Name: alpha\nSerial number: 1234"), tokenText);
  // Back in the source language.
  EXPECT_EQ(QStringLiteral("Nazwa: alpha\nNumer seryjny: 1234"), info->text());
  ASSERT_NE(nullptr, title);
  EXPECT_EQ(QStringLiteral("Wybierz profil"), title->text());
  // The pictures of the forms are in the resource and survive the change.
  for (QWidget* w : {static_cast<QWidget*>(&profiles), static_cast<QWidget*>(&tokens),
                     static_cast<QWidget*>(info->parentWidget())}) {
    // The third widget is the token row itself, reached as the parent of its text label; it has
    // its own "labelIcon" just as the two dialogs do.
    const auto* icon = w->findChild<QLabel*>(QStringLiteral("labelIcon"));
    ASSERT_NE(nullptr, icon) << w->objectName().toStdString();
    EXPECT_FALSE(icon->pixmap(Qt::ReturnByValue).isNull()) << w->objectName().toStdString();
  }
}

}  // namespace
