#pragma once
// A renewal from another certification authority: the holder signs the
// saved application in that authority's software and names the signed file
// here (typed or picked). "Dalej" accepts only a path that exists; the
// document itself is judged by the renewal.
#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

class Ui_RezedeificationForeignCaDialog {
public:
  QHBoxLayout* horizontalLayout = nullptr;
  QLabel* label = nullptr;
  QVBoxLayout* verticalLayout = nullptr;
  QLabel* titleLabel = nullptr;
  QHBoxLayout* fileLayout = nullptr;
  QLineEdit* fileLineEdit = nullptr;
  QToolButton* selectButton = nullptr;
  QHBoxLayout* nextLayout = nullptr;
  QToolButton* nextButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

class RezedeificationForeignCaDialog : public QDialog {
  Q_OBJECT
public:
  explicit RezedeificationForeignCaDialog(QWidget* parent);
  ~RezedeificationForeignCaDialog() override;

  // The entry's text at the last "Dalej", as typed.
  QString filePath;

protected:
  void changeEvent(QEvent* event) override;

private Q_SLOTS:
  void onSelectButtonClicked();
  void onNextButtonClicked();

private:
  Ui_RezedeificationForeignCaDialog ui;
};
