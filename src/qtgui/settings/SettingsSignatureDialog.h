#pragma once
// The modal options dialog for one operation or one file: the signature page
// or the seal page of the format settings, in operation mode. The caller
// chooses which option groups are seen and changeable, may show a task
// record's options and reads the chosen format, packaging and form back into
// a record after the dialog was accepted.
#include <QDialog>
#include <QModelIndex>
#include <QSharedPointer>
#include <QString>

#include <memory>

#include "engine/MVTaskParam.h"

class QShowEvent;
class Ui_SettingsSignatureDialog;

class SettingsSignatureDialog : public QDialog {
  Q_OBJECT
public:
  SettingsSignatureDialog(bool sealPage, QWidget* parent = nullptr);
  ~SettingsSignatureDialog() override;

  // In each pair the first flag sets visibility, the second the enabled
  // state. The commitment and format choices exist on the signature page only.
  void showOptionsFormaPodpisu(bool show, bool enable);
  void showOptionsFormatPodpisu(bool show, bool enable);
  void showOptionsRodzajZobowiazania(bool show, bool enable);
  void showOptionsFormatRozszerzeniaPodpisu(bool show, bool enable);
  void showOptionsRozszerzenie(bool show, bool enable);
  // Selects and shows the extension entry that applies to `path`.
  QModelIndex setModelFromFilepath(const QString& path);
  // Writes the chosen format, packaging and form into `task`.
  void getMVTaskParam(QSharedPointer<MVTaskParam>& task);
  // Shows the options of `task`.
  void fillParams(QSharedPointer<MVTaskParam>& task);
  void setXadesEnvelopedEnabled(bool enabled);
  void adjust(QWidget* parent);

  bool isSealPage() const { return sealPage; }

public Q_SLOTS:
  void on_buttonBox_accepted();
  void on_buttonBox_rejected();

protected:
  void changeEvent(QEvent* event) override;
  // The first show grows the dialog to its page's whole width, and to its
  // height where the desktop has the room; so does each later change of the
  // page's layout (an option shown, a text retranslated) that needs more.
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  bool shownOnce = false;
  bool growQueued = false;
  std::unique_ptr<Ui_SettingsSignatureDialog> ui;
  bool sealPage;
};
