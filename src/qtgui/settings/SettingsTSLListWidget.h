#pragma once
// The "Listy TSL" page of the settings dialog: every national trusted list
// the EU list of lists points to, one row per country with its state, the
// time its file was last written and its address, and the download of all of
// them again on TSLUtils' pool of one thread, with a progress bar and a
// cancel button.
#include <QWidget>

#include <memory>

class ProgressEmiter;
class QEvent;
class QGroupBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStandardItemModel;
class TSLUtils;

class SettingsTSLListWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsTSLListWidget(QWidget* parent = nullptr);
  // Waits for the download tasks still queued (they post to this page).
  ~SettingsTSLListWidget() override;

  bool event(QEvent* event) override;

public Q_SLOTS:
  void onDownloadTslListsButtonClicked();
  void onCancelTslDownloadButton();
  void refreshTslLists();
  void onShowTab();
  void onDownloadProgressChanged();
  void onDownloadProgressDone();
  void setViewTabActive();
  void retranslate();
  // Returns when every queued download task has ended (no time limit).
  void waitForCancelTslDownload();

protected:
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void setTexts();

  QGroupBox* groupBox = nullptr;
  QStackedWidget* stackedWidget = nullptr;
  QWidget* listViewPage = nullptr;
  QListView* tslListsListView = nullptr;
  QPushButton* downloadTslListsButton = nullptr;
  QWidget* listDownloadPage = nullptr;
  QLabel* label = nullptr;
  QProgressBar* progressBar = nullptr;
  QPushButton* cancelTslDownloadButton = nullptr;

  std::unique_ptr<ProgressEmiter> emitter;
  std::unique_ptr<TSLUtils> utils;
  // The view's model, replaced at every refresh.
  std::unique_ptr<QStandardItemModel> model;
};
