#pragma once
// The card diagnostics window: what the loaded PKCS#11 module's tokens hold.
#include <QMainWindow>

class QMutex;

class CardDiagnosticMainWindow : public QMainWindow {
  Q_OBJECT
public:
  // Keeps the mutex for its refresh worker; may throw while it is built.
  CardDiagnosticMainWindow(QMutex* refreshMutex, QWidget* parent = nullptr);
  ~CardDiagnosticMainWindow() override;

private:
  QMutex* refreshMutex;
};
