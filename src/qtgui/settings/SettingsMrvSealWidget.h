#pragma once
// The "mrvSeal" page of the settings dialog: the remote e-seal service of the
// current signing profile (address, seal key identifier, user name), stored
// or deleted through the engine at every save once anything changed, and a
// connection test with the typed values. The password is asked for the test
// only and never kept by the page.
#include <QString>
#include <QWidget>

class QEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class SettingsMrvSealWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsMrvSealWidget(QWidget* parent = nullptr);
  ~SettingsMrvSealWidget() override;

  // Stores (address given) or deletes (address empty) the configuration in
  // the profile once the page changed; always true.
  bool acceptSettings();
  // Puts the typed values into the working context's profile (in memory),
  // asks the seal password and tests the service on a worker behind a wait
  // box that offers cancel: the core's code, 35 when no password was given,
  // kTestCancelled when the user cancelled the wait.
  int testConnection();
  static constexpr int kTestCancelled = -2;

  // The user's text of a connection test's code.
  static QString resultText(int code);

public Q_SLOTS:
  void on_testConncectionButton_clicked();
  void on_clearButton_clicked();
  void sealChanged();

protected:
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void retranslate();
  // The address as stored and tested: trimmed, one trailing backslash off.
  static QString cleanAddress(const QString& text);

  QGroupBox* vardoQGroupBox = nullptr;
  QLabel* vardoAddressLabel = nullptr;
  QLineEdit* vardoAddressLineEdit = nullptr;
  QLabel* vardoIdLabel = nullptr;
  QLineEdit* vardoIdLineEdit = nullptr;
  QLabel* vardoLoginLabel = nullptr;
  QLineEdit* vardoLoginLineEdit = nullptr;
  QPushButton* testConncectionButton = nullptr;
  QPushButton* clearButton = nullptr;

  QString address;
  QString login;
  QString sealId;
  bool changed = false;
};
