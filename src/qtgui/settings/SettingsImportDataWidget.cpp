#include "settings/SettingsImportDataWidget.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "documents/TextQLineEditFilter.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MVGuiUtils.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/OverrideCursor.h"
#include "src/api/core/errtextapi_int.h"
#include "src/api/core/installapi_int.h"
#include "src/src/tsl/tslapi.h"

namespace {

void showBox(QMessageBox::Icon icon, const QString& text)
{
  MorvelanMessageBox box;
  box.setIcon(icon);
  box.setText(text);
  box.exec();
}

// A path row: the line edit, then the choose and install buttons.
QGroupBox* pathGroup(QWidget* parent, const char* name, const char* layoutName, QLabel*& caption,
                     const char* captionName, QLineEdit*& edit, const char* editName, QPushButton*& choose,
                     const char* chooseName, QPushButton*& install, const char* installName, const char* rowName,
                     const char* innerName)
{
  auto* group = new QGroupBox(parent);
  group->setObjectName(QString::fromLatin1(name));
  group->setFlat(true);
  auto* layout = new QVBoxLayout(group);
  layout->setObjectName(QString::fromLatin1(layoutName));
  caption = new QLabel(group);
  caption->setObjectName(QString::fromLatin1(captionName));
  layout->addWidget(caption);
  auto* inner = new QVBoxLayout;
  inner->setObjectName(QString::fromLatin1(innerName));
  auto* row = new QHBoxLayout;
  row->setObjectName(QString::fromLatin1(rowName));
  edit = new QLineEdit(group);
  edit->setObjectName(QString::fromLatin1(editName));
  choose = new QPushButton(group);
  choose->setObjectName(QString::fromLatin1(chooseName));
  install = new QPushButton(group);
  install->setObjectName(QString::fromLatin1(installName));
  row->addWidget(edit);
  row->addWidget(choose);
  row->addWidget(install);
  inner->addLayout(row);
  layout->addLayout(inner);
  return group;
}

QFrame* hline(QWidget* parent, const char* name)
{
  auto* f = new QFrame(parent);
  f->setObjectName(QString::fromLatin1(name));
  f->setFrameShape(QFrame::HLine);
  f->setFrameShadow(QFrame::Sunken);
  return f;
}

}  // namespace

SettingsImportDataWidget::SettingsImportDataWidget(QWidget* parent) : QWidget(parent)
{
  buildForm();
  // Escape in the CRL path is consumed and does nothing else: the dialog
  // around the page stays open.
  crlPathLineEdit->installEventFilter(new TextQLineEditFilter(this));
}

SettingsImportDataWidget::~SettingsImportDataWidget() = default;

void SettingsImportDataWidget::buildForm()
{
  setObjectName(QStringLiteral("SettingsImportDataWidget"));
  resize(730, 590);
  QFont f = font();
  f.setFamily(QStringLiteral("Segoe UI"));
  f.setKerning(false);
  setFont(f);
  setAutoFillBackground(false);
  setStyleSheet(QStringLiteral(" QGroupBox{\n\tfont-weight: bold;\n\t color: #222222;\n}"));

  auto* outer = new QVBoxLayout(this);
  outer->setObjectName(QStringLiteral("verticalLayout_5"));
  scrollArea = new QScrollArea(this);
  scrollArea->setObjectName(QStringLiteral("scrollArea"));
  scrollArea->setWidgetResizable(true);
  auto* contents = new QWidget;
  contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  auto* layout = new QVBoxLayout(contents);
  layout->setObjectName(QStringLiteral("verticalLayout_2"));

  groupBox_2 = pathGroup(contents, "groupBox_2", "verticalLayout", label, "label", crlPathLineEdit, "crlPathLineEdit",
                         crlPathPushButton, "crlPathPushButton", installCrlListButton, "installCrlListButton",
                         "horizontalLayout", "verticalLayout_3");
  groupBox_2->setMinimumWidth(400);
  groupBox_2->setLocale(QLocale(QLocale::Polish, QLocale::Poland));
  layout->addWidget(groupBox_2);
  line = hline(contents, "line");
  layout->addWidget(line);
  groupBox_3 = pathGroup(contents, "groupBox_3", "verticalLayout_7", label_3, "label_3", tslPathLineEdit,
                         "tslPathLineEdit", tslPathPushButton, "tslPathPushButton", installTslButton,
                         "installTslButton", "horizontalLayout_6", "verticalLayout_6");
  layout->addWidget(groupBox_3);
  line_2 = hline(contents, "line_2");
  layout->addWidget(line_2);

  groupBox = new QGroupBox(contents);
  groupBox->setObjectName(QStringLiteral("groupBox"));
  auto* cacheLayout = new QVBoxLayout(groupBox);
  auto* cacheRow = new QHBoxLayout;
  cacheRow->setObjectName(QStringLiteral("horizontalLayout_2"));
  clearCacheButton = new QPushButton(groupBox);
  clearCacheButton->setObjectName(QStringLiteral("clearCacheButton"));
  cacheRow->addWidget(clearCacheButton);
  cacheRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  cacheLayout->addLayout(cacheRow);
  layout->addWidget(groupBox);
  layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  scrollArea->setWidget(contents);
  outer->addWidget(scrollArea);

  retranslate();
  QMetaObject::connectSlotsByName(this);
}

void SettingsImportDataWidget::retranslate()
{
  setWindowTitle(tr("Form"));
  groupBox_2->setTitle(tr("Import list CRL"));
  label->setText(tr("Ścieżka do listy CRL"));
  crlPathPushButton->setText(tr("Wskaż..."));
  installCrlListButton->setText(tr("Dodaj listę CRL"));
  groupBox_3->setTitle(tr("Import list TSL"));
  label_3->setText(tr("Ścieżka do listy TSL"));
  tslPathPushButton->setText(tr("Wskaż..."));
  installTslButton->setText(tr("Dodaj listę TSL"));
  groupBox->setTitle(tr("Pamięć podręczna"));
  clearCacheButton->setText(tr("Wyczyść pamięć podręczną"));
}

void SettingsImportDataWidget::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange)
    retranslate();
}

void SettingsImportDataWidget::choose(QLineEdit* edit, const QString& caption, const QString& filter)
{
  const ConfManager* settings = mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr;
  const QFileDialog::Options options =
      settings == nullptr || settings->DontUseNativeFileDialogs ? QFileDialog::DontUseNativeDialog
                                                                : QFileDialog::Options();
  const QString path =
      QFileDialog::getOpenFileName(this, caption, MVGuiUtils::getUserLastPath(), filter, nullptr, options);
  if (path.isEmpty())
    return;
  MVGuiUtils::setUserLastPath(QFileInfo(path).absolutePath());
  edit->setText(QDir::toNativeSeparators(path));
}

void SettingsImportDataWidget::on_crlPathPushButton_clicked()
{
  choose(crlPathLineEdit, tr("Wybierz listę CRL"), QStringLiteral("CRL (*.crl);;") + tr("Wszystkie (*.*)"));
}

void SettingsImportDataWidget::on_tslPathPushButton_clicked()
{
  choose(tslPathLineEdit, tr("Wybierz listę TSL"), QStringLiteral("XML (*.xml);;") + tr("Wszystkie (*.*)"));
}

void SettingsImportDataWidget::on_installCrlListButton_clicked()
{
  const QString path = crlPathLineEdit->text();
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    showBox(QMessageBox::Warning, tr("Niepoprawna ścieżka do pliku z listą CRL!"));
    return;
  }
  if (mrvGuiCtx == nullptr)
    return;
  // The result is not looked at: the installation reports its own failure.
  mrvGuiCtx->auth(true, true, true, true, true, false, nullptr);
  int rc;
  {
    OverrideCursor busy(Qt::WaitCursor);
    rc = mrvInstallFileCrl(mrvGuiCtx->ctx, path.toLocal8Bit().constData(), 1);
  }
  if (rc == 0)
    showBox(QMessageBox::Information, tr("Pomyślnie wczytano listę CRL"));
  else
    showBox(QMessageBox::Warning, tr("Błąd podczas wczytywania listy CRL:") + QLatin1Char(' ') +
                                      mrvGuiCtx->getErrorText(rc) + QLatin1Char('.'));
}

void SettingsImportDataWidget::on_installTslButton_clicked()
{
  const QString path = tslPathLineEdit->text();
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    showBox(QMessageBox::Warning, tr("Niepoprawna ścieżka do pliku z listą TSL!"));
    return;
  }
  int rc;
  {
    OverrideCursor busy(Qt::WaitCursor);
    rc = mrvInstallTSL(path.toUtf8().constData());
  }
  if (rc == 0) {
    showBox(QMessageBox::Information, tr("Pomyślnie wczytano listę TSL"));
    return;
  }
  QString text = tr("Błąd podczas wczytywania listy TSL!");
  const QString core = coreErrorText(rc, mrvErrorText(nullptr, rc));
  if (!core.isEmpty())
    text += QLatin1Char('\n') + core;
  showBox(QMessageBox::Warning, text);
}

void SettingsImportDataWidget::on_clearCacheButton_clicked()
{
  bool cleared;
  {
    OverrideCursor busy(Qt::WaitCursor);
    cleared = mrvGuiCtx != nullptr && mrvGuiCtx->clearCache();
  }
  // A failure has shown the engine's own box; claiming success after it
  // would contradict it.
  if (cleared)
    QMessageBox::information(this, appDisplayName(),
                             tr("Pamięć podręczna została wyczyszczona."), QMessageBox::Ok);
}
