/*
 * Asks the holder of an already active card for its PIN and, when the advanced box is ticked, for
 * a second PIN used for signing. setupUi() builds the widgets, the constructor wires and places
 * them, and nextButtonClicked() copies the entries into cardPin and signPin before it accepts. The
 * state kept by advancedOptionsCheckBoxClicked() decides both whether the second entry shows and
 * whether it is required. The destructor wipes the PINs, so they have to be read while the dialog
 * object still exists.
 */
#include "rezede/CardActivatedDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "cardservice/BlueDialogStyle.h"
#include "engine/MVSecret.h"

namespace {

QLabel* infoText(QWidget* parent, const char* name)
{
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setWordWrap(true);
  return l;
}

// Password echo masks only the display; text() still returns the real characters, which is why the
// destructor wipes the entries.
QLineEdit* secretEntry(QWidget* parent, const char* name)
{
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setEchoMode(QLineEdit::Password);
  return e;
}

QToolButton* bigButton(QWidget* parent, const char* name)
{
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setMinimumSize(267, 50);
  QFont f = b->font();
  f.setBold(true);
  b->setFont(f);
  return b;
}

}  // namespace

// The widgets are children of the dialog and are deleted with it. retranslateUi() comes last
// because it writes to labels and buttons that must exist by then.
void Ui_CardActivatedDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("CardActivatedDialog"));
  dialog->setWindowModality(Qt::ApplicationModal);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->resize(728, 501);
  dialog->setStyleSheet(QString::fromUtf8(kBlueDialogStyle));

  auto* layout = new QVBoxLayout(dialog);
  infoLabel = infoText(dialog, "infoLabel");
  layout->addWidget(infoLabel);
  infoLabel2 = infoText(dialog, "infoLabel2");
  layout->addWidget(infoLabel2);

  auto* grid = new QGridLayout();
  cardPinLabel = new QLabel(dialog);
  cardPinLabel->setObjectName(QStringLiteral("cardPinLabel"));
  cardPinLineEdit = secretEntry(dialog, "cardPinLineEdit");
  grid->addWidget(cardPinLabel, 0, 0);
  grid->addWidget(cardPinLineEdit, 0, 1);
  signPinLabel = new QLabel(dialog);
  signPinLabel->setObjectName(QStringLiteral("signPinLabel"));
  signPinLineEdit = secretEntry(dialog, "signPinLineEdit");
  grid->addWidget(signPinLabel, 1, 0);
  grid->addWidget(signPinLineEdit, 1, 1);
  advancedOptionsCheckBox = new QCheckBox(dialog);
  advancedOptionsCheckBox->setObjectName(QStringLiteral("advancedOptionsCheckBox"));
  // White like the labels on the gradient.
  advancedOptionsCheckBox->setStyleSheet(QStringLiteral("QCheckBox { color: #ffffff; font-weight: bold; }"));
  grid->addWidget(advancedOptionsCheckBox, 2, 1);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout();
  endButton = bigButton(dialog, "endButton");
  nextButton = bigButton(dialog, "nextButton");
  buttons->addWidget(endButton);
  buttons->addWidget(nextButton);
  layout->addLayout(buttons);

  retranslateUi(dialog);
}

// This struct has no tr() of its own, so the texts are looked up under the class name
// CardActivatedDialog.
void Ui_CardActivatedDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(CardActivatedDialog::tr("MORVELAN Odnowienie certyfikatu"));
  infoLabel->setText(CardActivatedDialog::tr(
      "Twoja nowa karta została aktywowana już wcześniej, w tym posiada nadane już kody PIN, PUK. Jeśli to Ty "
      "nadałeś kody PIN, PUK (przy wcześniejszym uruchomieniu programu), wprowadź poniżej kod PIN do karty i "
      "wciśnij „Dalej\""));
  infoLabel2->setText(CardActivatedDialog::tr(
      "Jeśli jednak to nie Ty nadałeś kody PIN, PUK do tej karty, NIE może być ona użyta do odnowienia certyfikatu "
      "(bo inna osoba miała możliwość wykonania podpisu tą kartą). W takim przypadku zakończ program i skontaktuj "
      "się z infolinią Dalvon."));
  cardPinLabel->setText(CardActivatedDialog::tr("Podaj kod PIN do nowej karty:"));
  signPinLabel->setText(CardActivatedDialog::tr("Podaj kod PIN do podpisu na nowej karcie"));
  advancedOptionsCheckBox->setText(CardActivatedDialog::tr("Opcje zaawansowane"));
  endButton->setText(CardActivatedDialog::tr("Zakończ program"));
  nextButton->setText(CardActivatedDialog::tr("Dalej"));
}

CardActivatedDialog::CardActivatedDialog(bool showAdvancedOption, QWidget* parent) : QDialog(parent)
{
  ui.setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  if (!showAdvancedOption)
    ui.advancedOptionsCheckBox->hide();
  connect(ui.advancedOptionsCheckBox, &QCheckBox::stateChanged, this,
          &CardActivatedDialog::advancedOptionsCheckBoxClicked);
  connect(ui.endButton, &QToolButton::clicked, this, &QDialog::reject);
  connect(ui.nextButton, &QToolButton::clicked, this, &CardActivatedDialog::nextButtonClicked);
  // Called by hand because the box starts unticked and emits no change. It hides the second entry
  // before adjustSize() measures the window.
  advancedOptionsCheckBoxClicked(0);
  const QRect p = parent != nullptr ? parent->geometry() : QRect();
  // Without a parent p is empty and the window starts at 0,0. The 100 by 100 size lasts only until
  // adjustSize().
  setGeometry(p.x(), p.y(), 100, 100);
  adjustSize();
  // The arrow over a wait cursor of the renewal while the question is open;
  // the destructor gives the cursor back.
  QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
  // Needs the size set by adjustSize(): a parent at x 100 and 800 wide with a dialog 400 wide
  // gives 100 + (800 - 400) / 2 = 300.
  if (parent != nullptr)
    move(p.x() + (p.width() - width()) / 2, p.y() + (p.height() - height()) / 2);
}

CardActivatedDialog::~CardActivatedDialog()
{
  // Cursor overrides form a stack, so this pops the one pushed by the constructor. The entries can
  // still be reached below, as Qt deletes child widgets after this body.
  QApplication::restoreOverrideCursor();
  mvWipeEntry(ui.cardPinLineEdit);
  mvWipeEntry(ui.signPinLineEdit);
  mvWipe(cardPin);
  mvWipe(signPin);
}

// The state is Qt's check state, 0 for unticked and 2 for ticked. Text left in a hidden second
// entry is not read, because nextButtonClicked() looks at advancedOptions first.
void CardActivatedDialog::advancedOptionsCheckBoxClicked(int state)
{
  advancedOptions = state;
  ui.signPinLineEdit->setVisible(state != 0);
  ui.signPinLabel->setVisible(state != 0);
}

// An empty required entry ends the call without a message and leaves the dialog open.
void CardActivatedDialog::nextButtonClicked()
{
  if (ui.cardPinLineEdit->text().isEmpty())
    return;
  // Copies of their own: the entries' buffers are wiped with the dialog.
  mvWipe(cardPin);
  // This can run more than once: a press stopped by an empty second entry has already filled
  // cardPin, hence the wipe before the copy.
  mvAppendCopy(cardPin, ui.cardPinLineEdit->text());
  if (advancedOptions != 0) {
    if (ui.signPinLineEdit->text().isEmpty())
      return;
    mvWipe(signPin);
    mvAppendCopy(signPin, ui.signPinLineEdit->text());
  }
  accept();
}

void CardActivatedDialog::keyPressEvent(QKeyEvent* event)
{
  // Enter is Next; every other key, Escape included, is dropped.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    nextButtonClicked();
  event->accept();
}
