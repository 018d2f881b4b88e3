#pragma once
// The settings page "Certyfikaty": the user's own certificates that may sign
// and are valid now, their export to a file, and the default signing
// certificate of the current profile (set and reset). Every action takes
// effect at once; the page takes no part in the dialog's save.
#include <QWidget>

#include "viewers/CertificateDesc.h"

class QEvent;
class QTreeWidgetItem;
class SignedCertificate;
class Ui_SettingsUserCertificateWidget;
struct MRVctx;

class SettingsUserCertificateWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsUserCertificateWidget(QWidget* parent = nullptr);
  ~SettingsUserCertificateWidget() override;

  // Whether `certificate` lies on a remote-signing token of the context's
  // profile: a signing certificate valid now, equal to it, in a slot whose
  // description begins with "tolvo" (case-sensitive).
  static bool isTolvoCert(MRVctx* context, SignedCertificate* certificate);

public Q_SLOTS:
  void on_selectCertButton_clicked();
  void on_setAsDefaultCertificate_clicked();
  void on_resetDefaultCertificate_clicked();
  void exportCertificate();
  void loadCertificates();
  void registerCertificate();
  void selectedCertificateChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  // The certificate of the selected row's top-level item; null without one.
  Q_INVOKABLE SignedCertificate* getSelectedCertificate() const;

protected:
  void changeEvent(QEvent* event) override;

private:
  void retranslate();
  // The records again, `defaultId` marked.
  void showRecords(const std::string& defaultId);

  Ui_SettingsUserCertificateWidget* ui;
  SignedCertificate* userCertificate = nullptr;  // the engine's; not owned
  CertificateDescList records;
};
