#pragma once
// The "Proxy" page of the settings dialog: the HTTP proxy of the current
// signing profile (address, port, optional user and password). The frame asks
// checkSettings() before any page accepts; acceptSettings() writes a changed
// proxy into the profile and, when the user agrees, into the proxy table of
// the cloud-token configuration "~/.novariCloud.ini".
#include <QObject>
#include <QString>
#include <QWidget>

class QCheckBox;
class QEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace SettingsProxyWidgetNamespace {

// Watches the password field: Escape, Backspace, Return or Enter emit
// requireLineCleared() and are consumed, so a stored password can only be
// replaced as a whole, never edited character by character.
class PasswordLineFilter : public QObject {
  Q_OBJECT
public:
  explicit PasswordLineFilter(QObject* parent = nullptr) : QObject(parent) {}
  bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
  void requireLineCleared();
};

}  // namespace SettingsProxyWidgetNamespace

class SettingsProxyWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsProxyWidget(QWidget* parent = nullptr);
  ~SettingsProxyWidget() override;

  // False after "Niepoprawne ustawienia proxy!" when a proxy is switched on
  // with a port outside 1..65535, no address, or authentication without a
  // user or a password; changes nothing.
  bool checkSettings();
  // Writes what changed (nothing when nothing did); always true.
  bool acceptSettings();

public Q_SLOTS:
  void on_useProxyCheckBox_stateChanged(int state);
  void on_useAuthCheckBox_stateChanged(int state);
  void on_useSystemCheckBox_stateChanged(int state);
  void on_proxyPortLineEdit_textEdited(const QString& newText);
  void clearPasswordLine();
  void clearAddressLine();
  void clearLoginLine();
  void clearProxyLine();

protected:
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void retranslate();
  // The port field as a number, 0 when it is none.
  int portValue(bool* ok = nullptr) const;

  QScrollArea* scrollArea = nullptr;
  QGroupBox* groupBox = nullptr;
  QCheckBox* useSystemCheckBox = nullptr;
  QGroupBox* proxySettingQGropuBox = nullptr;
  QCheckBox* useProxyCheckBox = nullptr;
  QGroupBox* useProxyQGroupBox = nullptr;
  QLabel* proxyAddressLabel = nullptr;
  QLineEdit* proxyAddressLineEdit = nullptr;
  QLabel* proxyPortLabel = nullptr;
  QLineEdit* proxyPortLineEdit = nullptr;
  QCheckBox* useAuthCheckBox = nullptr;
  QGroupBox* authenticationGroupBox = nullptr;
  QLabel* proxyLoginLabel = nullptr;
  QLineEdit* proxyLoginLineEdit = nullptr;
  QLabel* proxyPasswordLabel = nullptr;
  QLineEdit* proxyPasswordLineEdit = nullptr;
  QFrame* line = nullptr;

  // The proxy as last read from or written to the profile.
  QString host;
  int port = 0;
  QString user;
  QString password;
  bool useSystem = false;
  bool useProxy = false;
};
