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

#include <atomic>
#include <memory>

#include "actions/MVWorkerAction.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/OverrideCursor.h"
#include "src/api/core/ctxapi.h"
#include "src/api/core/pinapi.h"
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
// How long a cancelled test may still end by itself before it is abandoned.
constexpr int kCancelGraceMs = 250;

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
  vardoQGroupBox->setTitle(tr("Konfiguracja serwera pieczęci"));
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
  const QByteArray address8 = a.toLocal8Bit(), id8 = id.toLocal8Bit(), user8 = user.toLocal8Bit();
  MrvProfile* profile = mrvGetProfileFromCtx(mrvGuiCtx->ctx);
  mrvSetVardoConfiguration(profile, address8.constData(), id8.constData(), user8.constData());
  if (!mrvGuiCtx->askAndStorePin(kSealPassword))
    return kNoPassword;
  // The service call can take the client's whole time limit: it runs on a
  // worker behind the wait box, on a context of its own (the working
  // context's copy with the typed values and the password), so that the
  // GUI thread keeps the working context to itself. The password leaves the
  // working context with the copy: the test is its one use.
  MRVctx* own = nullptr;
  const int cloned = mrvCloneCtx(mrvGuiCtx->ctx, &own);
  (void)mrvCleanPIN(mrvGuiCtx->ctx, kSealPassword);
  if (cloned > 10 || own == nullptr)
    return cloned > 10 ? cloned : -1;
  // The context goes with the last holder: the work, also one abandoned by a
  // cancel or never started.
  const std::shared_ptr<MRVctx> context(own, [](MRVctx* c) { (void)mrvDeinit(c); });
  const auto code = std::make_shared<std::atomic<int>>(kTestCancelled);
  // A cancel (the user's, or the end of a window that goes meanwhile)
  // cancels the context's call, which then ends at once; a call that does
  // not is abandoned after a short grace.
  const MVWaitResult ran = mvRunWithWait(
      this, [context, code](const std::atomic<bool>&) { code->store(mrvTestVardoConnection(context.get(), false)); },
      [context] { (void)mrvCancelPendingCalls(context.get(), 1); }, nullptr, kCancelGraceMs);
  return ran == MVWaitResult::Cancelled ? kTestCancelled : code->load();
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
  const QString title = appDisplayName();
  if (vardoAddressLineEdit->text().trimmed().isEmpty() || vardoIdLineEdit->text().trimmed().isEmpty() ||
      vardoLoginLineEdit->text().isEmpty()) {
    QMessageBox::critical(nullptr, title, tr("Uzupełnij wszystkie pola konfiguracji serwera"), QMessageBox::Ok);
    return;
  }
  const int rc = testConnection();
  // A test the user cancelled ends without a message.
  if (rc == kTestCancelled)
    return;
  if (rc == 0)
    QMessageBox::information(nullptr, title, resultText(rc), QMessageBox::Ok);
  else
    QMessageBox::critical(nullptr, title, resultText(rc), QMessageBox::Ok);
}
