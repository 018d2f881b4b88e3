#include "settings/SettingsMrvSealWidget.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/OverrideCursor.h"
#include "src/api/core/profileapi_int.h"
#include "src/api/seals/sealapi.h"

namespace {

struct CodeText {
  int code;
  const char* text;
};

constexpr CodeText kResultTexts[] = {
    {0, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Połączenie z serwerem pieczęci elektronicznej zostało nawiązane")},
    {35, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Brak hasła do pieczęci")},
    {46, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Błędny login lub hasło")},
    {106, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Przekroczony czas oczekiwania.")},
    {204, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Wystąpił błąd podczas połączenia")},
    {211, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Wystąpił błąd podczas połączenia")},
    {212, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Błędny identyfikator klucza")},
    {213, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Brak uprawnień do klucza")},
    {218, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Błędny certyfikat SSL")},
    {219, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Błąd połączenia przy pomocy SSL")},
    {220, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Błędny format URL.")},
    {221, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Nie udało się rozpoznać adresu serwera.")},
    {222, QT_TRANSLATE_NOOP("SettingsMrvSealWidget", "Zbyt duży rozmiar podpisu.")},
};

// The remote-seal password's PIN kind.
constexpr long kSealPassword = 64;
// EMRV_SGN_PIN_NOT_PRES: no password was given.
constexpr int kNoPassword = 35;

QHBoxLayout* row(QLabel* label, QLineEdit* edit)
{
  auto* layout = new QHBoxLayout;
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  return layout;
}

}  // namespace

SettingsMrvSealWidget::SettingsMrvSealWidget(QWidget* parent) : QWidget(parent)
{
  changed = false;
  buildForm();
  QString a, id, user;
  if (mrvGuiCtx != nullptr && mrvGuiCtx->getVardoConfigurationInt(&a, &id, &user) == 0) {
    // Filling a field is a change: a stored configuration is stored again at
    // every save.
    vardoAddressLineEdit->setText(a);
    vardoIdLineEdit->setText(id);
    vardoLoginLineEdit->setText(user);
  }
}

SettingsMrvSealWidget::~SettingsMrvSealWidget() = default;

void SettingsMrvSealWidget::buildForm()
{
  setObjectName(QStringLiteral("SettingsMrvSealWidget"));
  setStyleSheet(QStringLiteral("QGroupBox{\n\tfont-weight: bold;\n\tcolor: #222222;\n\t"
                               "background-color: rgb(240, 240, 240);\n}"));
  auto* outer = new QVBoxLayout(this);
  vardoQGroupBox = new QGroupBox(this);
  vardoQGroupBox->setObjectName(QStringLiteral("vardoQGroupBox"));
  vardoQGroupBox->setFlat(true);
  vardoQGroupBox->setCheckable(false);
  auto* layout = new QVBoxLayout(vardoQGroupBox);

  const struct {
    QLabel** label;
    const char* labelName;
    QLineEdit** edit;
    const char* editName;
  } rows[] = {{&vardoAddressLabel, "vardoAddressLabel", &vardoAddressLineEdit, "vardoAddressLineEdit"},
              {&vardoIdLabel, "vardoIdLabel", &vardoIdLineEdit, "vardoIdLineEdit"},
              {&vardoLoginLabel, "vardoLoginLabel", &vardoLoginLineEdit, "vardoLoginLineEdit"}};
  for (const auto& r : rows) {
    *r.label = new QLabel(vardoQGroupBox);
    (*r.label)->setObjectName(QString::fromLatin1(r.labelName));
    *r.edit = new QLineEdit(vardoQGroupBox);
    (*r.edit)->setObjectName(QString::fromLatin1(r.editName));
    layout->addLayout(row(*r.label, *r.edit));
    connect(*r.edit, &QLineEdit::textChanged, this, &SettingsMrvSealWidget::sealChanged);
  }
  auto* buttons = new QHBoxLayout;
  testConncectionButton = new QPushButton(vardoQGroupBox);
  testConncectionButton->setObjectName(QStringLiteral("testConncectionButton"));
  clearButton = new QPushButton(vardoQGroupBox);
  clearButton->setObjectName(QStringLiteral("clearButton"));
  buttons->addWidget(testConncectionButton);
  buttons->addWidget(clearButton);
  buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  layout->addLayout(buttons);
  outer->addWidget(vardoQGroupBox);
  outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

  retranslate();
  QMetaObject::connectSlotsByName(this);
}

void SettingsMrvSealWidget::retranslate()
{
  setWindowTitle(tr("Form"));
  setToolTip(QString());
  vardoQGroupBox->setTitle(tr("Konfiguracja serwera vardo"));
  vardoAddressLabel->setText(tr("Adres serwera MORVELAN Seal:"));
  vardoIdLabel->setText(tr("Identyfikator Pieczęci:"));
  vardoLoginLabel->setText(tr("Nazwa użytkownika:"));
  testConncectionButton->setText(tr("Przetestuj połączenie"));
  clearButton->setText(tr("Wyczyść"));
}

void SettingsMrvSealWidget::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange)
    retranslate();
}

void SettingsMrvSealWidget::sealChanged() { changed = true; }

void SettingsMrvSealWidget::on_clearButton_clicked()
{
  vardoAddressLineEdit->clear();
  vardoIdLineEdit->clear();
  vardoLoginLineEdit->clear();
  changed = true;
}

QString SettingsMrvSealWidget::cleanAddress(const QString& text)
{
  QString a = text.trimmed();
  if (a.endsWith(QLatin1Char('\\')))
    a.chop(1);
  return a;
}

bool SettingsMrvSealWidget::acceptSettings()
{
  if (!changed)
    return true;
  address = cleanAddress(vardoAddressLineEdit->text());
  sealId = vardoIdLineEdit->text().trimmed();
  login = vardoLoginLineEdit->text().trimmed();
  if (mrvGuiCtx == nullptr)
    return true;
  OverrideCursor busy(Qt::WaitCursor);
  if (!address.isEmpty())
    mrvGuiCtx->addVardoConfigurationInt(address, sealId, login);
  else
    mrvGuiCtx->deleteVardoConfigurationInt();
  return true;
}

int SettingsMrvSealWidget::testConnection()
{
  const QString a = cleanAddress(vardoAddressLineEdit->text());
  const QString id = vardoIdLineEdit->text().trimmed();
  const QString user = vardoLoginLineEdit->text().trimmed();
  if (mrvGuiCtx == nullptr)
    return -1;
  MrvProfile* profile = mrvGetProfileFromCtx(mrvGuiCtx->ctx);
  mrvSetVardoConfiguration(profile, a.toLocal8Bit().constData(), id.toLocal8Bit().constData(),
                           user.toLocal8Bit().constData());
  if (!mrvGuiCtx->askAndStorePin(kSealPassword))
    return kNoPassword;
  OverrideCursor busy(Qt::WaitCursor);
  return mrvTestVardoConnection(mrvGuiCtx->ctx, false);
}

QString SettingsMrvSealWidget::resultText(int code)
{
  for (const CodeText& t : kResultTexts)
    if (t.code == code)
      return QCoreApplication::translate("SettingsMrvSealWidget", t.text);
  return tr("Nieznany błąd");
}

void SettingsMrvSealWidget::on_testConncectionButton_clicked()
{
  const QString title = QString::fromUtf8(APP_DISPLAY_NAME);
  if (vardoAddressLineEdit->text().trimmed().isEmpty() || vardoIdLineEdit->text().trimmed().isEmpty() ||
      vardoLoginLineEdit->text().isEmpty()) {
    QMessageBox::critical(nullptr, title, tr("Uzupełnij wszystkie pola konfiguracji serwera"), QMessageBox::Ok);
    return;
  }
  const int rc = testConnection();
  if (rc == 0)
    QMessageBox::information(nullptr, title, resultText(rc), QMessageBox::Ok);
  else
    QMessageBox::critical(nullptr, title, resultText(rc), QMessageBox::Ok);
}
