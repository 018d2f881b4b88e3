#pragma once
// The "Listy TSL" page of the settings dialog: every national trusted list
// the EU list of lists points to, one row per country with its state, the
// time its file was last written and its address, and the download of all of
// them again on TSLUtils' pool of one thread, with a progress bar and a
// cancel button. The EU list is fetched on one of the engine's workers; the
// workers hold the utilities and the progress reporter they use, so a page
// that goes away while they run leaves them nothing dangling.
#include <QWidget>

#include <memory>

class MVWorkerAction;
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
  // Cancels the downloads and waits for them at most half a second; those still
  // running then are abandoned and report to nothing.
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
  // Returns when every download has ended, or after at most half a second (the
  // rest ends in the background).
  void waitForCancelTslDownload();

protected:
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void setTexts();
  // Tells the user that the EU list could not be fetched, with the code's text.
  void showDownloadFailure(int code);

  QGroupBox* groupBox = nullptr;
  QStackedWidget* stackedWidget = nullptr;
  QWidget* listViewPage = nullptr;
  QListView* tslListsListView = nullptr;
  QPushButton* downloadTslListsButton = nullptr;
  QWidget* listDownloadPage = nullptr;
  QLabel* label = nullptr;
  QProgressBar* progressBar = nullptr;
  QPushButton* cancelTslDownloadButton = nullptr;

  // Blocks at most `ms` for the EU worker and the queued tasks; true when
  // all have ended.
  bool waitForDownloads(int ms);

  std::shared_ptr<ProgressEmiter> emitter;
  std::shared_ptr<TSLUtils> utils;
  // The fetch of the EU list of the last run.
  std::unique_ptr<MVWorkerAction> euDownload;
  // The view's model, replaced at every refresh.
  std::unique_ptr<QStandardItemModel> model;
};
