#pragma once
// The widgets of the token deletion window, built in code: the token tree
// beside an information panel with the certificate, token and reader pages,
// the tool bar and the status bar.
#include <QAction>
#include <QFormLayout>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>

#include "documents/TokenTreeView.h"
#include "tolvo/TolvoDeleteTokenToolBar.h"
#include "viewers/CertificateTreeWidget.h"

class QMainWindow;

struct Ui_TolvoDeleteTokenMainWindow {
  QAction* actionPKCS_11;
  QWidget* centralwidget;
  QVBoxLayout* verticalLayout;
  QStackedWidget* stackedWidget;
  QWidget* pkcs11ViewPage;
  QSplitter* splitter;
  TokenTreeView* treeView;
  QStackedWidget* stackedWidget_2;
  QWidget* certificatePage;
  QWidget* widget;
  QLabel* label_2;
  QLabel* label_6;
  CertificateTreeWidget* treeWidget;
  QWidget* widget_4;
  QLabel* certificateRegisteredIconLabel;
  QLabel* certificateRegisteredTextLabel;
  QWidget* tokenPage;
  QWidget* widget_2;
  QLabel* label;
  QLabel* label_4;
  QFormLayout* formLayout;
  QLabel* tokenNameLabel;
  QLabel* tokenName;
  QLabel* manufacturerNameLabel;
  QLabel* manufacturerName;
  QLabel* cardModelLabel;
  QLabel* cardModel;
  QWidget* readerPage;
  QWidget* widget_3;
  QLabel* label_3;
  QLabel* label_5;
  QFormLayout* formLayout_2;
  QLabel* slotDescriptionLabel;
  QLabel* slotDescription;
  QLabel* manufacturerIDLabel;
  QLabel* manufacturerID;
  QStatusBar* statusbar;
  TolvoDeleteTokenToolBar* toolBar;

  void setupUi(QMainWindow* window);
};
