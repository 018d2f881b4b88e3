/*
 * Builds a read-only confirmation form and fills it once from the constructor's arguments. The Ui_
 * struct creates the widgets, names them and sets the fixed captions; the dialog's constructor
 * then hides the rows that don't apply and writes the values over the placeholders. The dialog
 * keeps no copy of the arguments, so what it shows lives only in the labels. Its sole outcome is
 * accept(), reached from the button or the keyboard, and recertify() repeats exec() until that
 * happens or the user confirms a cancel.
 */
#include "rezede/RezedeificationParametersDialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

#include "rezede/WizardLook.h"

namespace {

// The owner becomes the Qt parent and deletes the label, so callers keep only a plain pointer. The
// object name makes the label reachable by name, for instance from style sheet selectors.
QLabel* gridLabel(QWidget* owner, const char* name)
{
  auto* l = new QLabel(owner);
  l->setObjectName(QString::fromLatin1(name));
  l->setFont(wizardlook::font(12));
  return l;
}

}  // namespace

void Ui_RezedeificationParametersDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("RezedeificationParametersDialog"));
  dialog->resize(698, 344);
  dialog->setFont(wizardlook::font(12, false));
  dialog->setSizeGripEnabled(false);
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->setStyleSheet(QString::fromLatin1(wizardlook::kHorizontalStyle));
  verticalLayout = new QVBoxLayout(dialog);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  titleLabel = new QLabel(dialog);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setFont(wizardlook::font(14));
  titleLabel->setAlignment(Qt::AlignCenter);
  verticalLayout->addWidget(titleLabel);
  // Created without a parent; addLayout() below hands it to verticalLayout. The widgets already
  // belong to the dialog by then.
  gridLayout = new QGridLayout;
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setHorizontalSpacing(10);
  gridLayout->setVerticalSpacing(15);
  exchangeCardProgramLabel = gridLabel(dialog, "exchangeCardProgramLabel");
  gridLayout->addWidget(exchangeCardProgramLabel, 1, 0);
  foreginCaLabel = gridLabel(dialog, "foreginCaLabel");
  gridLayout->addWidget(foreginCaLabel, 2, 0);
  validtyTimeLabel = gridLabel(dialog, "validtyTimeLabel");
  gridLayout->addWidget(validtyTimeLabel, 3, 0);
  validityTimeValueLabel = gridLabel(dialog, "validityTimeValueLabel");
  gridLayout->addWidget(validityTimeValueLabel, 3, 1);
  keyHolderLabel = gridLabel(dialog, "keyHolderLabel");
  gridLayout->addWidget(keyHolderLabel, 4, 0);
  keyHolderValueLabel = gridLabel(dialog, "keyHolderValueLabel");
  gridLayout->addWidget(keyHolderValueLabel, 4, 1);
  additionalOptionsLabel = gridLabel(dialog, "additionalOptionsLabel");
  gridLayout->addWidget(additionalOptionsLabel, 5, 0);
  documentNumber = gridLabel(dialog, "documentNumber");
  gridLayout->addWidget(documentNumber, 5, 1);
  // The expanding row takes up spare height, which keeps the value rows together and the button at
  // the bottom.
  gridLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 1);
  nextButton = new QToolButton(dialog);
  // This name is half of the click connection: connectSlotsByName() pairs it with
  // on_nextButton_clicked(). Renaming only one of them leaves the button without effect.
  nextButton->setObjectName(QStringLiteral("nextButton"));
  nextButton->setFont(wizardlook::font(12));
  nextButton->setMinimumHeight(50);
  nextButton->setLayoutDirection(Qt::RightToLeft);
  gridLayout->addWidget(nextButton, 7, 1, Qt::AlignRight);
  verticalLayout->addLayout(gridLayout);
  retranslateUi(dialog);
  // Finds children by object name, so it has to run after they are created and named.
  QMetaObject::connectSlotsByName(dialog);
}

// Texts are looked up in the dialog class's translation context. A later call would put the
// placeholders back over the values and reset the documentNumber text, so the constructor's
// filling would have to be repeated.
void Ui_RezedeificationParametersDialog::retranslateUi(QDialog* dialog)
{
  dialog->setWindowTitle(RezedeificationParametersDialog::tr("MORVELAN Odnowienie certyfikatu"));
  titleLabel->setText(RezedeificationParametersDialog::tr("Potwierdzono uprawnienie do odnowienia certyfikatu"));
  exchangeCardProgramLabel->setText(RezedeificationParametersDialog::tr("Program wymiany kart"));
  foreginCaLabel->setText(RezedeificationParametersDialog::tr("Recertyfikacja z obcego urzędu"));
  validtyTimeLabel->setText(RezedeificationParametersDialog::tr("Okres ważności:"));
  validityTimeValueLabel->setText(QStringLiteral("TextLabel"));
  keyHolderLabel->setText(RezedeificationParametersDialog::tr("Nośnik klucza:"));
  keyHolderValueLabel->setText(QStringLiteral("TextLabel"));
  additionalOptionsLabel->setText(RezedeificationParametersDialog::tr("Opcje dodatkowe:"));
  documentNumber->setText(RezedeificationParametersDialog::tr("Ukryj numer PESEL"));
  nextButton->setText(RezedeificationParametersDialog::tr("Dalej"));
}

RezedeificationParametersDialog::RezedeificationParametersDialog(
    QWidget* parent, int maxAdditionalPeriod, bool plusRemainingDays, bool hideDocumentNumber,
    bool restoreDocumentNumber, int validPeriod, RezedeificationServiceConnector::CarrierType carrierType,
    bool exchangeCardProgram, bool isRezedeForeignCA)
    : QDialog(parent)
{
  // Comes first: until it runs, every pointer in ui is null.
  ui.setupUi(this);
  wizardlook::prepareWindow(this);
  // A hidden label takes no room in the grid, so the rows below move up.
  ui.exchangeCardProgramLabel->setVisible(exchangeCardProgram);
  ui.foreginCaLabel->setVisible(isRezedeForeignCA);

  // With validPeriod 24, plusRemainingDays set and maxAdditionalPeriod 30, the label reads the
  // text for 24 months, " + ", and a two-line remainder ending in "(max 30 dni)". Without the flag
  // maxAdditionalPeriod is not used.
  QString validity = monthsText(validPeriod);
  if (plusRemainingDays) {
    validity += QStringLiteral(" + ") +
                tr("pozostający okres ważności\nbieżącego certyfikatu (max %n dni)", nullptr, maxAdditionalPeriod);
  }
  ui.validityTimeValueLabel->setText(validity);

  // Either flag shows the row; if both are set, the hide text wins.
  const bool pesel = hideDocumentNumber || restoreDocumentNumber;
  ui.additionalOptionsLabel->setVisible(pesel);
  ui.documentNumber->setVisible(pesel);
  if (pesel)
    ui.documentNumber->setText(hideDocumentNumber ? tr("Ukryj numer PESEL") : tr("Przywróć numer PESEL"));

  // recertify() casts its stored carrier to this type, so a value outside the three cases can
  // arrive here.
  switch (static_cast<int>(carrierType)) {
  case RezedeificationServiceConnector::WITHOUT_CHANGES:
    ui.keyHolderValueLabel->setText(tr("dotychczasowy nośnik"));
    break;
  case RezedeificationServiceConnector::NEW_CARD:
    ui.keyHolderValueLabel->setText(tr("nowa karta"));
    break;
  case RezedeificationServiceConnector::NEW_TOLVO:
    ui.keyHolderValueLabel->setText(tr("chmura (tolvo)"));
    break;
  default:
    break;  // the form's placeholder stays
  }
  // Placed at the form's size, not adjusted to the contents first.
  wizardlook::centreOver(this, parent);
}

RezedeificationParametersDialog::~RezedeificationParametersDialog() = default;

// The plural form comes from the loaded translation; without one the source text stands, and 24
// gives "24 miesięcy". For -3 the sign precedes the text for 3, while 0 takes the last line.
QString RezedeificationParametersDialog::monthsText(int months)
{
  // The plural forms are those of the amount; a negative one (no period a
  // server offers) keeps its sign in front.
  if (months < 0)
    return QLatin1Char('-') + tr("%n miesięcy", nullptr, -months);
  return tr("%n miesięcy", nullptr, months);
}

// Connected by name in setupUi(), with no connect() call. accept() makes exec() return Accepted,
// the one result that lets runGuarded() continue without its cancel question.
void RezedeificationParametersDialog::on_nextButton_clicked() { accept(); }

// QDialog's own handler, which would reject on Escape, is deliberately not called. Keys the
// focused child handles itself, such as Space on the button, don't get here.
void RezedeificationParametersDialog::keyPressEvent(QKeyEvent* event)
{
  // Qt reports the main key as Key_Return and the keypad one as Key_Enter, hence both tests.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    on_nextButton_clicked();
  event->accept();
}
