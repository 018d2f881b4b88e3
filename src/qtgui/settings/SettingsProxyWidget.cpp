/*
 * Edits the HTTP proxy of the signing profile and, if the user agrees, copies it to a second
 * configuration file. The constructor builds the form, loads the profile's proxy into the member
 * fields and shows it; those fields then stand for the last known state, against which
 * acceptSettings() compares the widgets. checkSettings() is the validation step and has to come
 * first, because acceptSettings() stores what it finds without testing it. Check boxes drive which
 * groups are visible through slots connected by object name. The password is held in separate
 * buffers, which are wiped one by one.
 */
#include "settings/SettingsProxyWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

#include "documents/TextQLineEditFilter.h"
#include "engine/MVSecret.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "mainwindow/OverrideCursor.h"
#include "src/api/core/profileapi_int.h"
#include "tolvo/TolvoConfig.h"

namespace {

// A text the core handed out, released through the core.
struct CoreBuffer {
  // Filled by the core through its address; stays null when the core hands out nothing, and then
  // there is nothing to release.
  char* p = nullptr;
  ~CoreBuffer()
  {
    if (p != nullptr) {
      // The length has to be taken before the wipe, since strlen would find 0 afterwards. It
      // counts the closing zero byte: "abc" gives 4.
      const long n = static_cast<long>(std::strlen(p)) + 1;
      std::memset(p, 0, static_cast<size_t>(n));
      mrvDeleteBuffer(p, n);
    }
  }
  // The result is a copy of its own, so it stays valid after the buffer is released, and a
  // password read this way needs a wipe of its own.
  QString text() const { return p != nullptr ? QString::fromLocal8Bit(p) : QString(); }
};

// One "label, field, spacer" row.
QHBoxLayout* row(const char* name, QLabel* label, QLineEdit* edit)
{
  // Made without a parent: the caller's addLayout() takes it over. The label and the field already
  // belong to their group box.
  auto* layout = new QHBoxLayout;
  layout->setObjectName(QString::fromLatin1(name));
  layout->addWidget(label);
  layout->addWidget(edit);
  layout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
  return layout;
}

}  // namespace

namespace SettingsProxyWidgetNamespace {

// Returning true stops the key before the field sees it, so Return does not reach the dialog from
// here either. Other keys and event types go on to the field as usual.
bool PasswordLineFilter::eventFilter(QObject* watched, QEvent* event)
{
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape || key == Qt::Key_Backspace || key == Qt::Key_Return || key == Qt::Key_Enter) {
      Q_EMIT requireLineCleared();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace SettingsProxyWidgetNamespace

SettingsProxyWidget::SettingsProxyWidget(QWidget* parent) : QWidget(parent)
{
  // Comes first because the loading below writes into the widgets. The slots are connected by then
  // too, so each setChecked() that changes a state already runs its handler.
  buildForm();

  // Released, and wiped before that, when the constructor ends; the member fields hold converted
  // copies.
  CoreBuffer h, u, w;
  int p = 0;
  bool system = false;
  MrvProfile* profile = mrvGuiCtx != nullptr ? mrvGuiCtx->profile : nullptr;
  const int rc = profile != nullptr ? mrvGetProxy(profile, &h.p, &p, &u.p, &w.p, &system) : -1;
  // Codes 0 to 10 count as success. With any other code, or the -1 used without a profile, the
  // member fields keep their empty defaults and the page opens as if no proxy were set.
  if (rc >= 0 && rc <= 10) {
    host = h.text();
    user = u.text();
    password = w.text();
    port = p;
    useSystem = system;
  }
  // The address decides: a port or user stored without an address does not switch the proxy on.
  useProxy = !host.isEmpty();

  useSystemCheckBox->setEnabled(false);
  useSystemCheckBox->setChecked(false);
  if (useSystem) {
    proxySettingQGropuBox->hide();
  } else {
    proxySettingQGropuBox->show();
    // Setting false on a box that is already unchecked emits no stateChanged, so the slot does not
    // run; that is why the else branch below hides the group itself.
    useProxyCheckBox->setChecked(useProxy);
    useProxyCheckBox->show();
    if (useProxy) {
      useProxyQGroupBox->show();
      proxyAddressLineEdit->setText(host);
      proxyPortLineEdit->setText(QString::number(port));
      // One of the two is enough to show authentication as switched on, so a stored user without a
      // password stays visible.
      const bool auth = !user.isEmpty() || !password.isEmpty();
      useAuthCheckBox->setChecked(auth);
      // Set directly for the same reason as above: with auth false the check box does not change
      // and its slot stays silent.
      authenticationGroupBox->setVisible(auth);
      if (auth) {
        proxyLoginLineEdit->setText(user);
        // The field gets a buffer apart from the page's copy, so that either
        // is wiped without the other.
        QString shown;
        mvAppendCopy(shown, password);
        proxyPasswordLineEdit->setText(shown);
        mvWipe(shown);
      }
    } else {
      useProxyQGroupBox->hide();
    }
  }

  auto* passwordFilter = new SettingsProxyWidgetNamespace::PasswordLineFilter(this);
  proxyPasswordLineEdit->installEventFilter(passwordFilter);
  connect(passwordFilter, &SettingsProxyWidgetNamespace::PasswordLineFilter::requireLineCleared, this,
          &SettingsProxyWidget::clearPasswordLine);
  // The three plain fields share one kind of filter, but each gets its own instance, because the
  // signal carries no hint of which field it came from. The slot in the table supplies that link.
  const struct {
    QLineEdit* edit;
    void (SettingsProxyWidget::*slot)();
  } filtered[] = {{proxyAddressLineEdit, &SettingsProxyWidget::clearAddressLine},
                  {proxyLoginLineEdit, &SettingsProxyWidget::clearLoginLine},
                  {proxyPortLineEdit, &SettingsProxyWidget::clearProxyLine}};
  for (const auto& f : filtered) {
    auto* filter = new TextQLineEditFilter(this);
    f.edit->installEventFilter(filter);
    connect(filter, &TextQLineEditFilter::requireLineCleared, this, f.slot);
  }

  // Both labels get the login label's size as their minimum, so that the shorter password label
  // does not let its field start further left.
  proxyLoginLabel->setMinimumSize(proxyLoginLabel->sizeHint());
  proxyPasswordLabel->setMinimumSize(proxyLoginLabel->sizeHint());
}

// The child widgets are deleted by the QWidget destructor, which runs after this body, so the
// password field still exists here and can be wiped.
SettingsProxyWidget::~SettingsProxyWidget()
{
  // The password's last holders on the page: the field and the page's copy.
  mvWipeEntry(proxyPasswordLineEdit);
  mvWipeInPlace(password);
}

// Builds the widget tree in code. The object names are more than labels: connectSlotsByName()
// matches them with the on_<name>_<signal> slots, so renaming useProxyCheckBox, useAuthCheckBox,
// useSystemCheckBox or proxyPortLineEdit here without its slot cuts the connection, which the
// compiler does not notice.
void SettingsProxyWidget::buildForm()
{
  setObjectName(QStringLiteral("SettingsProxyWidget"));
  resize(680, 590);
  setLocale(QLocale(QLocale::Polish, QLocale::Poland));
  setStyleSheet(QStringLiteral(" QGroupBox{\n\tfont-weight: bold;\n    color: #222222;\n}"));

  auto* outer = new QVBoxLayout(this);
  outer->setObjectName(QStringLiteral("verticalLayout_3"));
  scrollArea = new QScrollArea(this);
  scrollArea->setObjectName(QStringLiteral("scrollArea"));
  // Lets the contents follow the width of the scroll area instead of staying at their own size
  // hint.
  scrollArea->setWidgetResizable(true);
  auto* contents = new QWidget;
  contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
  auto* contentsLayout = new QVBoxLayout(contents);
  contentsLayout->setObjectName(QStringLiteral("verticalLayout"));

  groupBox = new QGroupBox(contents);
  groupBox->setObjectName(QStringLiteral("groupBox"));
  groupBox->setFlat(true);
  QFont bold = groupBox->font();
  bold.setBold(true);
  groupBox->setFont(bold);
  auto* groupLayout = new QVBoxLayout(groupBox);
  groupLayout->setObjectName(QStringLiteral("verticalLayout_2"));

  useSystemCheckBox = new QCheckBox(groupBox);
  useSystemCheckBox->setObjectName(QStringLiteral("useSystemCheckBox"));
  groupLayout->addWidget(useSystemCheckBox);

  proxySettingQGropuBox = new QGroupBox(groupBox);
  proxySettingQGropuBox->setObjectName(QStringLiteral("proxySettingQGropuBox"));
  auto* settingLayout = new QVBoxLayout(proxySettingQGropuBox);
  settingLayout->setObjectName(QStringLiteral("verticalLayout_4"));
  useProxyCheckBox = new QCheckBox(proxySettingQGropuBox);
  useProxyCheckBox->setObjectName(QStringLiteral("useProxyCheckBox"));
  settingLayout->addWidget(useProxyCheckBox);

  useProxyQGroupBox = new QGroupBox(proxySettingQGropuBox);
  useProxyQGroupBox->setObjectName(QStringLiteral("useProxyQGroupBox"));
  auto* proxyLayout = new QVBoxLayout(useProxyQGroupBox);
  proxyLayout->setObjectName(QStringLiteral("verticalLayout_5"));
  proxyAddressLabel = new QLabel(useProxyQGroupBox);
  proxyAddressLabel->setObjectName(QStringLiteral("proxyAddressLabel"));
  proxyAddressLineEdit = new QLineEdit(useProxyQGroupBox);
  proxyAddressLineEdit->setObjectName(QStringLiteral("proxyAddressLineEdit"));
  proxyLayout->addLayout(row("adressHorizontalLayout", proxyAddressLabel, proxyAddressLineEdit));
  proxyPortLabel = new QLabel(useProxyQGroupBox);
  proxyPortLabel->setObjectName(QStringLiteral("proxyPortLabel"));
  proxyPortLineEdit = new QLineEdit(useProxyQGroupBox);
  proxyPortLineEdit->setObjectName(QStringLiteral("proxyPortLineEdit"));
  proxyLayout->addLayout(row("portHorizontalLayout", proxyPortLabel, proxyPortLineEdit));
  useAuthCheckBox = new QCheckBox(useProxyQGroupBox);
  useAuthCheckBox->setObjectName(QStringLiteral("useAuthCheckBox"));
  proxyLayout->addWidget(useAuthCheckBox);

  authenticationGroupBox = new QGroupBox(useProxyQGroupBox);
  authenticationGroupBox->setObjectName(QStringLiteral("authenticationGroupBox"));
  auto* authLayout = new QVBoxLayout(authenticationGroupBox);
  authLayout->setObjectName(QStringLiteral("verticalLayout_51"));
  proxyLoginLabel = new QLabel(authenticationGroupBox);
  proxyLoginLabel->setObjectName(QStringLiteral("proxyLoginLabel"));
  proxyLoginLineEdit = new QLineEdit(authenticationGroupBox);
  proxyLoginLineEdit->setObjectName(QStringLiteral("proxyLoginLineEdit"));
  authLayout->addLayout(row("proxyLoginHorizontalLayout", proxyLoginLabel, proxyLoginLineEdit));
  proxyPasswordLabel = new QLabel(authenticationGroupBox);
  proxyPasswordLabel->setObjectName(QStringLiteral("proxyPasswordLabel"));
  proxyPasswordLineEdit = new QLineEdit(authenticationGroupBox);
  proxyPasswordLineEdit->setObjectName(QStringLiteral("proxyPasswordLineEdit"));
  // The field shows mask characters; text() still returns the real password, which the comparison
  // and the copy in acceptSettings() rely on.
  proxyPasswordLineEdit->setEchoMode(QLineEdit::Password);
  authLayout->addLayout(row("proxyPasswordHorizontalLayout", proxyPasswordLabel, proxyPasswordLineEdit));
  proxyLayout->addWidget(authenticationGroupBox);
  settingLayout->addWidget(useProxyQGroupBox);
  groupLayout->addWidget(proxySettingQGropuBox);

  contentsLayout->addWidget(groupBox);
  line = new QFrame(contents);
  line->setObjectName(QStringLiteral("line"));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  contentsLayout->addWidget(line);
  // Takes up the spare height, so that the group stays at the top of the page.
  contentsLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
  // The contents had no parent until now. This call puts them under the scroll area and so into
  // the object tree of the page, which connectSlotsByName() searches below; connecting earlier
  // would find none of the fields.
  scrollArea->setWidget(contents);
  outer->addWidget(scrollArea);

  retranslate();
  QMetaObject::connectSlotsByName(this);
}

// Sets the fixed texts and leaves the field contents alone, so it can run again at a language
// change without losing what the user typed. It needs every widget to exist, hence its place at
// the end of buildForm().
void SettingsProxyWidget::retranslate()
{
  setWindowTitle(tr("Form"));
  groupBox->setTitle(tr("Serwer proxy"));
  useSystemCheckBox->setText(tr("Używaj ustawień systemowych"));
  proxySettingQGropuBox->setTitle(tr("Ustawienia proxy"));
  useProxyCheckBox->setText(tr("Skonfiguruj proxy"));
  useProxyQGroupBox->setTitle(tr("Konfiguracja proxy"));
  proxyAddressLabel->setText(tr("Serwer proxy HTTP:"));
  proxyPortLabel->setText(tr("Port:"));
  useAuthCheckBox->setText(tr("Uwierzytelnianie proxy"));
  authenticationGroupBox->setTitle(tr("Uwierzytelnianie proxy"));
  proxyLoginLabel->setText(tr("Nazwa użytkownika:"));
  proxyPasswordLabel->setText(tr("Hasło:"));
}

void SettingsProxyWidget::changeEvent(QEvent* event)
{
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange)
    retranslate();
}

// Switching the proxy off also switches authentication off, and acceptSettings() then empties user
// and password. Address and port stay in their hidden fields and reappear if the box is checked
// again before saving.
void SettingsProxyWidget::on_useProxyCheckBox_stateChanged(int state)
{
  if (state != 0) {
    useProxyQGroupBox->show();
    return;
  }
  useProxyQGroupBox->hide();
  useAuthCheckBox->setChecked(false);
  // Needed when authentication was already unchecked, because the line above then changes nothing
  // and emits nothing.
  authenticationGroupBox->hide();
}

void SettingsProxyWidget::on_useAuthCheckBox_stateChanged(int state) { authenticationGroupBox->setVisible(state != 0); }

void SettingsProxyWidget::on_useSystemCheckBox_stateChanged(int state)
{
  if (state == 0) {
    proxySettingQGropuBox->show();
    return;
  }
  proxySettingQGropuBox->hide();
  useProxyQGroupBox->hide();
  authenticationGroupBox->hide();
  useAuthCheckBox->setChecked(false);
  useProxyCheckBox->setChecked(false);
}

// Keeps the port field to digits while the user types or pastes. Only the form is handled here;
// the range 1 to 65535 is left to checkSettings(), and an emptied field passes.
void SettingsProxyWidget::on_proxyPortLineEdit_textEdited(const QString& newText)
{
  static const QRegularExpression digits(QStringLiteral("\\A(\\d*)\\z"));
  if (digits.match(newText).hasMatch())
    return;
  // Cuts at the first character that is no digit instead of picking digits out: "80a1" stops at n
  // = 2 and leaves "80", and "a80" leaves an empty field.
  int n = 0;
  while (n < newText.size() && newText.at(n).isDigit())
    ++n;
  // setText does not raise textEdited again.
  proxyPortLineEdit->setText(newText.left(n));
}

// The password goes through the wiping helper, unlike the three plain fields below.
void SettingsProxyWidget::clearPasswordLine() { mvWipeEntry(proxyPasswordLineEdit); }
void SettingsProxyWidget::clearAddressLine() { proxyAddressLineEdit->clear(); }
void SettingsProxyWidget::clearLoginLine() { proxyLoginLineEdit->clear(); }
void SettingsProxyWidget::clearProxyLine() { proxyPortLineEdit->clear(); }

int SettingsProxyWidget::portValue(bool* ok) const
{
  // Empty text and numbers too large for an int fail to convert and give 0. "70000" converts and
  // is returned as it is, so the range is the caller's concern.
  bool converted = false;
  const int value = proxyPortLineEdit->text().toInt(&converted, 10);
  if (ok != nullptr)
    *ok = converted;
  return converted ? value : 0;
}

bool SettingsProxyWidget::checkSettings()
{
  if (!useProxyCheckBox->isChecked())
    return true;
  bool numeric = false;
  const int value = portValue(&numeric);
  // The conversion flag keeps an empty field apart from a typed "0", though both are refused: 8080
  // with an address passes, 0 and 65536 do not.
  bool valid = numeric && value >= 1 && value <= 65535 && !proxyAddressLineEdit->text().isEmpty();
  if (valid && useAuthCheckBox->isChecked())
    valid = !proxyLoginLineEdit->text().isEmpty() && !proxyPasswordLineEdit->text().isEmpty();
  if (valid)
    return true;
  MorvelanMessageBox box;
  box.setText(tr("Niepoprawne ustawienia proxy!"));
  box.exec();
  return false;
}

bool SettingsProxyWidget::acceptSettings()
{
  // Has to run before the comparison: with authentication switched off, a stored user is then
  // compared with an empty field and counts as a change, and hidden login data is not saved.
  if (!useAuthCheckBox->isChecked()) {
    proxyLoginLineEdit->clear();
    mvWipeEntry(proxyPasswordLineEdit);
  }
  // An unchanged page ends here, before the profile is written and before the question about the
  // second file. An empty port field counts as 0, which equals the default of the port member.
  if (useSystemCheckBox->isChecked() == useSystem && portValue() == port && proxyAddressLineEdit->text() == host &&
      proxyLoginLineEdit->text() == user && proxyPasswordLineEdit->text() == password &&
      useProxyCheckBox->isChecked() == useProxy)
    return true;

  useSystem = useSystemCheckBox->isChecked();
  if (!useSystem && useProxyCheckBox->isChecked()) {
    useProxy = true;
    port = portValue();
    host = proxyAddressLineEdit->text();
    const bool auth = useAuthCheckBox->isChecked();
    user = auth ? proxyLoginLineEdit->text() : QString();
    // A copy of the page's own, apart from the field's buffer; the old one
    // goes wiped.
    mvWipe(password);
    if (auth)
      mvAppendCopy(password, proxyPasswordLineEdit->text());
  } else {
    // With the manual proxy off the members are emptied, so the calls below hand over an empty
    // address and port 0, which overwrites the old proxy instead of leaving it in place.
    useProxy = useSystem;
    port = 0;
    host.clear();
    user.clear();
    mvWipe(password);
  }

  if (mrvGuiCtx != nullptr) {
    // Lives only in this block, so the wait cursor object is gone before the question is put to
    // the user.
    OverrideCursor busy(Qt::WaitCursor);
    mrvGuiCtx->setUseSystemProxySettingsInt(useSystem);
    mrvGuiCtx->addProxyInt(host, port, user, password);
  }

  const QString title = appDisplayName();
  const QMessageBox::StandardButton answer =
      QMessageBox::question(nullptr, title, tr("Czy zapisać ustawienia również dla tolvo?"),
                            QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
  // The profile already has the new proxy at this point, so a refusal is still a successful save.
  if (answer != QMessageBox::Yes)
    return true;

  const QString path = QDir::homePath() + QStringLiteral("/.novariCloud.ini");
  // The file is expected to be there already. When it is missing the user is told so and the page
  // still accepts, because the profile part is done.
  if (!QFile::exists(path)) {
    MorvelanMessageBox box(QMessageBox::Warning, appDisplayName(),
                           tr("Nie zapisano ustawień proxy dla tolvo. Plik z konfiguracją tolvo nie istnieje."),
                           QMessageBox::NoButton, nullptr, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.exec();
    return true;
  }
  OverrideCursor busy(Qt::WaitCursor);
  // encodeName() turns the path into the byte encoding Qt uses for file names, as a std::string
  // cannot carry the QString itself.
  TolvoConfig config(QFile::encodeName(path).toStdString(), std::string(), std::string(), std::string(), false);
  std::string hostText = host.toUtf8().toStdString();
  std::string userText = user.toUtf8().toStdString();
  // The UTF-8 form is a copy of the password of its own: wiped here, not
  // left to a temporary that goes unwiped.
  QByteArray passwordUtf8 = password.toUtf8();
  std::string passwordText(passwordUtf8.constData(), static_cast<std::size_t>(passwordUtf8.size()));
  mvWipe(passwordUtf8);
  // A failed write is noted in the log and does not hold the dialog open; the result stays true.
  if (!config.updateProxyInConfiguration(useSystem, hostText, port, userText, passwordText) && mrvGuiCtx != nullptr)
    mrvGuiCtx->writeLog(QStringLiteral("SettingsProxyWidget: the proxy table of the cloud-token configuration was "
                                       "not written"));
  // The last plain copy made here is overwritten once the call has used it, before the string
  // gives its memory back.
  std::fill(passwordText.begin(), passwordText.end(), '\0');
  return true;
}
