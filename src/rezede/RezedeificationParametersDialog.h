#pragma once
// Shows what the opened renewal session grants: the new certificate's
// validity (possibly with the current one's remainder), its key carrier,
// the card exchange programme, a foreign authority's certificate and the
// PESEL option. Nothing can be changed; "Dalej" goes on.
#include <QDialog>
#include <QString>

#include "rezedeification/RezedeificationServiceConnector.h"

class QGridLayout;
class QKeyEvent;
class QLabel;
class QToolButton;
class QVBoxLayout;

class Ui_RezedeificationParametersDialog {
public:
  QVBoxLayout* verticalLayout = nullptr;
  QLabel* titleLabel = nullptr;
  QGridLayout* gridLayout = nullptr;
  QLabel* exchangeCardProgramLabel = nullptr;
  QLabel* foreginCaLabel = nullptr;
  QLabel* validtyTimeLabel = nullptr;
  QLabel* validityTimeValueLabel = nullptr;
  QLabel* keyHolderLabel = nullptr;
  QLabel* keyHolderValueLabel = nullptr;
  QLabel* additionalOptionsLabel = nullptr;
  QLabel* documentNumber = nullptr;
  QToolButton* nextButton = nullptr;

  void setupUi(QDialog* dialog);
  void retranslateUi(QDialog* dialog);
};

class RezedeificationParametersDialog : public QDialog {
  Q_OBJECT
public:
  RezedeificationParametersDialog(QWidget* parent, int maxAdditionalPeriod, bool plusRemainingDays,
                                  bool hideDocumentNumber, bool restoreDocumentNumber, int validPeriod,
                                  RezedeificationServiceConnector::CarrierType carrierType, bool exchangeCardProgram,
                                  bool isRezedeForeignCA);
  ~RezedeificationParametersDialog() override;

  // "12 miesięcy", "24 miesiące", ... by the Polish plural of the month.
  static QString monthsText(int months);

protected:
  // Return and Enter go on; every other key, Escape included, is dropped.
  void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
  void on_nextButton_clicked();

private:
  Ui_RezedeificationParametersDialog ui;
};
