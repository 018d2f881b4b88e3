#include "rezede/ActivateKarvenPinDialog.h"

#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "activation/PinEntryRules.h"
#include "cards/Pkcs11Utils.h"
#include "cardservice/BlueDialogStyle.h"
#include "engine/MVSecret.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "rezedeification/GuiCtx.h"

namespace {

QLabel* boldLabel(const QString& text, int points, QWidget* parent, const char* name)
{
  auto* l = new QLabel(text, parent);
  l->setObjectName(QString::fromLatin1(name));
  QFont f = l->font();
  f.setPointSize(points);
  f.setBold(true);
  l->setFont(f);
  return l;
}

QLineEdit* secretEntry(QWidget* parent, const char* name)
{
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setEchoMode(QLineEdit::Password);
  QFont f = e->font();
  f.setPointSize(14);
  e->setFont(f);
  return e;
}

QLabel* statusMark(QWidget* parent, const char* name)
{
  auto* l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  l->setMaximumSize(16, 16);
  l->setScaledContents(true);
  l->setAlignment(Qt::AlignCenter);
  l->setPixmap(QPixmap(QStringLiteral(":/images/images/close.png")));
  return l;
}

QToolButton* bigButton(const QString& text, QWidget* parent, const char* name)
{
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(text);
  b->setMinimumSize(267, 50);
  QFont f = b->font();
  f.setPointSize(14);
  f.setBold(true);
  b->setFont(f);
  return b;
}

QPixmap mark(const char* path)
{
  return QPixmap(QString::fromLatin1(path)).scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

void Ui_ActivateKarvenPinDialog::setupUi(QDialog* dialog)
{
  dialog->setObjectName(QStringLiteral("ActivateKarvenPinDialog"));
  dialog->setWindowTitle(ActivateKarvenPinDialog::tr("MORVELAN Odnowienie certyfikatu"));
  dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  dialog->resize(712, 550);
  dialog->setModal(true);
  dialog->setSizeGripEnabled(false);
  dialog->setStyleSheet(QString::fromUtf8(kBlueDialogStyle));

  auto* layout = new QVBoxLayout(dialog);
  titleLabel = boldLabel(ActivateKarvenPinDialog::tr("Aktywacja nowej karty"), 16, dialog, "titleLabel");
  titleLabel->setAlignment(Qt::AlignCenter);
  titleLabel->setWordWrap(true);
  titleLabel->setMaximumHeight(100);
  layout->addWidget(titleLabel);
  label = boldLabel(ActivateKarvenPinDialog::tr("Nadaj nowe kody PIN i PUK do nowej karty"), 15, dialog, "label");
  layout->addWidget(label);

  auto* grid = new QGridLayout();
  int row = 0;
  auto caption = [&](const QString& text, const char* name) { return boldLabel(text, 14, dialog, name); };
  const QString pinCaption = ActivateKarvenPinDialog::tr("Kod PIN:");
  const QString confirmCaption = ActivateKarvenPinDialog::tr("Potwierdzenie PIN-u:");
  const QString limits = ActivateKarvenPinDialog::tr("ograniczenia");

  token1Label = caption(ActivateKarvenPinDialog::tr("Token1:"), "token1Label");
  grid->addWidget(token1Label, row++, 0);
  pinLabel = caption(pinCaption, "pinLabel");
  pinLineEdit = secretEntry(dialog, "pinLineEdit");
  grid->addWidget(pinLabel, row, 0);
  grid->addWidget(pinLineEdit, row++, 1);
  pinConfirmLabel = caption(confirmCaption, "pinConfirmLabel");
  pinConfirmLineEdit = secretEntry(dialog, "pinConfirmLineEdit");
  pinInputStatusLabel = statusMark(dialog, "pinInputStatusLabel");
  grid->addWidget(pinConfirmLabel, row, 0);
  grid->addWidget(pinConfirmLineEdit, row, 1);
  grid->addWidget(pinInputStatusLabel, row++, 2);
  pinLengthLabel = caption(limits, "pinLengthLabel");
  grid->addWidget(pinLengthLabel, row++, 1);
  grid->setRowMinimumHeight(row++, 12);

  token2Label = caption(ActivateKarvenPinDialog::tr("Token2:"), "token2Label");
  grid->addWidget(token2Label, row++, 0);
  pinLabel2 = caption(pinCaption, "pinLabel2");
  pinLineEdit2 = secretEntry(dialog, "pinLineEdit2");
  grid->addWidget(pinLabel2, row, 0);
  grid->addWidget(pinLineEdit2, row++, 1);
  pinConfirmLabel2 = caption(confirmCaption, "pinConfirmLabel2");
  pinConfirmLineEdit2 = secretEntry(dialog, "pinConfirmLineEdit2");
  pinInputStatusLabel2 = statusMark(dialog, "pinInputStatusLabel2");
  grid->addWidget(pinConfirmLabel2, row, 0);
  grid->addWidget(pinConfirmLineEdit2, row, 1);
  grid->addWidget(pinInputStatusLabel2, row++, 2);
  pinLengthLabel2 = caption(limits, "pinLengthLabel2");
  grid->addWidget(pinLengthLabel2, row++, 1);
  grid->setRowMinimumHeight(row++, 12);

  pukLabel = caption(ActivateKarvenPinDialog::tr("Kod PUK:"), "pukLabel");
  pukLineEdit = secretEntry(dialog, "pukLineEdit");
  grid->addWidget(pukLabel, row, 0);
  grid->addWidget(pukLineEdit, row++, 1);
  pukConfirmLabel = caption(ActivateKarvenPinDialog::tr("Potwierdzenie PUK-a"), "pukConfirmLabel");
  pukConfirmLineEdit = secretEntry(dialog, "pukConfirmLineEdit");
  pukInputStatusLabel = statusMark(dialog, "pukInputStatusLabel");
  grid->addWidget(pukConfirmLabel, row, 0);
  grid->addWidget(pukConfirmLineEdit, row, 1);
  grid->addWidget(pukInputStatusLabel, row++, 2);
  pukLengthLabel = caption(limits, "pukLengthLabel");
  grid->addWidget(pukLengthLabel, row++, 1);
  layout->addLayout(grid);

  auto* buttons = new QHBoxLayout();
  breakButton = bigButton(ActivateKarvenPinDialog::tr("Przerwij recertyfikację"), dialog, "breakButton");
  nextButton = bigButton(ActivateKarvenPinDialog::tr("Dalej"), dialog, "nextButton");
  nextButton->setEnabled(false);
  buttons->addWidget(breakButton);
  buttons->addWidget(nextButton);
  layout->addLayout(buttons);

  QWidget::setTabOrder(pinLineEdit, pinConfirmLineEdit);
  QWidget::setTabOrder(pinConfirmLineEdit, pinLineEdit2);
  QWidget::setTabOrder(pinLineEdit2, pinConfirmLineEdit2);
  QWidget::setTabOrder(pinConfirmLineEdit2, pukLineEdit);
  QWidget::setTabOrder(pukLineEdit, pukConfirmLineEdit);
  QWidget::setTabOrder(pukConfirmLineEdit, nextButton);
}

ActivateKarvenPinDialog::ActivateKarvenPinDialog(QWidget* parentWidget)
    : QDialog(parentWidget),
      okPixmap(mark(":/images/images/done.png")),
      errorPixmap(mark(":/images/images/close.png")),
      parent(parentWidget)
{
  ui.setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  connect(ui.pukLineEdit, &QLineEdit::textChanged, this, &ActivateKarvenPinDialog::checkPuk);
  connect(ui.pukConfirmLineEdit, &QLineEdit::textChanged, this, &ActivateKarvenPinDialog::checkPukConfirm);
  connect(ui.pinLineEdit, &QLineEdit::textChanged, this, &ActivateKarvenPinDialog::checkPin);
  connect(ui.pinConfirmLineEdit, &QLineEdit::textChanged, this, &ActivateKarvenPinDialog::checkPinConfirm);
  connect(ui.pinLineEdit2, &QLineEdit::textChanged, this, &ActivateKarvenPinDialog::checkPin2);
  connect(ui.pinConfirmLineEdit2, &QLineEdit::textChanged, this, &ActivateKarvenPinDialog::checkPinConfirm2);
  connect(ui.nextButton, &QToolButton::clicked, this, &ActivateKarvenPinDialog::on_nextButton_clicked);
  connect(ui.breakButton, &QToolButton::clicked, this, &ActivateKarvenPinDialog::on_breakButton_clicked);
  if (parent != nullptr)
    centreOverParent();
}

ActivateKarvenPinDialog::~ActivateKarvenPinDialog()
{
  for (QLineEdit* e : {ui.pinLineEdit, ui.pinConfirmLineEdit, ui.pinLineEdit2, ui.pinConfirmLineEdit2,
                       ui.pukLineEdit, ui.pukConfirmLineEdit})
    mvWipeEntry(e);
}

bool ActivateKarvenPinDialog::initCustomComponents(bool twoPins)
{
  setPin2Visible(twoPins);
  int minLength = 0, maxLength = 0, tries = 0;
  PKCS11Device::PINState state = PKCS11Device::PINSTATE_UNKNOWN;
  bool cannotUnblock = false;
  const int rc = Pkcs11Utils::Instance().getPinInfo(minLength, maxLength, state, tries, cannotUnblock);
  if (rc != 0) {
    QMessageBox::critical(nullptr, appDisplayName(), Pkcs11Utils::getErrorText(rc),
                          QMessageBox::Ok);
    return false;
  }
  pinMinLength = minLength;
  pinMaxLength = maxLength;
  long pinSetting = 0, pukSetting = 0;
  if (GuiCtx* ctx = GuiCtx::current(); ctx != nullptr && ctx->confManager() != nullptr) {
    pinSetting = ctx->confManager()->GuiActivatorPinMinLength;
    pukSetting = ctx->confManager()->GuiActivatorPukMinLength;
  }
  pinMinLength = minLengthWithSetting(pinMinLength, pinMaxLength, pinSetting);
  pukMinLength = minLengthWithSetting(pukMinLength, pukMaxLength, pukSetting);
  auto hint = [](int from, int to) {
    return tr("od %1 do %n znaków", nullptr, to).arg(from);
  };
  ui.pinLengthLabel->setText(hint(pinMinLength, pinMaxLength));
  ui.pinLengthLabel2->setText(hint(pinMinLength, pinMaxLength));
  ui.pukLengthLabel->setText(hint(pukMinLength, pukMaxLength));
  return true;
}

void ActivateKarvenPinDialog::setPin2Visible(bool visible)
{
  pin2InputOk = !visible;
  for (QWidget* w : std::initializer_list<QWidget*>{ui.token1Label, ui.token2Label, ui.pinLabel2, ui.pinLineEdit2,
                                                    ui.pinInputStatusLabel2, ui.pinConfirmLabel2,
                                                    ui.pinConfirmLineEdit2, ui.pinLengthLabel2})
    w->setVisible(visible);
  adjustSize();
  if (parent != nullptr)
    centreOverParent();
}

void ActivateKarvenPinDialog::centreOverParent()
{
  const QRect p = parent->geometry();
  move(p.x() + (p.width() - width()) / 2, p.y() + (p.height() - height()) / 2);
}

QStringList ActivateKarvenPinDialog::getPins() const
{
  QStringList pins{ui.pinLineEdit->text()};
  if (!ui.pinLineEdit2->text().isEmpty())
    pins.append(ui.pinLineEdit2->text());
  return pins;
}

QString ActivateKarvenPinDialog::getPuk() const { return ui.pukLineEdit->text(); }

bool ActivateKarvenPinDialog::isUserInputOK() const { return pinInputOk && pukInputOk && pin2InputOk; }

bool ActivateKarvenPinDialog::pairIsRight(const QLineEdit* entry, const QLineEdit* confirmation, int minLength,
                                          int maxLength)
{
  return pinPairIsRight(entry->text(), confirmation->text(), minLength, maxLength);
}

void ActivateKarvenPinDialog::updatePinInputStatus()
{
  pinInputOk = pairIsRight(ui.pinLineEdit, ui.pinConfirmLineEdit, pinMinLength, pinMaxLength);
}

void ActivateKarvenPinDialog::updatePinInputStatus2()
{
  pin2InputOk = pairIsRight(ui.pinLineEdit2, ui.pinConfirmLineEdit2, pinMinLength, pinMaxLength);
}

void ActivateKarvenPinDialog::updatePukInputStatus()
{
  pukInputOk = pairIsRight(ui.pukLineEdit, ui.pukConfirmLineEdit, pukMinLength, pukMaxLength);
}

void ActivateKarvenPinDialog::showPairState(bool right, QLabel* markLabel, QLineEdit* changed)
{
  markLabel->setPixmap(right ? okPixmap : errorPixmap);
  if (isUserInputOK()) {
    ui.nextButton->setEnabled(true);
    ui.nextButton->setFocus(Qt::OtherFocusReason);
  } else {
    ui.nextButton->setEnabled(false);
    changed->setFocus(Qt::OtherFocusReason);
  }
}

void ActivateKarvenPinDialog::checkPin(const QString&)
{
  updatePinInputStatus();
  showPairState(pinInputOk, ui.pinInputStatusLabel, ui.pinLineEdit);
}

void ActivateKarvenPinDialog::checkPinConfirm(const QString&)
{
  updatePinInputStatus();
  showPairState(pinInputOk, ui.pinInputStatusLabel, ui.pinConfirmLineEdit);
}

void ActivateKarvenPinDialog::checkPin2(const QString&)
{
  updatePinInputStatus2();
  showPairState(pin2InputOk, ui.pinInputStatusLabel2, ui.pinLineEdit2);
}

void ActivateKarvenPinDialog::checkPinConfirm2(const QString&)
{
  updatePinInputStatus2();
  showPairState(pin2InputOk, ui.pinInputStatusLabel2, ui.pinConfirmLineEdit2);
}

void ActivateKarvenPinDialog::checkPuk(const QString&)
{
  updatePukInputStatus();
  showPairState(pukInputOk, ui.pukInputStatusLabel, ui.pukLineEdit);
}

void ActivateKarvenPinDialog::checkPukConfirm(const QString&)
{
  updatePukInputStatus();
  showPairState(pukInputOk, ui.pukInputStatusLabel, ui.pukConfirmLineEdit);
}

void ActivateKarvenPinDialog::clearPinLine() { ui.pinLineEdit->setText(QString()); }
void ActivateKarvenPinDialog::clearPinConfirmLine() { ui.pinConfirmLineEdit->setText(QString()); }
void ActivateKarvenPinDialog::clearPinLine2() { ui.pinLineEdit2->setText(QString()); }
void ActivateKarvenPinDialog::clearPinConfirmLine2() { ui.pinConfirmLineEdit2->setText(QString()); }
void ActivateKarvenPinDialog::clearPukLine() { ui.pukLineEdit->setText(QString()); }
void ActivateKarvenPinDialog::clearPukConfirmLine() { ui.pukConfirmLineEdit->setText(QString()); }

void ActivateKarvenPinDialog::on_nextButton_clicked() { accept(); }

void ActivateKarvenPinDialog::on_breakButton_clicked() { reject(); }

void ActivateKarvenPinDialog::keyPressEvent(QKeyEvent* event)
{
  // Escape and every other key that reaches the dialog are consumed; only
  // Enter on a complete form goes on.
  if (isUserInputOK() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter))
    accept();
  event->accept();
}

void ActivateKarvenPinDialog::reject()
{
  MorvelanMessageBox box(QMessageBox::Question, appDisplayName(),
                         tr("Czy chcesz anulować recertyfikację?"), QMessageBox::Yes | QMessageBox::No);
  if (box.exec() == QMessageBox::Yes)
    QDialog::reject();
}
