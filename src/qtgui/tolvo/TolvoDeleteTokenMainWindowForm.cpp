/*
 * Builds the window's whole widget tree in one call to setupUi, with small helpers for the labels,
 * heading strips and form layouts that recur on the pages. The struct's pointers have no initial
 * values, so setupUi must run before any of them is read. An outer stack holds one page with a
 * splitter: the token tree on the left, an inner stack of three information pages on the right.
 * Qt's parent links own everything created here, and no signal is connected.
 */
#include "tolvo/TolvoDeleteTokenMainWindowForm.h"

#include <QCoreApplication>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QMainWindow>
#include <QPixmap>

namespace
{

QLabel* namedLabel(const QString& text, QWidget* parent, const char* name)
{
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// The placeholder text stays visible until a caller sets a real value. Mouse selection lets the
// user copy that value.
QLabel* valueLabel(QWidget* parent, const char* name)
{
  QLabel* label = namedLabel(QStringLiteral("TextLabel"), parent, name);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  return label;
}

// The white 42-pixel strip at the top of an information page: a 24 x 24
// picture and the page's 15-point bold heading.
QWidget* headerStrip(QWidget* page, const char* stripName, QLabel*& picture, const char* pictureName, const char* icon,
                     QLabel*& heading, const char* headingName, const QString& text)
{
  auto* strip = new QWidget(page);
  strip->setObjectName(QString::fromLatin1(stripName));
  strip->setFixedHeight(42);
  // A plain child widget does not paint its palette's background by itself; without this the white
  // set below would not show.
  strip->setAutoFillBackground(true);
  QPalette palette = strip->palette();
  palette.setColor(QPalette::Window, Qt::white);
  strip->setPalette(palette);
  auto* layout = new QHBoxLayout(strip);
  // Thin top and bottom margins: the heading's large font needs the strip's
  // height (the style's default margins would cut off its descenders).
  layout->setContentsMargins(9, 4, 9, 4);
  picture = namedLabel(QString(), strip, pictureName);
  // The aspect ratio is kept, so a 48 x 24 image would become 24 x 12. The fixed label size below
  // still reserves the full square, and the heading starts at the same place on each page. It fits
  // in the 42 - 4 - 4 = 34 pixels left between the margins.
  picture->setPixmap(QPixmap(QString::fromLatin1(icon)).scaled(24, 24, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  picture->setFixedSize(24, 24);
  layout->addWidget(picture);
  heading = namedLabel(text, strip, headingName);
  // Changes a copy of the label's own font, so the family stays that of the application.
  QFont font = heading->font();
  font.setPointSize(15);
  font.setBold(true);
  heading->setFont(font);
  layout->addWidget(heading, 1);
  return strip;
}

// Returns a layout without a parent: the caller must add it to a page's layout, which then owns
// it.
QFormLayout* valueForm(const char* name)
{
  auto* form = new QFormLayout;
  form->setObjectName(QString::fromLatin1(name));
  form->setSpacing(12);
  form->setContentsMargins(24, 12, 12, 12);
  return form;
}

}  // namespace

// Meant for one call per window: a second call would replace the central widget and add another
// tool bar, while the pointers would follow only the newer set.
void Ui_TolvoDeleteTokenMainWindow::setupUi(QMainWindow* window)
{
  window->setObjectName(QStringLiteral("TolvoDeleteTokenMainWindow"));
  window->resize(843, 554);
  window->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  // The type selector also matches classes derived from QMainWindow, and it keeps the grey off the
  // child widgets, such as the white strips.
  window->setStyleSheet(QStringLiteral("QMainWindow{\nbackground-color: '#EFEFEF';\n}\n"));

  // Checked and grouped, but placed in no menu and no tool bar.
  actionPKCS_11 = new QAction(QCoreApplication::translate("TolvoDeleteTokenMainWindow", "PKCS#11"), window);
  actionPKCS_11->setObjectName(QStringLiteral("actionPKCS_11"));
  // Comes before setChecked, because the checked state takes effect only on a checkable action.
  actionPKCS_11->setCheckable(true);
  actionPKCS_11->setChecked(true);

  centralwidget = new QWidget(window);
  centralwidget->setObjectName(QStringLiteral("centralwidget"));
  verticalLayout = new QVBoxLayout(centralwidget);
  verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
  // Starts from the style's default margins and clears only the bottom one, so the content reaches
  // down to the status bar.
  QMargins margins = verticalLayout->contentsMargins();
  margins.setBottom(0);
  verticalLayout->setContentsMargins(margins);
  stackedWidget = new QStackedWidget(centralwidget);
  stackedWidget->setObjectName(QStringLiteral("stackedWidget"));
  verticalLayout->addWidget(stackedWidget);

  // Created without a parent; the stack takes ownership when the page is added near the end. The
  // three information pages work the same way.
  pkcs11ViewPage = new QWidget;
  pkcs11ViewPage->setObjectName(QStringLiteral("pkcs11ViewPage"));
  auto* pageLayout = new QHBoxLayout(pkcs11ViewPage);
  splitter = new QSplitter(Qt::Horizontal, pkcs11ViewPage);
  splitter->setObjectName(QStringLiteral("splitter"));
  pageLayout->addWidget(splitter);

  treeView = new TokenTreeView(splitter);
  treeView->setObjectName(QStringLiteral("treeView"));
  treeView->setMinimumWidth(350);
  // QStandardItem entries are editable by default, so without this a double click could open an
  // editor on a token's name.
  treeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  treeView->setDropIndicatorShown(false);
  treeView->setHeaderHidden(true);

  stackedWidget_2 = new QStackedWidget(splitter);
  stackedWidget_2->setObjectName(QStringLiteral("stackedWidget_2"));
  // With the tree's 350 pixels this asks for 650, which fits the initial window width of 843 and
  // leaves the rest for margins, handle and stretching.
  stackedWidget_2->setMinimumWidth(300);
  stackedWidget_2->setFrameShape(QFrame::StyledPanel);
  stackedWidget_2->setFrameShadow(QFrame::Sunken);
  // Both widgets already joined the splitter through their parent. Adding them again moves each to
  // the end in turn, which fixes the order: tree first, panel second.
  splitter->addWidget(treeView);
  splitter->addWidget(stackedWidget_2);

  certificatePage = new QWidget;
  certificatePage->setObjectName(QStringLiteral("certificatePage"));
  auto* certLayout = new QVBoxLayout(certificatePage);
  certLayout->setContentsMargins(0, 0, 0, 0);
  // Besides returning the strip, the call fills label_2 with the picture and label_6 with the
  // heading.
  widget = headerStrip(certificatePage, "widget", label_2, "label_2", ":/images/images/cert-42.png", label_6, "label_6",
                       QCoreApplication::translate("TolvoDeleteTokenMainWindow", "Certyfikat"));
  certLayout->addWidget(widget);
  treeWidget = new CertificateTreeWidget(certificatePage);
  treeWidget->setObjectName(QStringLiteral("treeWidget"));
  treeWidget->setFrameShape(QFrame::NoFrame);
  // The stretch gives the list all the height between the heading strip and the 40-pixel row
  // below.
  certLayout->addWidget(treeWidget, 1);
  widget_4 = new QWidget(certificatePage);
  widget_4->setObjectName(QStringLiteral("widget_4"));
  widget_4->setFixedHeight(40);
  auto* registered = new QHBoxLayout(widget_4);
  certificateRegisteredIconLabel = namedLabel(QString(), widget_4, "certificateRegisteredIconLabel");
  certificateRegisteredIconLabel->setPixmap(
      QPixmap(QStringLiteral(":/images/images/ok-48.png")).scaled(16, 16, Qt::KeepAspectRatio));
  certificateRegisteredTextLabel = namedLabel(
      QCoreApplication::translate("TolvoDeleteTokenMainWindow", "Certyfikat jest zarejestrowany w systemie."), widget_4,
      "certificateRegisteredTextLabel");
  registered->addWidget(certificateRegisteredIconLabel);
  registered->addWidget(certificateRegisteredTextLabel, 1);
  certLayout->addWidget(widget_4);
  stackedWidget_2->addWidget(certificatePage);

  tokenPage = new QWidget;
  tokenPage->setObjectName(QStringLiteral("tokenPage"));
  auto* tokenLayout = new QVBoxLayout(tokenPage);
  tokenLayout->setContentsMargins(0, 0, 0, 0);
  widget_2 = headerStrip(tokenPage, "widget_2", label, "label", ":/images/images/card-blue.png", label_4, "label_4",
                         QCoreApplication::translate("TolvoDeleteTokenMainWindow", "Token"));
  tokenLayout->addWidget(widget_2);
  formLayout = valueForm("formLayout");
  tokenNameLabel =
      namedLabel(QCoreApplication::translate("TolvoDeleteTokenMainWindow", "Nazwa:"), tokenPage, "tokenNameLabel");
  tokenName = valueLabel(tokenPage, "tokenName");
  manufacturerNameLabel = namedLabel(QCoreApplication::translate("TolvoDeleteTokenMainWindow", "Producent:"), tokenPage,
                                     "manufacturerNameLabel");
  manufacturerName = valueLabel(tokenPage, "manufacturerName");
  cardModelLabel =
      namedLabel(QCoreApplication::translate("TolvoDeleteTokenMainWindow", "Model:"), tokenPage, "cardModelLabel");
  cardModel = valueLabel(tokenPage, "cardModel");
  formLayout->addRow(tokenNameLabel, tokenName);
  formLayout->addRow(manufacturerNameLabel, manufacturerName);
  formLayout->addRow(cardModelLabel, cardModel);
  tokenLayout->addLayout(formLayout);
  // Takes up the spare height, so the rows stay together under the heading.
  tokenLayout->addStretch(1);
  stackedWidget_2->addWidget(tokenPage);

  readerPage = new QWidget;
  readerPage->setObjectName(QStringLiteral("readerPage"));
  auto* readerLayout = new QVBoxLayout(readerPage);
  readerLayout->setContentsMargins(0, 0, 0, 0);
  widget_3 = headerStrip(readerPage, "widget_3", label_3, "label_3", ":/images/images/reader.png", label_5, "label_5",
                         QCoreApplication::translate("TolvoDeleteTokenMainWindow", "Czytnik"));
  readerLayout->addWidget(widget_3);
  formLayout_2 = valueForm("formLayout_2");
  slotDescriptionLabel = namedLabel(QCoreApplication::translate("TolvoDeleteTokenMainWindow", "Nazwa:"), readerPage,
                                    "slotDescriptionLabel");
  slotDescription = valueLabel(readerPage, "slotDescription");
  manufacturerIDLabel = namedLabel(QCoreApplication::translate("TolvoDeleteTokenMainWindow", "Producent:"), readerPage,
                                   "manufacturerIDLabel");
  manufacturerID = valueLabel(readerPage, "manufacturerID");
  formLayout_2->addRow(slotDescriptionLabel, slotDescription);
  formLayout_2->addRow(manufacturerIDLabel, manufacturerID);
  readerLayout->addLayout(formLayout_2);
  readerLayout->addStretch(1);
  stackedWidget_2->addWidget(readerPage);
  // Shows the certificate page until a caller selects another one.
  stackedWidget_2->setCurrentWidget(certificatePage);

  stackedWidget->addWidget(pkcs11ViewPage);
  stackedWidget->setCurrentWidget(pkcs11ViewPage);
  window->setCentralWidget(centralwidget);

  statusbar = new QStatusBar(window);
  statusbar->setObjectName(QStringLiteral("statusbar"));
  window->setStatusBar(statusbar);

  toolBar = new TolvoDeleteTokenToolBar(window);
  // Leaves 10 pixels around the 32-pixel icons that the tool bar's constructor sets.
  toolBar->setMinimumHeight(42);
  window->addToolBar(Qt::TopToolBarArea, toolBar);
}
