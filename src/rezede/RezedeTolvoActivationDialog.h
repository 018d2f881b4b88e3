#pragma once
// The renewal step into the remote-signing service: first install the phone
// application and read the QR code of the application document (which the
// dialog opens in the desktop's PDF viewer), then type the six-character
// install code the phone shows. A confirmed cancel ends the renewal: exec()
// then throws RezedeificationException.
#include <QDialog>
#include <QString>

class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

class Ui_RezedeTolvoActivationDialog {
public:
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* label = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QLabel* installAppLabel = nullptr;
  QLabel* writeCodeLabel = nullptr;
  QLineEdit* installCodeLineEdit = nullptr;
  QHBoxLayout* buttonLayout = nullptr;
  QToolButton* backButton = nullptr;
  QToolButton* showContractButton = nullptr;
  QToolButton* nextButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

class RezedeTolvoActivationDialog : public QDialog {
  Q_OBJECT
public:
  RezedeTolvoActivationDialog(const QString& applicationPath, QWidget* parent);
  ~RezedeTolvoActivationDialog() override;

  // The modal run; throws RezedeificationException "Anulowano operację."
  // after the holder confirmed a cancel (thrown here, once the event loop
  // has returned, so that no exception crosses it).
  int exec() override;

  QString getInstallCode() const { return installCode; }

public Q_SLOTS:
  void cancel();
  void reject() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void changeView();

private Q_SLOTS:
  void on_nextButton_clicked();
  void on_backButton_clicked();
  void on_showContractButton_clicked();

private:
  int view = 0;
  Ui_RezedeTolvoActivationDialog ui;
  QString installCode;
  QString applicationPath;
  QWidget* parentWidget_ = nullptr;
  bool cancelConfirmed = false;
};
