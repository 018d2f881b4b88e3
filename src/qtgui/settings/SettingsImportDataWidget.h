#pragma once
// The "Import danych" page of the settings dialog: installs a CRL file into
// the program's CRL database, a trusted list into the trusted-list store, and
// clears the cache of certificates and CRLs. Each button acts at once; the
// page takes no part in the dialog's save.
#include <QWidget>

class QEvent;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;

class SettingsImportDataWidget : public QWidget {
  Q_OBJECT
public:
  explicit SettingsImportDataWidget(QWidget* parent = nullptr);
  ~SettingsImportDataWidget() override;

public Q_SLOTS:
  void on_crlPathPushButton_clicked();
  void on_installCrlListButton_clicked();
  void on_tslPathPushButton_clicked();
  void on_installTslButton_clicked();
  void on_clearCacheButton_clicked();

protected:
  void changeEvent(QEvent* event) override;

private:
  void buildForm();
  void retranslate();
  // Asks for a file; a chosen one goes into `edit` and its folder becomes the
  // program's last folder.
  void choose(QLineEdit* edit, const QString& caption, const QString& filter);

  QScrollArea* scrollArea = nullptr;
  QGroupBox* groupBox_2 = nullptr;
  QLabel* label = nullptr;
  QLineEdit* crlPathLineEdit = nullptr;
  QPushButton* crlPathPushButton = nullptr;
  QPushButton* installCrlListButton = nullptr;
  QFrame* line = nullptr;
  QGroupBox* groupBox_3 = nullptr;
  QLabel* label_3 = nullptr;
  QLineEdit* tslPathLineEdit = nullptr;
  QPushButton* tslPathPushButton = nullptr;
  QPushButton* installTslButton = nullptr;
  QFrame* line_2 = nullptr;
  QGroupBox* groupBox = nullptr;
  QPushButton* clearCacheButton = nullptr;
};
