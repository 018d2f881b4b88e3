#pragma once
// The renewal's application document (a PDF from the service): saved to a
// file or shown in the desktop's PDF viewer (which saves it first). Signed,
// it holds the revocation password: the dialog then ends only once the
// document was saved.
#include <QByteArray>
#include <QDialog>
#include <QString>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

class Ui_RezedeificationContractDialog {
public:
  QGridLayout* gridLayout_2 = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QLabel* titleLabel = nullptr;
  QHBoxLayout* horizontalLayout_2 = nullptr;
  QGridLayout* gridLayout = nullptr;
  QLabel* signContractLabel = nullptr;
  QLabel* adobeLabel = nullptr;
  QLabel* iconLabel = nullptr;
  QHBoxLayout* horizontalLayout_3 = nullptr;
  QHBoxLayout* horizontalLayout = nullptr;
  QToolButton* showContractButton = nullptr;
  QToolButton* saveContractButton = nullptr;
  QToolButton* nextButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

class RezedeificationContractDialog : public QDialog {
  Q_OBJECT
public:
  enum ContractFiletype { SIGNED = 0, UNSIGNED = 1 };

  RezedeificationContractDialog(QByteArray const& contract, bool isSigned, QWidget* parent);
  ~RezedeificationContractDialog() override;

  // Asks for the file name (suggested in the home folder); empty when the
  // user cancels.
  QString getContractSaveFilepath(ContractFiletype type);
  // Opens a saved PDF in the desktop's default application; a failure is told.
  void openPdf(QString const& path);

  // The name last chosen; empty at first, after a cancelled "Zapisz wniosek"
  // and after a failed save.
  QString filePath;

private Q_SLOTS:
  void on_showContractButton_clicked();
  void on_saveContractButton_clicked();
  void on_nextButton_clicked();

private:
  // Writes the document to filePath; false (told, name forgotten) on failure.
  bool save();

  Ui_RezedeificationContractDialog ui;
  QByteArray contract;
  bool isSigned;
};
