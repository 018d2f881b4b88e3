/*
 * Builds the dialog's whole widget tree in a single pass and then hooks it up by object name. The
 * entry method creates the widgets from top to bottom, calls a shared helper once for each code
 * group, sets the tab order, fills in the texts and lastly lets Qt match the dialog's slots to the
 * named children. That order matters, because the texts need existing labels and the matching
 * needs names already set. The text method can run again later, as it only sets captions and
 * tooltips.
 */
#pragma once
// The form of the IDPrime code set-up dialog, laid out in code: the title
// bar, the three code groups, the advanced options, the card details and the
// buttons. Texts are translated in the context "IdPrimeChangePinDialog".
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

// Holds plain pointers to widgets it does not own: each is created under the dialog or one of its
// children, and Qt's parent tree deletes it. IdPrimeChangePinDialog keeps this object in a
// unique_ptr member, so it goes before the QDialog base deletes the widgets; that is harmless
// because nothing here touches them on destruction.
class Ui_IdPrimeChangePinDialog {
public:
  QVBoxLayout* mainLayout = nullptr;
  QWidget* topWidget = nullptr;
  QLabel* labelIcon = nullptr;
  QLabel* labelTitle = nullptr;
  QFrame* redLine = nullptr;
  // Gets no text from this form, and neither do the status, length info and card info labels.
  // Since retranslateUi leaves them alone, a repeated translation does not wipe what the dialog
  // has put there.
  QLabel* invalidCharsLabel = nullptr;

  // The digit in these names is the one passed to pinGroup: 1 is the card PIN, 3 the signature PIN
  // and 4 the PUK. There is no group 2.
  QWidget* pin1LayoutWidget = nullptr;
  QLabel* pin1Label = nullptr;
  QLabel* newPin1Label = nullptr;
  QLineEdit* newPin1LineEdit = nullptr;
  QToolButton* newPin1VisibilityToolButton = nullptr;
  QLabel* newPin1InputStatusLabel = nullptr;
  QLabel* newPin1ConfirmLabel = nullptr;
  QLineEdit* newPin1ConfirmLineEdit = nullptr;
  QLabel* pin1LengthLabel = nullptr;
  QLabel* pin1LengthInfo = nullptr;

  QWidget* pin3LayoutWidget = nullptr;
  QLabel* pin3Label = nullptr;
  QLabel* newPin3Label = nullptr;
  QLineEdit* newPin3LineEdit = nullptr;
  QToolButton* newPin3VisibilityToolButton = nullptr;
  QLabel* newPin3InputStatusLabel = nullptr;
  QLabel* newPin3ConfirmLabel = nullptr;
  QLineEdit* newPin3ConfirmLineEdit = nullptr;
  QLabel* pin3LengthLabel = nullptr;
  QLabel* pin3LengthInfo = nullptr;

  QWidget* pin4LayoutWidget = nullptr;
  QLabel* pin4Label = nullptr;
  QLabel* newPin4Label = nullptr;
  QLineEdit* newPin4LineEdit = nullptr;
  QToolButton* newPin4VisibilityToolButton = nullptr;
  QLabel* newPin4InputStatusLabel = nullptr;
  QLabel* newPin4ConfirmLabel = nullptr;
  QLineEdit* newPin4ConfirmLineEdit = nullptr;
  QLabel* pin4LengthLabel = nullptr;
  QLabel* pin4LengthInfo = nullptr;

  QWidget* advancedLayoutWidget = nullptr;
  QLabel* advancedUserLabel = nullptr;
  QCheckBox* advancedOptionsCheckBox = nullptr;

  QWidget* cardInfoHeader = nullptr;
  QToolButton* detailsButton = nullptr;
  QWidget* detailsInfoWidget = nullptr;
  QLabel* tokenName = nullptr;
  QLabel* tokenNameSig = nullptr;
  QLabel* tokenLabel = nullptr;
  QLabel* tokenInfo = nullptr;
  QLabel* tokenLabelSig = nullptr;
  QLabel* tokenInfoSig = nullptr;
  QLabel* snLabel = nullptr;
  QLabel* snInfo = nullptr;
  QLabel* snLabelSig = nullptr;
  QLabel* snInfoSig = nullptr;
  QLabel* readerLabel = nullptr;
  QLabel* readerInfo = nullptr;
  QLabel* readerLabelSig = nullptr;
  QLabel* readerInfoSig = nullptr;
  QLabel* typeLabel = nullptr;
  QLabel* typeInfo = nullptr;
  QLabel* typeLabelSig = nullptr;
  QLabel* typeInfoSig = nullptr;

  QDialogButtonBox* buttonBox = nullptr;

  // Meant to run once per dialog, before any other use of the members, which are null until then.
  // A second run would build a second set of widgets and connect the slots again.
  void setupUi(QDialog* dialog)
  {
    dialog->setObjectName(QStringLiteral("IdPrimeChangePinDialog"));
    dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
    dialog->setSizeGripEnabled(true);
    mainLayout = new QVBoxLayout(dialog);
    // No side or top margin here, so the title bar and the line under it reach the window edges.
    // The inner layout brings its own side margins of 9.
    mainLayout->setContentsMargins(0, 0, 0, 9);

    topWidget = named(new QWidget(dialog), "topWidget");
    topWidget->setMinimumHeight(64);
    topWidget->setMaximumHeight(64);
    // Makes the plain widget paint the background from its style sheet. The sheet selects by
    // object name, so renaming topWidget would lose the gradient, while the QLabel rule reaches
    // the labels inside the bar.
    topWidget->setAttribute(Qt::WA_StyledBackground, true);
    topWidget->setStyleSheet(QStringLiteral(
        "#topWidget { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #004f87, stop:1 #709ccf); }"
        "QLabel { color: #ffffff; }"));
    auto* top = new QHBoxLayout(topWidget);
    labelIcon = named(new QLabel(topWidget), "labelIcon");
    labelIcon->setFixedSize(48, 48);
    labelIcon->setPixmap(QPixmap(QStringLiteral(":/images/images/card.png")));
    // The picture is stretched to the fixed 48 by 48 label whatever its own size, so one that is
    // not square would be distorted.
    labelIcon->setScaledContents(true);
    labelTitle = named(new QLabel(topWidget), "labelTitle");
    QFont bold = labelTitle->font();
    bold.setBold(true);
    bold.setPointSize(13);
    labelTitle->setFont(bold);
    top->addWidget(labelIcon);
    // The stretch of 1 gives the title all spare width and keeps the icon at the left edge.
    top->addWidget(labelTitle, 1);
    mainLayout->addWidget(topWidget);

    redLine = named(new QFrame(dialog), "redLine");
    redLine->setFixedHeight(2);
    redLine->setStyleSheet(QStringLiteral("background: #d9534f;"));
    mainLayout->addWidget(redLine);

    // Created without a parent; addLayout near the end hands it to mainLayout. Its widgets do not
    // depend on that step for their parent, as each one is given the dialog on creation.
    auto* body = new QVBoxLayout;
    body->setContentsMargins(9, 0, 9, 0);
    invalidCharsLabel = named(new QLabel(dialog), "invalidCharsLabel");
    QFont boldSmall = invalidCharsLabel->font();
    boldSmall.setBold(true);
    invalidCharsLabel->setFont(boldSmall);
    invalidCharsLabel->setStyleSheet(QStringLiteral("color: #d9534f;"));
    // A fixed height reserves the row even while the label is empty, so the code fields do not
    // jump when a message appears or goes.
    invalidCharsLabel->setFixedHeight(24);
    body->addWidget(invalidCharsLabel);

    // The arguments are filled by position and many share the type QLabel*, so swapping two of
    // them still compiles but leaves the members pointing at the wrong labels.
    pinGroup(dialog, body, "1", pin1LayoutWidget, pin1Label, newPin1Label, newPin1LineEdit,
             newPin1VisibilityToolButton, newPin1InputStatusLabel, newPin1ConfirmLabel, newPin1ConfirmLineEdit,
             pin1LengthLabel, pin1LengthInfo);
    pinGroup(dialog, body, "3", pin3LayoutWidget, pin3Label, newPin3Label, newPin3LineEdit,
             newPin3VisibilityToolButton, newPin3InputStatusLabel, newPin3ConfirmLabel, newPin3ConfirmLineEdit,
             pin3LengthLabel, pin3LengthInfo);
    pinGroup(dialog, body, "4", pin4LayoutWidget, pin4Label, newPin4Label, newPin4LineEdit,
             newPin4VisibilityToolButton, newPin4InputStatusLabel, newPin4ConfirmLabel, newPin4ConfirmLineEdit,
             pin4LengthLabel, pin4LengthInfo);

    advancedLayoutWidget = named(new QWidget(dialog), "advancedLayoutWidget");
    auto* advanced = new QGridLayout(advancedLayoutWidget);
    advancedUserLabel = named(new QLabel(advancedLayoutWidget), "advancedUserLabel");
    advancedUserLabel->setWordWrap(true);
    advancedOptionsCheckBox = named(new QCheckBox(advancedLayoutWidget), "advancedOptionsCheckBox");
    advanced->addWidget(advancedUserLabel, 0, 0);
    advanced->addWidget(advancedOptionsCheckBox, 1, 0);
    body->addWidget(advancedLayoutWidget);

    cardInfoHeader = named(new QWidget(dialog), "cardInfoHeader");
    cardInfoHeader->setFixedHeight(24);
    cardInfoHeader->setAttribute(Qt::WA_StyledBackground, true);
    cardInfoHeader->setStyleSheet(QStringLiteral(
        "#cardInfoHeader { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #f4f4f4, stop:1 #d4d4d4); }"));
    auto* header = new QHBoxLayout(cardInfoHeader);
    header->setContentsMargins(4, 0, 4, 0);
    detailsButton = named(new QToolButton(cardInfoHeader), "detailsButton");
    // Qt flips the checked state before it emits clicked, so a slot on that signal already reads
    // the new state.
    detailsButton->setCheckable(true);
    detailsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsButton->setIconSize(QSize(12, 12));
    detailsButton->setAutoRaise(true);
    header->addWidget(detailsButton);
    header->addStretch(1);
    body->addWidget(cardInfoHeader);

    detailsInfoWidget = named(new QWidget(dialog), "detailsInfoWidget");
    auto* details = new QGridLayout(detailsInfoWidget);
    // Takes the member pointer by reference, so one call creates the label, stores it in the
    // member and places it in the grid.
    auto cell = [this, details](QLabel*& l, const char* name, int row, int column) {
      l = named(new QLabel(detailsInfoWidget), name);
      details->addWidget(l, row, column);
    };
    // Columns 0 and 1 hold caption and value of the non-qualified token, columns 2 and 3 those of
    // the qualified one, whose names end in Sig. Row 0 has only the two headings.
    cell(tokenName, "tokenName", 0, 0);
    cell(tokenNameSig, "tokenNameSig", 0, 2);
    cell(tokenLabel, "tokenLabel", 1, 0);
    cell(tokenInfo, "tokenInfo", 1, 1);
    cell(tokenLabelSig, "tokenLabelSig", 1, 2);
    cell(tokenInfoSig, "tokenInfoSig", 1, 3);
    cell(snLabel, "snLabel", 2, 0);
    cell(snInfo, "snInfo", 2, 1);
    cell(snLabelSig, "snLabelSig", 2, 2);
    cell(snInfoSig, "snInfoSig", 2, 3);
    cell(readerLabel, "readerLabel", 3, 0);
    cell(readerInfo, "readerInfo", 3, 1);
    cell(readerLabelSig, "readerLabelSig", 3, 2);
    cell(readerInfoSig, "readerInfoSig", 3, 3);
    cell(typeLabel, "typeLabel", 4, 0);
    cell(typeInfo, "typeInfo", 4, 1);
    cell(typeLabelSig, "typeLabelSig", 4, 2);
    cell(typeInfoSig, "typeInfoSig", 4, 3);
    body->addWidget(detailsInfoWidget);

    buttonBox = named(new QDialogButtonBox(dialog), "buttonBox");
    // Ok makes the box emit accepted and Close makes it emit rejected. Neither is tied to the
    // dialog's accept or reject here, so a click reaches only the on_buttonBox slots, and OK does
    // not close the window by itself.
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Close);
    body->addWidget(buttonBox);
    mainLayout->addLayout(body);

    // Each call puts its second widget directly behind the first, so the calls must follow the
    // chain in order. The show buttons, created between a code and its confirmation, are pushed
    // back step by step and end up behind detailsButton, so Tab goes straight from code to
    // confirmation. Qt skips hidden widgets, so the same chain works when a group is hidden.
    QWidget::setTabOrder(newPin1LineEdit, newPin1ConfirmLineEdit);
    QWidget::setTabOrder(newPin1ConfirmLineEdit, newPin3LineEdit);
    QWidget::setTabOrder(newPin3LineEdit, newPin3ConfirmLineEdit);
    QWidget::setTabOrder(newPin3ConfirmLineEdit, newPin4LineEdit);
    QWidget::setTabOrder(newPin4LineEdit, newPin4ConfirmLineEdit);
    QWidget::setTabOrder(newPin4ConfirmLineEdit, advancedOptionsCheckBox);
    QWidget::setTabOrder(advancedOptionsCheckBox, detailsButton);

    // Needs every captioned widget to exist, as the pointers are used without a null check.
    retranslateUi(dialog);
    // Matches slots named on_, object name, underscore, signal: newPin3VisibilityToolButton with
    // its pressed signal finds on_newPin3VisibilityToolButton_pressed. It sees only children that
    // exist and are named by now, so it stays last. A renamed widget still compiles but loses its
    // slot. Slots without that pattern, such as checkPin, are not connected here.
    QMetaObject::connectSlotsByName(dialog);
  }

  // The Polish source text together with the context is the lookup key, so editing a literal also
  // detaches its existing translations. Without a matching translation Qt returns the source text
  // itself.
  void retranslateUi(QDialog*)
  {
    labelTitle->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Aktywacja karty"));
    pin1Label->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Kod PIN:"));
    newPin1Label->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Kod PIN:"));
    newPin1ConfirmLabel->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Powtórzenie PIN-u:"));
    pin1LengthLabel->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Długość PIN-u:"));
    newPin1VisibilityToolButton->setToolTip(QCoreApplication::translate("IdPrimeChangePinDialog", "Pokaż PIN"));
    pin3Label->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Kod PIN do podpisu"));
    newPin3Label->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Kod PIN do podpisu:"));
    newPin3ConfirmLabel->setText(
        QCoreApplication::translate("IdPrimeChangePinDialog", "Powtórzenie PIN-u do podpisu:"));
    pin3LengthLabel->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Długość PIN-u do podpisu:"));
    newPin3VisibilityToolButton->setToolTip(QCoreApplication::translate("IdPrimeChangePinDialog", "Pokaż PIN"));
    pin4Label->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Kod PUK"));
    newPin4Label->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Kod PUK:"));
    newPin4ConfirmLabel->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Powtórzenie PUK-u:"));
    pin4LengthLabel->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Długość PUK-u:"));
    newPin4VisibilityToolButton->setToolTip(QCoreApplication::translate("IdPrimeChangePinDialog", "Pokaż PUK"));
    // The adjacent literals join into one key, so the spaces at their ends belong to it.
    advancedUserLabel->setText(QCoreApplication::translate(
        "IdPrimeChangePinDialog",
        "Ustawienie innego PIN-u do karty i innego do podpisu może utrudniać codzienne używanie karty. Wybierz tę "
        "opcję, jeśli jesteś użytkownikiem zaawansowanym, zamierzasz używać tę kartę do różnych zastosowań (nie "
        "tylko do podpisu kwalifikowanego) i zależy Ci na kontroli, która część karty jest w danym momencie "
        "uaktywniana."));
    advancedOptionsCheckBox->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Opcje zaawansowane"));
    detailsButton->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Informacje o karcie"));
    tokenName->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Token niekwalifikowany"));
    tokenNameSig->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Token kwalifikowany"));
    for (QLabel* l : {tokenLabel, tokenLabelSig})
      l->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Token:"));
    for (QLabel* l : {snLabel, snLabelSig})
      l->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Numer seryjny:"));
    for (QLabel* l : {readerLabel, readerLabelSig})
      l->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Czytnik:"));
    for (QLabel* l : {typeLabel, typeLabelSig})
      l->setText(QCoreApplication::translate("IdPrimeChangePinDialog", "Typ karty:"));
  }

private:
  // Returns the pointer with its own type, so a widget can be created, named and assigned in one
  // expression.
  template <typename W>
  static W* named(W* w, const char* name)
  {
    w->setObjectName(QString::fromLatin1(name));
    return w;
  }

  // One code group: heading, the code with its show button and status icon,
  // the confirmation, and the length hint.
  static void pinGroup(QDialog* dialog, QVBoxLayout* body, const char* n, QWidget*& group, QLabel*& heading,
                       QLabel*& codeLabel, QLineEdit*& code, QToolButton*& show, QLabel*& status,
                       QLabel*& confirmLabel, QLineEdit*& confirm, QLabel*& lengthLabel, QLabel*& lengthInfo)
  {
    // Every object name is built from this digit: with "3" the code field becomes newPin3LineEdit.
    // The results must equal the member names, because the dialog's slots are found through them.
    const QString k = QString::fromLatin1(n);
    group = new QWidget(dialog);
    group->setObjectName(QStringLiteral("pin%1LayoutWidget").arg(k));
    auto* grid = new QGridLayout(group);
    // Captures a copy of the group pointer, so it has to be defined after the group is created;
    // before that it would copy the old null value.
    auto label = [group](const QString& name) {
      auto* l = new QLabel(group);
      l->setObjectName(name);
      return l;
    };
    heading = label(QStringLiteral("pin%1Label").arg(k));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    codeLabel = label(QStringLiteral("newPin%1Label").arg(k));
    code = new QLineEdit(group);
    code->setObjectName(QStringLiteral("newPin%1LineEdit").arg(k));
    // Masks the typed code, and in this mode QLineEdit also refuses to copy or cut it.
    code->setEchoMode(QLineEdit::Password);
    show = new QToolButton(group);
    show->setObjectName(QStringLiteral("newPin%1VisibilityToolButton").arg(k));
    show->setIcon(QIcon(QStringLiteral(":/images/images/visibility_on.svg")));
    status = label(QStringLiteral("newPin%1InputStatusLabel").arg(k));
    status->setFixedSize(16, 16);
    confirmLabel = label(QStringLiteral("newPin%1ConfirmLabel").arg(k));
    confirm = new QLineEdit(group);
    confirm->setObjectName(QStringLiteral("newPin%1ConfirmLineEdit").arg(k));
    confirm->setEchoMode(QLineEdit::Password);
    lengthLabel = label(QStringLiteral("pin%1LengthLabel").arg(k));
    lengthInfo = label(QStringLiteral("pin%1LengthInfo").arg(k));
    grid->addWidget(heading, 0, 0, 1, 4);
    grid->addWidget(codeLabel, 1, 0);
    grid->addWidget(code, 1, 1);
    grid->addWidget(show, 1, 2);
    // Spans rows 1 and 2, so a single icon stands beside both the code and its confirmation.
    grid->addWidget(status, 1, 3, 2, 1);
    grid->addWidget(confirmLabel, 2, 0);
    grid->addWidget(confirm, 2, 1);
    grid->addWidget(lengthLabel, 3, 0);
    grid->addWidget(lengthInfo, 3, 1);
    body->addWidget(group);
  }
};
