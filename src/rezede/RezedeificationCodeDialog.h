#pragma once
// The first step of a renewal: the recertification code the certification
// authority gave the holder and, optionally, the partner (POK) code. The
// dialog checks only that a code was typed; the workflow decides from it
// which service set to use.
#include <QDialog>
#include <QString>

#include "rezede/RezedeificationCodeDialogForm.h"

class QKeyEvent;

class RezedeificationCodeDialog : public QDialog {
  Q_OBJECT
public:
  explicit RezedeificationCodeDialog(QWidget* parent = nullptr);
  ~RezedeificationCodeDialog() override;

  // Shows or hides the partner-code field; called before exec().
  void setPokVisibility(bool visible);

  // Both trimmed; meaningful after exec() returned 1, empty before.
  QString getRezedeificationCode() const { return code; }
  QString getPokCode() const { return pokCode; }

protected:
  // Return and Enter continue; every other key, Escape included, is dropped.
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

public Q_SLOTS:
  void recertificationCode_edited();

private Q_SLOTS:
  void on_continueButton_clicked();
  void on_cancelButton_clicked();

private:
  bool checkInput();

  Ui_RezedeificationCodeDialog ui;
  QString code;
  QString pokCode;
  QWidget* parent;
  bool pokVisible = true;
};
