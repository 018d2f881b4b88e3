#pragma once
// The logging switch of the suite's PKCS#11 module in its per-user
// configuration file ("~/.KARVEN/pkcs11.conf"), which is first copied from the
// template installed with the signing program when the user has none. The
// card diagnostics window owns one switch for its tool bar's logging action.
#include <QObject>
#include <QString>

class QAction;

// The template's path: under the install prefix, else beside the program in
// a tree laid out as installed.
QString karvenConfigurationTemplate();
// Looks for the template at `path` instead of under the install prefix (an
// empty path: under the prefix again); for a test's own template.
void setKarvenConfigurationTemplate(const QString& path);

// The path of the per-user file, copied from the template when missing; an
// empty string (after an error box) when the template exists but cannot be
// copied. Without a template the per-user path is returned, the file missing.
QString copyKarvenConfigutation();

class KarvenLoggingSwitch : public QObject {
  Q_OBJECT
public:
  // The action is the window's; the switch sets its checked state, tool tip
  // and, when the file cannot be read, disables it.
  explicit KarvenLoggingSwitch(QAction* loggingAction, QObject* parent = nullptr);

  // Whether the per-user file switches logging on.
  bool getLoggingForKarven();
  // Reads the file once and shows the result on the action.
  void readState();
  bool isLoggingEnabled() const { return loggingEnabled; }

public Q_SLOTS:
  // Toggles the option lines in the file and the state.
  void setLoggingForKarven();

private:
  QAction* loggingAction;
  bool loggingEnabled = false;
};
