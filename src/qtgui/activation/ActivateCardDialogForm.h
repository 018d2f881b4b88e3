/*
 * Builds the widget tree of a card activation dialog and gives the dialog direct pointers to its
 * parts. setupUi creates the frame of the window and hands the two splitter panes to setupPinPane
 * and setupCertPane, which use small factories for repeated kinds of widgets. Once the tree is
 * complete, retranslateUi fills in the texts and Qt connects the dialog's slots by object name, so
 * both steps have to stay at the end. No entry is checked and no card is touched here; the form
 * sets up appearance and starting state.
 */
#pragma once
// The form of the card activation window, laid out in code: the title band,
// the splitter with the PIN entry pane (PIN state, entries, card details) and
// the certificate pane, and the button bar. Texts are translated in the
// context "ActivateCardDialog".
#include <QCoreApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "viewers/CertificateTreeWidget.h"

// The members are plain pointers that stay null until setupUi has run. The widgets belong to their
// Qt parents and finally to the dialog, so deleting this object frees none of them, and the
// pointers dangle once the dialog has destroyed its children.
class Ui_ActivateCardDialog {
public:
  QVBoxLayout* mainLayout = nullptr;
  QWidget* widgetTop = nullptr;
  QLabel* labelIcon = nullptr;
  QLabel* labelTitle = nullptr;
  QSplitter* splitter = nullptr;
  QFrame* pinTokenInfoFrame = nullptr;
  QFrame* frameUserPinHeader = nullptr;
  QLabel* pinStatusLabelDesc = nullptr;
  QLabel* pinStatusLabelValue = nullptr;
  QScrollArea* scrollArea = nullptr;
  // Its object name is "scrollAreaWidgetContents", not the member's name, so a stylesheet selector
  // or a findChild call has to use that longer text.
  QWidget* scrollContents = nullptr;
  QWidget* userInputWidget = nullptr;
  QLabel* token1Label = nullptr;
  QLabel* pinLabel = nullptr;
  QLineEdit* pinLineEdit = nullptr;
  QToolButton* pinVisibilityToolButton = nullptr;
  QLabel* pinConfirmLabel = nullptr;
  QLineEdit* pinConfirmLineEdit = nullptr;
  QLabel* pinInputStatusLabel = nullptr;
  QLabel* pinLengthLabel = nullptr;
  QLabel* token2Label = nullptr;
  // Declared among the widgets of the second token because it shares grid row 5 with token2Label.
  // It gets no text in this form.
  QLabel* invalidCharsLabel = nullptr;
  QLabel* pinLabel2 = nullptr;
  QLineEdit* pinLineEdit2 = nullptr;
  QToolButton* pinLineEdit2VisibilityToolButton = nullptr;
  QLabel* pinConfirmLabel2 = nullptr;
  QLineEdit* pinConfirmLineEdit2 = nullptr;
  QLabel* pinInputStatusLabel2 = nullptr;
  QLabel* pinLengthLabel2 = nullptr;
  QLabel* pukLabel = nullptr;
  QLineEdit* pukLineEdit = nullptr;
  QToolButton* pukLineEditVisibilityToolButton = nullptr;
  QLabel* pukConfirmLabel = nullptr;
  QLineEdit* pukConfirmLineEdit = nullptr;
  QLabel* pukInputStatusLabel = nullptr;
  QLabel* pukLengthLabel = nullptr;
  QWidget* detailsWidget = nullptr;
  QFrame* cardInfoHeader = nullptr;
  QToolButton* detailsButton = nullptr;
  QWidget* detailsInfoWidget = nullptr;
  QLabel* tokenLabel = nullptr;
  QLabel* tokenInfo = nullptr;
  QLabel* snLabel = nullptr;
  QLabel* snInfo = nullptr;
  QLabel* readerLabel = nullptr;
  QLabel* readerInfo = nullptr;
  QLabel* typeLabel = nullptr;
  QLabel* typeInfo = nullptr;
  QFrame* certInfoFrame = nullptr;
  QFrame* frameCertHeader = nullptr;
  QLabel* crtStatusLabelDesc = nullptr;
  QLabel* crtStatusLabelValue = nullptr;
  QToolButton* refreshToolButton = nullptr;
  CertificateTreeWidget* certificateTreeWidget = nullptr;
  QWidget* certInfoWidget = nullptr;
  // A group box that holds the bottom bar, not a layout, despite its name; the layout inside it is
  // a local of setupUi.
  QGroupBox* buttonsGroupLayout = nullptr;
  QLabel* label = nullptr;
  QComboBox* languageComboBox = nullptr;
  QPushButton* btnActivate = nullptr;
  QPushButton* btnClose = nullptr;

  // Meant for one call per dialog, on a dialog that has no layout yet, because the new QVBoxLayout
  // installs itself there. It has to run before a member is used.
  void setupUi(QDialog* dialog)
  {
    dialog->setObjectName(QStringLiteral("ActivateCardDialog"));
    dialog->resize(858, 628);
    dialog->setSizeGripEnabled(true);
    dialog->setAutoFillBackground(true);
    dialog->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));

    mainLayout = new QVBoxLayout(dialog);
    // Without margins and spacing the title band, the splitter and the button bar touch each other
    // and reach the window's edges.
    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);

    widgetTop = new QWidget(dialog);
    widgetTop->setObjectName(QStringLiteral("widgetTop"));
    // The band and the bar have fixed heights and the splitter takes the rest: at the starting
    // height of 628 that is 628 - 64 - 60 = 504 pixels for the panes.
    widgetTop->setFixedHeight(64);
    widgetTop->setAttribute(Qt::WA_StyledBackground, true);
    // The selector names the widget's object name, so the gradient and the border stay off the
    // child labels. Renaming the widget without changing this text loses the style.
    widgetTop->setStyleSheet(QStringLiteral(
        "QWidget#widgetTop { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #004f87, stop:1 #709ccf);"
        " color: white; border-bottom: 1px solid qlineargradient(x1:0, y1:0, x2:1, y2:0,"
        " stop:0 grey, stop:1 white); }"));
    auto* top = new QHBoxLayout(widgetTop);
    labelIcon = new QLabel(widgetTop);
    labelIcon->setObjectName(QStringLiteral("labelIcon"));
    labelIcon->setFixedSize(48, 48);
    labelIcon->setScaledContents(true);
    labelIcon->setPixmap(QPixmap(QStringLiteral(":/images/images/card.png")));
    labelTitle = new QLabel(widgetTop);
    labelTitle->setObjectName(QStringLiteral("labelTitle"));
    // Works on a copy of the label's font, so the family and the other attributes stay as they are
    // and just size and weight change.
    QFont titleFont = labelTitle->font();
    titleFont.setPointSize(10);
    titleFont.setBold(true);
    labelTitle->setFont(titleFont);
    // Light text on the dark band; a stylesheet's colour does not pass down to
    // the label by itself.
    labelTitle->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    top->addWidget(labelIcon);
    top->addWidget(labelTitle, 1);
    mainLayout->addWidget(widgetTop);

    splitter = new QSplitter(Qt::Horizontal, dialog);
    splitter->setObjectName(QStringLiteral("splitter"));
    splitter->setHandleWidth(1);
    // Keeps a user from dragging the handle until one of the panes has shrunk to nothing.
    splitter->setChildrenCollapsible(false);
    splitter->setStyleSheet(QStringLiteral("QSplitter::handle { background: black; }"));
    // Both functions create their frame with the splitter as parent, and a splitter takes in
    // children in the order they are created. The splitter must therefore exist first, and
    // swapping these two calls would put the certificate pane on the left.
    setupPinPane();
    setupCertPane();
    mainLayout->addWidget(splitter, 1);

    buttonsGroupLayout = new QGroupBox(dialog);
    buttonsGroupLayout->setObjectName(QStringLiteral("buttonsGroupLayout"));
    buttonsGroupLayout->setFixedHeight(60);
    buttonsGroupLayout->setStyleSheet(
        QStringLiteral("QGroupBox { background: transparent; border: none; border-top: 1px solid grey; }"));
    auto* bar = new QHBoxLayout(buttonsGroupLayout);
    label = new QLabel(buttonsGroupLayout);
    label->setObjectName(QStringLiteral("label"));
    QFont small = label->font();
    small.setPointSize(8);
    label->setFont(small);
    // Starts without entries; the languages have to be filled in by the form's user. The dialog's
    // setLanguage_clicked slot lacks the "on_" prefix, so the connection by name at the end does
    // not reach it.
    languageComboBox = new QComboBox(buttonsGroupLayout);
    languageComboBox->setObjectName(QStringLiteral("languageComboBox"));
    btnActivate = new QPushButton(buttonsGroupLayout);
    btnActivate->setObjectName(QStringLiteral("btnActivate"));
    // Buttons in a QDialog are auto-default unless told otherwise, and then Enter in a line edit
    // clicks one of them. With this off on both buttons, Enter in a half-filled PIN field neither
    // starts the activation nor closes the window.
    btnActivate->setAutoDefault(false);
    btnClose = new QPushButton(buttonsGroupLayout);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setAutoDefault(false);
    bar->addWidget(label);
    bar->addWidget(languageComboBox);
    bar->addStretch(1);
    bar->addWidget(btnActivate);
    bar->addWidget(btnClose);
    mainLayout->addWidget(buttonsGroupLayout);

    // Needs all widgets of both panes, since it uses their pointers without a null check.
    retranslateUi(dialog);
    // Matches slots called on_<object name>_<signal> with the children found now, for example
    // on_btnClose_clicked with the clicked signal of "btnClose". A widget created later, or one
    // whose object name no longer fits its slot, stays unconnected, and the compiler does not
    // notice.
    QMetaObject::connectSlotsByName(dialog);
  }

  // Can run again after a language change. The Polish literals are the lookup keys as well as the
  // fallback texts, so rewording one detaches it from its existing translation. The length labels,
  // invalidCharsLabel and the card detail values are not set here.
  void retranslateUi(QDialog*)
  {
    labelTitle->setText(QCoreApplication::translate("ActivateCardDialog", "Aktywacja karty"));
    pinStatusLabelDesc->setText(QCoreApplication::translate("ActivateCardDialog", "Status pinu użytkownika:"));
    // This value and the certificate status further down go back to their starting texts on each
    // call, so a caller that retranslates while a card or certificate is displayed has to set both
    // states again afterwards.
    pinStatusLabelValue->setText(QCoreApplication::translate("ActivateCardDialog", "nieznany"));
    token1Label->setText(QCoreApplication::translate("ActivateCardDialog", "Token 1:"));
    pinLabel->setText(QCoreApplication::translate("ActivateCardDialog", "Kod PIN:"));
    pinConfirmLabel->setText(QCoreApplication::translate("ActivateCardDialog", "Potwierdzenie PIN-u:"));
    token2Label->setText(QCoreApplication::translate("ActivateCardDialog", "Token 2:"));
    pinLabel2->setText(QCoreApplication::translate("ActivateCardDialog", "Kod PIN:"));
    pinConfirmLabel2->setText(QCoreApplication::translate("ActivateCardDialog", "Potwierdzenie PIN-u:"));
    pukLabel->setText(QCoreApplication::translate("ActivateCardDialog", "Kod PUK:"));
    pukConfirmLabel->setText(QCoreApplication::translate("ActivateCardDialog", "Potwierdzenie PUK-a"));
    for (QToolButton* b : {pinVisibilityToolButton, pinLineEdit2VisibilityToolButton})
      b->setToolTip(QCoreApplication::translate("ActivateCardDialog", "Pokaż PIN"));
    pukLineEditVisibilityToolButton->setToolTip(QCoreApplication::translate("ActivateCardDialog", "Pokaż PUK"));
    detailsButton->setText(QCoreApplication::translate("ActivateCardDialog", "Informacje o karcie"));
    tokenLabel->setText(QCoreApplication::translate("ActivateCardDialog", "Token:"));
    snLabel->setText(QCoreApplication::translate("ActivateCardDialog", "Numer seryjny:"));
    readerLabel->setText(QCoreApplication::translate("ActivateCardDialog", "Czytnik:"));
    typeLabel->setText(QCoreApplication::translate("ActivateCardDialog", "Typ karty:"));
    crtStatusLabelDesc->setText(QCoreApplication::translate("ActivateCardDialog", "Certyfikat użytkownika:"));
    crtStatusLabelValue->setText(QCoreApplication::translate("ActivateCardDialog", "nie został wczytany"));
    refreshToolButton->setText(QCoreApplication::translate("ActivateCardDialog", "Odśwież"));
    label->setText(QCoreApplication::translate("ActivateCardDialog", "Język"));
    btnActivate->setText(QCoreApplication::translate("ActivateCardDialog", "Aktywuj"));
    btnClose->setText(QCoreApplication::translate("ActivateCardDialog", "Zamknij"));
  }

private:
  // Returns the grey gradient of a header strip for the frame with the given object name; `border`
  // is the width of the bottom line in pixels. For ("cardInfoHeader", 1) the text begins with
  // "QFrame#cardInfoHeader" and contains "border-bottom: 1px". The name in the selector matters
  // because QLabel is itself a QFrame: a bare "QFrame" rule would also draw gradient and line on
  // the labels inside the strip.
  static QString headerStyle(const char* name, int border)
  {
    return QStringLiteral("QFrame#%1 { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fafafa,"
                          " stop:0.4 #f1f1f1, stop:0.5 #e1e1e1, stop:1 #fafafa);"
                          " border-bottom: %2px solid qlineargradient(x1:0, y1:0, x2:0, y2:1,"
                          " stop:0 #d0d0d0, stop:1 #ffffff); }")
        .arg(QLatin1String(name))
        .arg(border);
  }

  // Makes a left-aligned label without text. It serves the field captions, which retranslateUi
  // fills, and also the hint labels, which stay empty until the dialog writes to them.
  static QLabel* caption(QWidget* parent, const char* name)
  {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return l;
  }

  // The entry starts masked; its content becomes readable when the echo mode is changed, which the
  // form itself does not do.
  static QLineEdit* entry(QWidget* parent, const char* name)
  {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setEchoMode(QLineEdit::Password);
    return e;
  }

  // The object name given here decides which pressed and released slots of the dialog the button
  // reaches, so it must agree with the slot names exactly.
  static QToolButton* showButton(QWidget* parent, const char* name)
  {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(16, 16);
    b->setAutoRaise(true);
    b->setIcon(QIcon(QStringLiteral(":/images/images/visibility_on.svg")));
    return b;
  }

  // The mark beside a confirmation entry. It starts with the delete picture, before anything has
  // been typed or compared; scaled contents fit a replacement picture of another size into the
  // same 16 by 16 pixels.
  static QLabel* mark(QWidget* parent, const char* name)
  {
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setFixedSize(16, 16);
    l->setScaledContents(true);
    l->setPixmap(QPixmap(QStringLiteral(":/images/images/delete-30.png")));
    return l;
  }

  void setupPinPane()
  {
    pinTokenInfoFrame = new QFrame(splitter);
    pinTokenInfoFrame->setObjectName(QStringLiteral("pinTokenInfoFrame"));
    auto* pane = new QVBoxLayout(pinTokenInfoFrame);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);

    frameUserPinHeader = new QFrame(pinTokenInfoFrame);
    frameUserPinHeader->setObjectName(QStringLiteral("frameUserPinHeader"));
    frameUserPinHeader->setFixedHeight(40);
    frameUserPinHeader->setStyleSheet(headerStyle("frameUserPinHeader", 3));
    auto* header = new QHBoxLayout(frameUserPinHeader);
    pinStatusLabelDesc = new QLabel(frameUserPinHeader);
    pinStatusLabelDesc->setObjectName(QStringLiteral("pinStatusLabelDesc"));
    QFont bold = pinStatusLabelDesc->font();
    bold.setBold(true);
    pinStatusLabelDesc->setFont(bold);
    pinStatusLabelValue = new QLabel(frameUserPinHeader);
    pinStatusLabelValue->setObjectName(QStringLiteral("pinStatusLabelValue"));
    header->addWidget(pinStatusLabelDesc);
    header->addWidget(pinStatusLabelValue, 1);
    pane->addWidget(frameUserPinHeader);

    scrollArea = new QScrollArea(pinTokenInfoFrame);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // The pane cannot be made narrower than this by moving the splitter handle.
    scrollArea->setMinimumWidth(320);
    scrollArea->setFrameShape(QFrame::NoFrame);
    // Lets the contents grow with the pane; otherwise they would keep their own size and the
    // entries would not widen with the window.
    scrollArea->setWidgetResizable(true);
    // Created without a parent on purpose: setWidget at the end of this function passes it to the
    // scroll area, which owns it from then on.
    scrollContents = new QWidget;
    scrollContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    auto* contents = new QVBoxLayout(scrollContents);

    userInputWidget = new QWidget(scrollContents);
    userInputWidget->setObjectName(QStringLiteral("userInputWidget"));
    auto* grid = new QGridLayout(userInputWidget);
    QWidget* w = userInputWidget;
    // The form sets no tab order, so Qt follows the order of creation: PIN, its show button,
    // confirmation, then the second pair and the PUK. Moving these lines changes how the keyboard
    // focus travels.
    token1Label = caption(w, "token1Label");
    pinLabel = caption(w, "pinLabel");
    pinLineEdit = entry(w, "pinLineEdit");
    pinVisibilityToolButton = showButton(w, "pinVisibilityToolButton");
    pinConfirmLabel = caption(w, "pinConfirmLabel");
    pinConfirmLineEdit = entry(w, "pinConfirmLineEdit");
    pinInputStatusLabel = mark(w, "pinInputStatusLabel");
    pinLengthLabel = caption(w, "pinLengthLabel");
    token2Label = caption(w, "token2Label");
    invalidCharsLabel = caption(w, "invalidCharsLabel");
    // The fixed height keeps row 5 from changing size when a message appears in the label or is
    // cleared.
    invalidCharsLabel->setFixedHeight(24);
    invalidCharsLabel->setStyleSheet(QStringLiteral("color: #d9534f;"));
    pinLabel2 = caption(w, "pinLabel2");
    pinLineEdit2 = entry(w, "pinLineEdit2");
    pinLineEdit2VisibilityToolButton = showButton(w, "pinLineEdit2VisibilityToolButton");
    pinConfirmLabel2 = caption(w, "pinConfirmLabel2");
    pinConfirmLineEdit2 = entry(w, "pinConfirmLineEdit2");
    for (QLineEdit* e : {pinLineEdit2, pinConfirmLineEdit2})
      e->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoAutoUppercase |
                             Qt::ImhNoPredictiveText);
    pinInputStatusLabel2 = mark(w, "pinInputStatusLabel2");
    pinLengthLabel2 = caption(w, "pinLengthLabel2");
    pukLabel = caption(w, "pukLabel");
    pukLineEdit = entry(w, "pukLineEdit");
    pukLineEditVisibilityToolButton = showButton(w, "pukLineEditVisibilityToolButton");
    pukConfirmLabel = caption(w, "pukConfirmLabel");
    pukConfirmLineEdit = entry(w, "pukConfirmLineEdit");
    pukInputStatusLabel = mark(w, "pukInputStatusLabel");
    pukLengthLabel = caption(w, "pukLengthLabel");
    // Replaces the vertical centring that caption sets, so the text stays at the top of its cell.
    pukLengthLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Column 0 holds captions, column 1 entries and column 2 the show button or mark. Hints span
    // columns 1 and 2, as in (4, 1, 1, 2): row 4, from column 1, one row high and two columns
    // wide. Rows 3 and 12 hold nothing and take no height.
    grid->addWidget(token1Label, 0, 0);
    grid->addWidget(pinLabel, 1, 0);
    grid->addWidget(pinLineEdit, 1, 1);
    grid->addWidget(pinVisibilityToolButton, 1, 2);
    grid->addWidget(pinConfirmLabel, 2, 0);
    grid->addWidget(pinConfirmLineEdit, 2, 1);
    grid->addWidget(pinInputStatusLabel, 2, 2);
    grid->addWidget(pinLengthLabel, 4, 1, 1, 2);
    grid->addWidget(token2Label, 5, 0);
    grid->addWidget(invalidCharsLabel, 5, 1, 1, 2);
    grid->addWidget(pinLabel2, 6, 0);
    grid->addWidget(pinLineEdit2, 6, 1);
    grid->addWidget(pinLineEdit2VisibilityToolButton, 6, 2);
    grid->addWidget(pinConfirmLabel2, 7, 0);
    grid->addWidget(pinConfirmLineEdit2, 7, 1);
    grid->addWidget(pinInputStatusLabel2, 7, 2);
    grid->addWidget(pinLengthLabel2, 8, 1, 1, 2);
    // A fixed gap of 16 pixels that sets the PUK rows apart from the PIN rows; it does not stretch
    // when the window grows.
    grid->addItem(new QSpacerItem(20, 16, QSizePolicy::Minimum, QSizePolicy::Fixed), 9, 0);
    grid->addWidget(pukLabel, 10, 0);
    grid->addWidget(pukLineEdit, 10, 1);
    grid->addWidget(pukLineEditVisibilityToolButton, 10, 2);
    grid->addWidget(pukConfirmLabel, 11, 0);
    grid->addWidget(pukConfirmLineEdit, 11, 1);
    grid->addWidget(pukInputStatusLabel, 11, 2);
    grid->addWidget(pukLengthLabel, 13, 1, 1, 2);
    contents->addWidget(userInputWidget);

    detailsWidget = new QWidget(scrollContents);
    detailsWidget->setObjectName(QStringLiteral("detailsWidget"));
    auto* details = new QVBoxLayout(detailsWidget);
    details->setContentsMargins(0, 0, 0, 0);
    cardInfoHeader = new QFrame(detailsWidget);
    cardInfoHeader->setObjectName(QStringLiteral("cardInfoHeader"));
    cardInfoHeader->setFixedHeight(24);
    // The second rule adds a top line to the same frame and leaves the gradient and bottom line of
    // the first rule in force.
    cardInfoHeader->setStyleSheet(headerStyle("cardInfoHeader", 1) +
                                  QStringLiteral(" QFrame#cardInfoHeader { border-top: 1px solid grey; }"));
    auto* infoHeader = new QHBoxLayout(cardInfoHeader);
    infoHeader->setContentsMargins(4, 0, 4, 0);
    detailsButton = new QToolButton(cardInfoHeader);
    detailsButton->setObjectName(QStringLiteral("detailsButton"));
    detailsButton->setCheckable(true);
    // Auto-exclusive works among buttons with the same parent, and this is the sole button in
    // cardInfoHeader, so a click can still uncheck it. A second auto-exclusive button in this
    // header would change that: the checked one could then no longer be switched off by clicking
    // it.
    detailsButton->setAutoExclusive(true);
    detailsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    detailsButton->setIconSize(QSize(12, 12));
    QIcon arrows;
    // The icon follows the checked state by itself: the first picture while unchecked, the second
    // while checked. Showing or hiding detailsInfoWidget is not tied to the button here and is
    // left to the dialog's slot.
    arrows.addPixmap(QPixmap(QStringLiteral(":/images/images/strzalka-prawo.png")), QIcon::Normal, QIcon::Off);
    arrows.addPixmap(QPixmap(QStringLiteral(":/images/images/strzalka-dol.png")), QIcon::Normal, QIcon::On);
    detailsButton->setIcon(arrows);
    detailsButton->setAutoRaise(false);
    detailsButton->setFocusPolicy(Qt::WheelFocus);
    detailsButton->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    infoHeader->addWidget(detailsButton);
    infoHeader->addStretch(1);
    details->addWidget(cardInfoHeader);
    detailsInfoWidget = new QWidget(detailsWidget);
    detailsInfoWidget->setObjectName(QStringLiteral("detailsInfoWidget"));
    auto* info = new QGridLayout(detailsInfoWidget);
    QWidget* d = detailsInfoWidget;
    // Builds one line of the card details. The label pointers are taken by reference because the
    // lambda assigns the members themselves; passed by value, tokenInfo and the others would stay
    // null.
    auto row = [&](int r, QLabel*& cap, const char* capName, QLabel*& value, const char* valueName, const char* text) {
      cap = new QLabel(d);
      cap->setObjectName(QLatin1String(capName));
      cap->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      value = new QLabel(QString::fromLatin1(text), d);
      value->setObjectName(QLatin1String(valueName));
      value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
      info->addWidget(cap, r, 0);
      info->addWidget(value, r, 1);
    };
    // The last argument is sample text, outside the translation. It stays visible until the dialog
    // writes the values of a card.
    row(0, tokenLabel, "tokenLabel", tokenInfo, "tokenInfo", "Token name");
    row(1, snLabel, "snLabel", snInfo, "snInfo", "XXXX XXXX XXXX XXXX");
    row(2, readerLabel, "readerLabel", readerInfo, "readerInfo", "Very long SmartCard Reader name");
    row(3, typeLabel, "typeLabel", typeInfo, "typeInfo", "Card model");
    // A long reader name breaks into several lines instead of forcing the contents wider than the
    // pane.
    readerInfo->setWordWrap(true);
    details->addWidget(detailsInfoWidget);
    contents->addWidget(detailsWidget);
    // Takes up the spare height, so the entries and details stay together at the top.
    contents->addStretch(1);
    scrollArea->setWidget(scrollContents);
    pane->addWidget(scrollArea, 1);
  }

  // Counterpart of setupPinPane, with a header strip of the same height and border so that the two
  // strips line up across the splitter.
  void setupCertPane()
  {
    certInfoFrame = new QFrame(splitter);
    certInfoFrame->setObjectName(QStringLiteral("certInfoFrame"));
    auto* pane = new QVBoxLayout(certInfoFrame);
    pane->setContentsMargins(0, 0, 0, 0);
    pane->setSpacing(0);
    frameCertHeader = new QFrame(certInfoFrame);
    frameCertHeader->setObjectName(QStringLiteral("frameCertHeader"));
    frameCertHeader->setFixedHeight(40);
    frameCertHeader->setStyleSheet(headerStyle("frameCertHeader", 3));
    auto* header = new QHBoxLayout(frameCertHeader);
    crtStatusLabelDesc = new QLabel(frameCertHeader);
    crtStatusLabelDesc->setObjectName(QStringLiteral("crtStatusLabelDesc"));
    QFont bold = crtStatusLabelDesc->font();
    bold.setBold(true);
    crtStatusLabelDesc->setFont(bold);
    crtStatusLabelValue = new QLabel(frameCertHeader);
    crtStatusLabelValue->setObjectName(QStringLiteral("crtStatusLabelValue"));
    refreshToolButton = new QToolButton(frameCertHeader);
    refreshToolButton->setObjectName(QStringLiteral("refreshToolButton"));
    refreshToolButton->setIcon(QIcon(QStringLiteral(":/images/images/reload-32.png")));
    refreshToolButton->setIconSize(QSize(24, 24));
    refreshToolButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    refreshToolButton->setAutoRaise(true);
    header->addWidget(crtStatusLabelDesc);
    header->addWidget(crtStatusLabelValue, 1);
    header->addWidget(refreshToolButton);
    pane->addWidget(frameCertHeader);
    certificateTreeWidget = new CertificateTreeWidget(certInfoFrame);
    certificateTreeWidget->setObjectName(QStringLiteral("certificateTreeWidget"));
    certificateTreeWidget->setFrameShape(QFrame::NoFrame);
    // A single label gives the tree one column. The text is not part of retranslateUi, so a
    // language change leaves it alone.
    certificateTreeWidget->setHeaderLabels(QStringList{QStringLiteral("1")});
    // The tree has the stretch factor, so extra height goes to it and not to certInfoWidget below.
    pane->addWidget(certificateTreeWidget, 1);
    certInfoWidget = new QWidget(certInfoFrame);
    certInfoWidget->setObjectName(QStringLiteral("certInfoWidget"));
    pane->addWidget(certInfoWidget);
  }
};
