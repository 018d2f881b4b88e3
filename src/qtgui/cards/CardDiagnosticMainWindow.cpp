#include "cards/CardDiagnosticMainWindow.h"

CardDiagnosticMainWindow::CardDiagnosticMainWindow(QMutex* mutex, QWidget* parent)
  : QMainWindow(parent), refreshMutex(mutex)
{
}

CardDiagnosticMainWindow::~CardDiagnosticMainWindow() = default;
