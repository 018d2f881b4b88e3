#include "rezede/RezedeMainWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QFont>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QStyle>
#include <QToolButton>
#include <QVariant>

#include <exception>

#include "cardservice/InformationDialog.h"
#include "cardservice/RezedeificationLogger.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MVUpdateAccess.h"
#include "mainwindow/WindowPlacement.h"
#include "rezedeification/GuiCtx.h"
#include "rezede/RezedeificationCodeDialog.h"
#include "settings/Languages.h"

namespace {

const char kContext[] = "RezedeMainWindow";

const char kRezedeText[] = QT_TRANSLATE_NOOP("RezedeMainWindow", "Chcę odnowić mój certyfikat");
const char kInstallText[] = QT_TRANSLATE_NOOP("RezedeMainWindow",
                                              "Mój nowy certyfikat czeka na mnie na serwerze,\n"
                                              "chcę go zapisać na karcie");

// Vertical gradient behind white text (bold through the widgets' fonts, so
// that the buttons measure their text in the font they draw it in); tool
// buttons framed only under the mouse; the language list on a horizontal
// gradient.
const char kWindowStyle[] =
    "QDialog#RezedeMainWindow { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #004f87,"
    " stop:1 #709ccf); border: none; }"
    "QLabel, QToolButton, QComboBox { background: transparent; border: none; color: #ffffff; margin: 0px; }"
    "QComboBox { font-weight: bold; }"
    // An invisible frame, so that the hover frame takes no room from the text.
    "QToolButton { border: 1px solid transparent; }"
    "QToolButton:hover { border: 1px solid #004080; border-radius: 6px; background: #004f87; }"
    "QComboBox QAbstractItemView { background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #004f87,"
    " stop:1 #709ccf); color: #ffffff; }";

QString trWindow(const char* text) { return QCoreApplication::translate(kContext, text); }

QFont boldFont(int pointSize)
{
  QFont f;
  f.setPointSize(pointSize);
  f.setBold(true);
  return f;
}

QToolButton* actionButton(QDialog* window, const char* name, const char* icon, QSize iconSize, QSize minimum)
{
  auto* b = new QToolButton(window);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(QIcon(QString::fromLatin1(icon)));
  b->setIconSize(iconSize);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setFont(boldFont(14));
  b->setMinimumSize(minimum);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  b->setCheckable(false);
  // Reachable from the keyboard (Tab, Space) like a push button.
  b->setFocusPolicy(Qt::StrongFocus);
  return b;
}

// The texts shown come from services and settings: never read as markup.
int showBox(QMessageBox::Icon icon, QWidget* parent, const QString& title, const QString& text)
{
  QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  return box.exec();
}

// The arrow over a message box, replacing a busy cursor a failed step left;
// the override stack grows by one at most.
void arrowCursor()
{
  if (QApplication::overrideCursor() != nullptr)
    QApplication::changeOverrideCursor(QCursor(Qt::ArrowCursor));
  else
    QApplication::setOverrideCursor(QCursor(Qt::ArrowCursor));
}

ConfManager* settingsStore()
{
  GuiCtx* ctx = GuiCtx::current();
  return ctx != nullptr ? ctx->confManager() : nullptr;
}

}  // namespace

void Ui_RezedeMainWindow::setupUi(QDialog* window)
{
  window->setObjectName(QStringLiteral("RezedeMainWindow"));
  window->resize(596, 573);
  window->setMinimumSize(300, 300);
  window->setBaseSize(602, 100);
  window->setSizeGripEnabled(false);
  window->setWindowIcon(QIcon(QStringLiteral(":/images/images/app_icon.png")));
  window->setStyleSheet(QString::fromLatin1(kWindowStyle));

  gridLayout = new QGridLayout(window);
  gridLayout->setObjectName(QStringLiteral("gridLayout"));
  gridLayout->setContentsMargins(11, 11, 11, 11);
  gridLayout->setSpacing(6);
  gridLayout_2 = new QGridLayout;
  gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));

  // The title over the two actions, centred.
  horizontalLayout = new QHBoxLayout;
  horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
  gridLayout_5 = new QGridLayout;
  gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
  titleLabel = new QLabel(window);
  titleLabel->setObjectName(QStringLiteral("titleLabel"));
  titleLabel->setFont(boldFont(16));
  titleLabel->setAlignment(Qt::AlignCenter);
  gridLayout_5->addWidget(titleLabel, 0, 0);
  rezedeButton = actionButton(window, "rezedeButton", ":/images/images/recertification.png", QSize(220, 128),
                              QSize(450, 200));
  gridLayout_5->addWidget(rezedeButton, 1, 0);
  installCertButton = actionButton(window, "installCertButton", ":/images/images/rezede-cert-time-end.png",
                                   QSize(265, 200), QSize(250, 200));
  gridLayout_5->addWidget(installCertButton, 2, 0);
  horizontalLayout->addLayout(gridLayout_5);
  gridLayout_2->addLayout(horizontalLayout, 0, 0);

  // The language row, right-aligned.
  gridLayout_3 = new QGridLayout;
  gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
  gridLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 0);
  languageLabel = new QLabel(window);
  languageLabel->setObjectName(QStringLiteral("languageLabel"));
  languageLabel->setFont(boldFont(11));
  languageLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  gridLayout_3->addWidget(languageLabel, 0, 1);
  languageComboBox = new QComboBox(window);
  languageComboBox->setObjectName(QStringLiteral("languageComboBox"));
  languageComboBox->setMinimumSize(155, 30);
  gridLayout_3->addWidget(languageComboBox, 0, 2);
  gridLayout_2->addLayout(gridLayout_3, 1, 0);
  gridLayout->addLayout(gridLayout_2, 0, 0);

  QWidget::setTabOrder(rezedeButton, installCertButton);
  QWidget::setTabOrder(installCertButton, languageComboBox);
  rezedeButton->setFocus();
  retranslateUi(window);

  QObject::connect(languageComboBox, SIGNAL(currentIndexChanged(int)), window, SLOT(setLanguage_clicked(int)));
  QMetaObject::connectSlotsByName(window);
}

void Ui_RezedeMainWindow::retranslateUi(QDialog* window)
{
  window->setWindowTitle(QCoreApplication::translate("RezedeMainWindow", "MORVELAN Odnowienie certyfikatu"));
  languageLabel->setText(QCoreApplication::translate("RezedeMainWindow", "Język:"));
  rezedeButton->setText(trWindow(kRezedeText));
  installCertButton->setText(trWindow(kInstallText));
  titleLabel->setText(QCoreApplication::translate("RezedeMainWindow", "Co chcesz zrobić?"));
}

RezedeMainWindow::RezedeMainWindow(QString windowTitleText, QWidget* parent)
    : QDialog(parent), title(std::move(windowTitleText))
{
  recertificationManager.m_parent = this;
  ui.setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  placeWindow();

  // Owned by the window rather than by `parent`: a window without a parent
  // would otherwise leak it, and answers must not outlive the window.
  networkManager = new MVUpdateAccessManager(this);
  connect(networkManager, &MVUpdateAccessManager::finished, this, &RezedeMainWindow::on_httpDone);
  MVGuiUtils::checkUpdate(networkManager, settingsStore());

  QString language;
  if (GuiCtx* ctx = GuiCtx::current(); ctx != nullptr)
    language = ctx->getLanguageFromSignerUserConfig();
  language = MVGuiUtils::startLanguage(language);
  // The user's language before the first text, also when the service refuses
  // this version and the languages are never offered.
  MVGuiUtils::applyLanguage(language);
  ui.retranslateUi(this);
  layout()->activate();
  resize(size().expandedTo(sizeHint()));

  // The service's exception (no connection, no parameters) leaves the
  // constructor: the entry shows it and the window never comes up.
  if (recertificationManager.init()) {
    auto* model = new QStandardItemModel(ui.languageComboBox);
    Languages::prepareModel(model);
    ui.languageComboBox->blockSignals(true);
    ui.languageComboBox->setModel(model);
    ui.languageComboBox->blockSignals(false);
    Languages::fitList(ui.languageComboBox);
    const int index = Languages::getIndexOfLang(language);
    // Another entry than the first applies its language through the signal.
    ui.languageComboBox->setCurrentIndex(index == -1 ? 0 : index);
    setLanguage(language);
  } else {
    showVersionWarning();
  }
}

RezedeMainWindow::~RezedeMainWindow() = default;

void RezedeMainWindow::placeWindow()
{
  setGeometry(x(), y(), 300, 200);
  adjustSize();
  windowplacement::centre(this);
}

void RezedeMainWindow::showVersionWarning()
{
  showBox(QMessageBox::Warning, this, tr("MORVELAN Odnowienie certyfikatu"),
          tr("Aby móc odnowić swój certyfikat zainstaluj najnowszą wersję MORVELAN Signature ze strony ") +
              QString::fromLatin1(DALVON_DOWNLOAD_PAGE));
}

void RezedeMainWindow::changeView(RezedeMainWindow::WindowState state)
{
  switch (state) {
    case START:
      ui.languageComboBox->show();
      ui.titleLabel->show();
      ui.languageLabel->show();
      ui.rezedeButton->setText(trWindow(kRezedeText));
      ui.installCertButton->setText(trWindow(kInstallText));
      ui.rezedeButton->show();
      ui.installCertButton->show();
      recertificationManager.deinit();
      break;
    case REZEDE:
      ui.languageComboBox->hide();
      ui.titleLabel->hide();
      ui.languageLabel->hide();
      ui.rezedeButton->setText(tr("Trwa procedura odnowienia certyfikatu"));
      ui.installCertButton->hide();
      break;
    case INSTALL_CERT:
      ui.languageComboBox->hide();
      ui.titleLabel->hide();
      ui.languageLabel->hide();
      ui.installCertButton->setText(tr("Trwa procedura instalacji certyfikatu"));
      ui.rezedeButton->hide();
      break;
  }
  placeWindow();
}

void RezedeMainWindow::setLanguage(const QString& code)
{
  MVGuiUtils::applyLanguage(code);
  recertificationManager.setLanguage(code);
  ui.retranslateUi(this);
  // Longer texts of another language widen the window rather than being cut.
  // (The nested layouts are measured again first: a hidden window has not
  // run its layout since the texts changed.)
  layout()->activate();
  resize(size().expandedTo(sizeHint()));
  // Shared with the signing program, which starts in the same language.
  if (GuiCtx* ctx = GuiCtx::current(); ctx != nullptr && !ctx->setLanguageInSignerUserConfig(code))
    showBox(QMessageBox::Critical, this, tr("MORVELAN Odnowienie certyfikatu"),
            tr("Nie udało się zapisać ustawień.\n%1").arg(ctx->confManager()->lastSaveError));
}

void RezedeMainWindow::setLanguage_clicked(int index)
{
  setLanguage(Languages::getLangAtIndex(index));
}

void RezedeMainWindow::on_rezedeButton_clicked()
{
  RezedeificationLogger* log = RezedeificationLogger::get();
  try {
    bool started = false;
    for (;;) {
      if (!recertificationManager.init()) {
        showVersionWarning();
        if (started)
          changeView(START);
        return;
      }
      RezedeificationCodeDialog dialog(this);
      dialog.setPokVisibility(recertificationManager.m_isQualified);
      changeView(REZEDE);
      started = true;
      if (dialog.exec() != 1) {
        showBox(QMessageBox::Warning, this, tr("MORVELAN Odnowienie certyfikatu"),
                tr("Anulowano operację."));
        changeView(START);
        return;
      }
      const QString pokCode = dialog.getPokCode();
      const QString code = dialog.getRezedeificationCode();
      // A refused code: the engine has told why; the dialog comes again.
      if (recertificationManager.checkRezedeificationCode(code, pokCode))
        break;
    }
    recertificationManager.recertify();
    changeView(START);
  } catch (const RezedeificationException& e) {
    log->error(e.what(), "RezedeMainWindow");
    arrowCursor();
    showBox(QMessageBox::Critical, nullptr, title, QString::fromLocal8Bit(e.what()));
    changeView(START);
  } catch (const std::exception& e) {
    // Nothing may cross the event loop; the details are for the log only.
    log->error(e.what(), "RezedeMainWindow");
    arrowCursor();
    showBox(QMessageBox::Critical, nullptr, title,
            QCoreApplication::translate("QObject", "Wystąpił nieoczekiwany błąd"));
    changeView(START);
  }
}

void RezedeMainWindow::on_installCertButton_clicked()
{
  changeView(INSTALL_CERT);
  InformationDialog prompt(appDisplayName(), tr("Proszę włożyć kartę."),
                           InformationDialog::ButtonNext, InformationDialog::IconCard, this, false);
  if (prompt.exec() == 1) {
    try {
      const bool installed = recertificationManager.installCertificateFromServer(true) ||
                             recertificationManager.installCertificateFromServer(false);
      arrowCursor();
      if (!installed)
        showBox(QMessageBox::Critical, this, title,
                tr("Nie znaleziono żadnego certyfikatu dla obecnych kluczy publicznych. Włóż kartę na którą "
                   "chcesz nagrać certyfikat!"));
    } catch (const std::exception& e) {
      // The engine reports its own failures; anything else stops here.
      RezedeificationLogger::get()->error(e.what(), "RezedeMainWindow");
      arrowCursor();
      showBox(QMessageBox::Critical, this, title,
              QCoreApplication::translate("QObject", "Wystąpił nieoczekiwany błąd"));
    }
    recertificationManager.setQualSession();
  }
  changeView(START);
}

void RezedeMainWindow::on_httpDone(MVUpdateReply* reply)
{
  QString message;
  QVariant upToDate;
  MVGuiUtils::analyzeUpdateResponse(networkManager, reply, message, upToDate);
  // Invalid: the check was redirected and sent again, and the reply is gone.
  if (!upToDate.isValid())
    return;
  if (reply != nullptr)
    reply->deleteLater();
  const bool current = upToDate.canConvert<bool>() && upToDate.toBool();
  if (!current)
    showBox(QMessageBox::Information, nullptr, appDisplayName(), message);
}
