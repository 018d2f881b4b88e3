#pragma once
// The card diagnostics window: what the loaded PKCS#11 module's tokens hold.
#include <QMainWindow>

class QLabel;
class QMutex;
class QTreeWidget;

class CardDiagnosticMainWindow : public QMainWindow {
  Q_OBJECT
public:
  // Keeps the mutex for its refresh worker; opens on the module the last
  // card check found a card with. Throws std::runtime_error when that module
  // cannot be read.
  CardDiagnosticMainWindow(QMutex* refreshMutex, QWidget* parent = nullptr);
  ~CardDiagnosticMainWindow() override;

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  QMutex* refreshMutex;
  QLabel* moduleLabel_ = nullptr;
  QTreeWidget* tokenTree_ = nullptr;
  bool loggingOn_ = false;
};
