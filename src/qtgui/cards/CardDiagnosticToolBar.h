#pragma once
// The tool bar of the card diagnostics window: refresh, register and save
// the certificate, download the IDPrime administrator PIN, switch the
// module's logging. Each slot only passes its action on as a signal.
#include <QToolBar>

class QAction;

class CardDiagnosticToolBar : public QToolBar {
  Q_OBJECT
public:
  explicit CardDiagnosticToolBar(QWidget* parent = nullptr);

  QAction* refreshAction;
  QAction* registerAction;
  QAction* saveAction;
  QAction* adminPinAction;
  QAction* loggingAction;

public Q_SLOTS:
  void refreshViewSlot();
  void registerCertificateSlot();
  void saveCertificateSlot();
  void downloadPinForThalesSlot();
  void setLoggingForKarvenSlot();
  void createRaportSlot();

Q_SIGNALS:
  void viewRefresh();
  void selectedCertificateRegister();
  void selectedCertificateSave();
  void downloadPinForCurrentToken();
  void setLoggingForKarven();
  void raportCreate();
};
