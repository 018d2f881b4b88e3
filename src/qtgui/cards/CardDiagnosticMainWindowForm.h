#pragma once
// The widgets of the card diagnostics window, built in code: the PKCS#11
// page (token tree, card summary, information panel with the certificate,
// token and reader pages) and the PC/SC page, the view menu, the tool bar
// and the status bar.
#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStackedWidget>
#include <QStatusBar>
#include <QWidget>

#include "cards/CardDiagnosticToolBar.h"
#include "documents/TokenTreeView.h"
#include "viewers/CertificateTreeWidget.h"

class QMainWindow;

struct Ui_CardDiagnosticMainWindow {
  QAction* actionPKCS_11;
  QAction* actionPCSC;
  QMenuBar* menuBar;
  QMenu* menuWidok;
  CardDiagnosticToolBar* toolBar;
  QStatusBar* statusbar;
  QWidget* centralwidget;
  QStackedWidget* stackedWidget;
  QWidget* pkcs11ViewPage;
  QWidget* pcscViewPage;
  TokenTreeView* treeView;
  QLabel* cardIconLabel;
  QLabel* selectedCardLabel;
  QLabel* cardModelLabel_2;
  QLabel* cardModelValueLabel;
  QLabel* serialNumberLabel_2;
  QLabel* serialNumberValueLabel;
  QStackedWidget* stackedWidget_2;
  QWidget* certificatePage;
  QWidget* tokenPage;
  QWidget* readerPage;
  CertificateTreeWidget* treeWidget;
  QWidget* widget_4;
  QLabel* certificateRegisteredIconLabel;
  QLabel* certificateRegisteredTextLabel;
  QFormLayout* formLayout;
  QLabel* tokenName;
  QLabel* serialNumber;
  QLabel* manufacturerName;
  QLabel* cardModel;
  QLabel* pinMinLength;
  QLabel* pinMaxLength;
  QLabel* privateMemoryTotal;
  QLabel* privateMemoryFree;
  QLabel* publicMemoryTotal;
  QLabel* publicMemoryFree;
  QFormLayout* formLayout_2;
  QLabel* slotDescription;
  QLabel* manufacturerID;
  TokenTreeView* treeView_2;

  void setupUi(QMainWindow* window);
};
