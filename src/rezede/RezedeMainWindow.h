#pragma once
// The main dialog of the recertification program, run modally by the entry:
// its start page (the program's name, the renewal and the way out) and the
// renewal engine it drives. Building it asks the qualified service for its
// parameters; a service that cannot be reached ends the start with the
// engine's exception.
#include <QDialog>
#include <QString>

#include "rezede/RezedeificationManager.h"

class QLabel;
class QToolButton;

class RezedeMainWindow : public QDialog {
  Q_OBJECT
public:
  explicit RezedeMainWindow(const QString& title, QWidget* parent = nullptr);
  ~RezedeMainWindow() override;

  RezedeificationManager& manager() { return m_manager; }

  // One renewal: the code dialog until a session opens or the user gives
  // up; any renewal error is shown, and the window returns to its start.
  void startRezedeification();
  // Installs a renewed certificate waiting on the service (the qualified
  // set, then the other), or says that none was found.
  void installCertificate();

private:
  void showNewestVersionWarning();

  RezedeificationManager m_manager;
  QLabel* m_heading = nullptr;
  QToolButton* m_startButton = nullptr;
  QToolButton* m_installButton = nullptr;
  QToolButton* m_closeButton = nullptr;
};
