/*
 * Creates and lays out the widgets of the card diagnostics window and stores their pointers in the
 * form struct, which other code then uses to fill and switch them. Small helpers make the
 * recurring parts: bold captions, selectable values and the white heading bars. An outer stack
 * swaps the PKCS#11 page with the PC/SC page, and an inner stack beside the token tree swaps the
 * certificate, token and reader pages. No signal is connected and no card is read here, so what
 * the window shows afterwards depends on the code that owns the form.
 */
#include "cards/CardDiagnosticMainWindowForm.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// Looks a text up at run time in the same context under which QT_TRANSLATE_NOOP marks the token
// rows below. If the two contexts differed, the lookup would miss and the Polish source text would
// appear in every language.
QString translated(const char* text) { return QCoreApplication::translate("CardDiagnosticMainWindow", text); }

// Makes a caption whose object name style sheets and findChild can use. QWidget::font returns a
// copy, so the changed font has to be set on the label again to take effect.
QLabel* boldLabel(const QString& text, int points, QWidget* parent, const char* name)
{
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  QFont font = label->font();
  font.setPointSize(points);
  font.setBold(true);
  label->setFont(font);
  return label;
}

QLabel* valueLabel(QWidget* parent, const char* name)
{
  // The text is a placeholder that stays visible until other code sets a value. Mouse selection
  // lets the user copy a value such as a serial number.
  auto* label = new QLabel(QStringLiteral("TextLabel"), parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A token's label and maker take up to 32 characters each: a long value
  // goes on in the next line rather than past the panel's edge.
  label->setWordWrap(true);
  return label;
}

// The white bar at the top of an information page: a 24 x 24 picture and
// the page's heading.
QWidget* headerBar(QWidget* page, const char* barName, const char* iconName, const char* textName, const char* icon,
                   const QString& text)
{
  auto* bar = new QWidget(page);
  bar->setObjectName(QString::fromLatin1(barName));
  bar->setFixedHeight(42);
  // A plain widget paints its palette's Window colour only while autoFillBackground is on; without
  // it the bar would keep the colour of the page behind it.
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, Qt::white);
  bar->setPalette(palette);
  auto* layout = new QHBoxLayout(bar);
  auto* picture = new QLabel(bar);
  picture->setObjectName(QString::fromLatin1(iconName));
  // Scaling keeps the aspect ratio, so a 48 x 24 image would become 24 x 12. The fixed label size
  // still reserves the full square, which keeps the headings of the three pages aligned.
  picture->setPixmap(QPixmap(QString::fromLatin1(icon)).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  picture->setFixedSize(24, 24);
  layout->addWidget(picture);
  layout->addWidget(boldLabel(text, 10, bar, textName), 1);
  return bar;
}

}  // namespace

// Must run once before any member of the form is used: the struct gives its pointers no initial
// values. The widgets end up as children of the window, so Qt deletes them with it and the struct
// owns nothing.
void Ui_CardDiagnosticMainWindow::setupUi(QMainWindow* window)
{
  window->setObjectName(QStringLiteral("CardDiagnosticMainWindow"));
  window->resize(895, 684);
  window->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));

  // The PKCS#11 action starts checked because the outer stack starts on that page, see
  // setCurrentIndex(0) at the end. The two actions are not tied to each other here; checking one
  // does not uncheck the other.
  actionPKCS_11 = new QAction(QStringLiteral("PKCS#11"), window);
  actionPKCS_11->setObjectName(QStringLiteral("actionPKCS_11"));
  actionPKCS_11->setCheckable(true);
  actionPKCS_11->setChecked(true);
  actionPCSC = new QAction(QStringLiteral("PCSC"), window);
  actionPCSC->setObjectName(QStringLiteral("actionPCSC"));
  actionPCSC->setCheckable(true);

  menuBar = new QMenuBar(window);
  menuBar->setObjectName(QStringLiteral("menuBar"));
  menuWidok = menuBar->addMenu(QCoreApplication::translate("CardDiagnosticMainWindow", "Widok"));
  menuWidok->setObjectName(QStringLiteral("menuWidok"));
  menuWidok->addAction(actionPKCS_11);
  menuWidok->addAction(actionPCSC);
  window->setMenuBar(menuBar);

  toolBar = new CardDiagnosticToolBar(window);
  toolBar->setMinimumHeight(42);
  window->addToolBar(Qt::TopToolBarArea, toolBar);

  statusbar = new QStatusBar(window);
  statusbar->setObjectName(QStringLiteral("statusbar"));
  window->setStatusBar(statusbar);

  centralwidget = new QWidget(window);
  centralwidget->setObjectName(QStringLiteral("centralwidget"));
  auto* centralLayout = new QVBoxLayout(centralwidget);
  stackedWidget = new QStackedWidget(centralwidget);
  stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
  centralLayout->addWidget(stackedWidget);

  // ---- the PKCS#11 page: tree and card summary, information panel
  pkcs11ViewPage = new QWidget;
  // The page is created without a parent and gets one only when stackedWidget->addWidget takes it
  // over near the end. The PC/SC page and the three information pages are handled in the same way.
  pkcs11ViewPage->setObjectName(QStringLiteral("pkcs11ViewPage"));
  auto* pageLayout = new QHBoxLayout(pkcs11ViewPage);
  auto* splitter = new QSplitter(Qt::Horizontal, pkcs11ViewPage);
  pageLayout->addWidget(splitter);

  auto* left = new QWidget(splitter);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  treeView = new TokenTreeView(left);
  treeView->setObjectName(QStringLiteral("treeView"));
  treeView->setMinimumWidth(350);
  // Items of a QStandardItemModel are editable by default, so without this a double click would
  // open an editor on a reader or certificate name. The PC/SC tree gets the same setting.
  treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  treeView->setDropIndicatorShown(false);
  treeView->setHeaderHidden(true);
  leftLayout->addWidget(treeView, 1);
  auto* summary = new QGridLayout;
  cardIconLabel = new QLabel(left);
  cardIconLabel->setObjectName(QStringLiteral("cardIconLabel"));
  cardIconLabel->setPixmap(QPixmap(QStringLiteral(":/images/images/card.png")));
  // The picture is stretched to the label, and the maximum size keeps it at 30 x 30 or less
  // whatever size the image file has.
  cardIconLabel->setScaledContents(true);
  cardIconLabel->setMaximumSize(30, 30);
  selectedCardLabel =
      boldLabel(QCoreApplication::translate("CardDiagnosticMainWindow", "Wykryta karta"), 9, left, "selectedCardLabel");
  cardModelLabel_2 =
      boldLabel(QCoreApplication::translate("CardDiagnosticMainWindow", "Model"), 9, left, "cardModelLabel_2");
  cardModelValueLabel = valueLabel(left, "cardModelValueLabel");
  serialNumberLabel_2 =
      boldLabel(QCoreApplication::translate("CardDiagnosticMainWindow", "Nr seryjny:"), 9, left, "serialNumberLabel_2");
  serialNumberValueLabel = valueLabel(left, "serialNumberValueLabel");
  summary->addWidget(cardIconLabel, 0, 0);
  summary->addWidget(selectedCardLabel, 0, 1);
  summary->addWidget(cardModelLabel_2, 1, 0);
  summary->addWidget(cardModelValueLabel, 1, 1);
  summary->addWidget(serialNumberLabel_2, 2, 0);
  summary->addWidget(serialNumberValueLabel, 2, 1);
  summary->setColumnStretch(1, 1);
  leftLayout->addLayout(summary);

  stackedWidget_2 = new QStackedWidget(splitter);
  stackedWidget_2->setObjectName(QStringLiteral("stackedWidget_2"));
  stackedWidget_2->setMinimumWidth(300);
  stackedWidget_2->setFrameShape(QFrame::StyledPanel);
  stackedWidget_2->setFrameShadow(QFrame::Sunken);
  // Both widgets were already inserted when they were created with the splitter as parent. Adding
  // them again moves each to the end, which settles the order: tree side at index 0, information
  // panel at index 1. The stretch factors and sizes below rely on these indexes.
  splitter->addWidget(left);
  splitter->addWidget(stackedWidget_2);
  // The information panel takes what the tree does not need: its values
  // are the longer texts.
  splitter->setStretchFactor(0, 0);
  splitter->setStretchFactor(1, 1);
  // Starting widths: the tree gets its minimum of 350 and the panel the rest of the window, 895 -
  // 350 = 545. The splitter treats them as proportions when the space it really has differs. The
  // window's resize must come first, since its width is read here.
  splitter->setSizes({treeView->minimumWidth(), window->width() - treeView->minimumWidth()});

  certificatePage = new QWidget;
  certificatePage->setObjectName(QStringLiteral("certificatePage"));
  auto* certLayout = new QVBoxLayout(certificatePage);
  certLayout->setContentsMargins(0, 0, 0, 0);
  certLayout->addWidget(headerBar(certificatePage, "widget", "label_2", "label_6", ":/images/images/cert-42.png",
                                  QCoreApplication::translate("CardDiagnosticMainWindow", "Certyfikat")));
  treeWidget = new CertificateTreeWidget(certificatePage);
  treeWidget->setObjectName(QStringLiteral("treeWidget"));
  treeWidget->setFrameShape(QFrame::NoFrame);
  // The certificate's details are shown without column titles; the last column takes the width
  // that is left.
  treeWidget->header()->setVisible(false);
  treeWidget->header()->setStretchLastSection(true);
  certLayout->addWidget(treeWidget, 1);
  // The icon and the text about the registration share one container, so the whole line can be
  // shown or hidden through widget_4.
  widget_4 = new QWidget(certificatePage);
  widget_4->setObjectName(QStringLiteral("widget_4"));
  widget_4->setFixedHeight(40);
  auto* registered = new QHBoxLayout(widget_4);
  certificateRegisteredIconLabel = new QLabel(widget_4);
  certificateRegisteredIconLabel->setObjectName(QStringLiteral("certificateRegisteredIconLabel"));
  certificateRegisteredIconLabel->setPixmap(
      QPixmap(QStringLiteral(":/images/images/ok-48.png")).scaled(16, 16, Qt::KeepAspectRatio));
  certificateRegisteredTextLabel = new QLabel(
      QCoreApplication::translate("CardDiagnosticMainWindow", "Certyfikat jest zarejestrowany w systemie."), widget_4);
  certificateRegisteredTextLabel->setObjectName(QStringLiteral("certificateRegisteredTextLabel"));
  registered->addWidget(certificateRegisteredIconLabel);
  registered->addWidget(certificateRegisteredTextLabel, 1);
  certLayout->addWidget(widget_4);
  stackedWidget_2->addWidget(certificatePage);

  tokenPage = new QWidget;
  tokenPage->setObjectName(QStringLiteral("tokenPage"));
  auto* tokenLayout = new QVBoxLayout(tokenPage);
  tokenLayout->setContentsMargins(0, 0, 0, 0);
  tokenLayout->addWidget(headerBar(tokenPage, "widget_2", "label", "label_4", ":/images/images/card-blue.png",
                                   QCoreApplication::translate("CardDiagnosticMainWindow", "Token")));
  formLayout = new QFormLayout;
  formLayout->setObjectName(QStringLiteral("formLayout"));
  formLayout->setSpacing(12);
  formLayout->setContentsMargins(24, 12, 12, 12);
  // Each row ties a caption to the object name of its value label and to the form member that
  // receives the label. The caption is only marked for translation here, because lupdate collects
  // literals and could not see a text passed in a variable. To add a row, add the member to the
  // struct and one entry here.
  const struct {
    const char* text;
    const char* name;
    QLabel** value;
  } tokenRows[] = {
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Nazwa:"), "tokenName", &tokenName},
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Numer seryjny:"), "serialNumber", &serialNumber},
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Producent:"), "manufacturerName", &manufacturerName},
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Model:"), "cardModel", &cardModel},
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Minimalna długość PIN-u:"), "pinMinLength", &pinMinLength},
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Maksymalna długość PIN-u:"), "pinMaxLength", &pinMaxLength},
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Całkowita pamięć na obiekty prywatne:"), "privateMemoryTotal",
       &privateMemoryTotal},
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Wolna pamięć na obiekty prywatne:"), "privateMemoryFree",
       &privateMemoryFree},
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Całkowita pamięć na obiekty publiczne:"), "publicMemoryTotal",
       &publicMemoryTotal},
      {QT_TRANSLATE_NOOP("CardDiagnosticMainWindow", "Wolna pamięć na obiekty publiczne:"), "publicMemoryFree",
       &publicMemoryFree},
  };
  // Writes the new label through the stored member address, so after the loop tokenName,
  // serialNumber and the other members point to live labels. The form shows the rows in table
  // order.
  for (const auto& row : tokenRows) {
    *row.value = valueLabel(tokenPage, row.name);
    formLayout->addRow(translated(row.text), *row.value);
  }
  tokenLayout->addLayout(formLayout);
  tokenLayout->addStretch(1);
  stackedWidget_2->addWidget(tokenPage);

  readerPage = new QWidget;
  readerPage->setObjectName(QStringLiteral("readerPage"));
  auto* readerLayout = new QVBoxLayout(readerPage);
  readerLayout->setContentsMargins(0, 0, 0, 0);
  readerLayout->addWidget(headerBar(readerPage, "widget_3", "label_3", "label_5", ":/images/images/reader.png",
                                    QCoreApplication::translate("CardDiagnosticMainWindow", "Czytnik")));
  formLayout_2 = new QFormLayout;
  formLayout_2->setObjectName(QStringLiteral("formLayout_2"));
  formLayout_2->setSpacing(12);
  formLayout_2->setContentsMargins(24, 12, 12, 12);
  slotDescription = valueLabel(readerPage, "slotDescription");
  manufacturerID = valueLabel(readerPage, "manufacturerID");
  formLayout_2->addRow(QCoreApplication::translate("CardDiagnosticMainWindow", "Nazwa:"), slotDescription);
  formLayout_2->addRow(QCoreApplication::translate("CardDiagnosticMainWindow", "Producent:"), manufacturerID);
  readerLayout->addLayout(formLayout_2);
  readerLayout->addStretch(1);
  stackedWidget_2->addWidget(readerPage);
  // The certificate page is the one shown before anything is selected in the tree.
  stackedWidget_2->setCurrentWidget(certificatePage);

  // ---- the PC/SC page
  pcscViewPage = new QWidget;
  pcscViewPage->setObjectName(QStringLiteral("pcscViewPage"));
  auto* pcscLayout = new QVBoxLayout(pcscViewPage);
  treeView_2 = new TokenTreeView(pcscViewPage);
  treeView_2->setObjectName(QStringLiteral("treeView_2"));
  treeView_2->setMinimumWidth(350);
  treeView_2->setEditTriggers(QAbstractItemView::NoEditTriggers);
  treeView_2->setHeaderHidden(true);
  pcscLayout->addWidget(treeView_2);

  // The order of these calls fixes the page indexes: 0 is PKCS#11 and 1 is PC/SC. Adding a page
  // also gives it to the stack as its parent.
  stackedWidget->addWidget(pkcs11ViewPage);
  stackedWidget->addWidget(pcscViewPage);
  stackedWidget->setCurrentIndex(0);
  window->setCentralWidget(centralwidget);
}
