#pragma once
// The processing report of one file: a status picture, the report text
// (read-only) and Save, which writes the text shown, every piece given to
// appendRaport, into a file the user chooses, as UTF-8 with ".xml" appended
// when the name lacks it.
#include <QDialog>
#include <QString>

#include <memory>

class Ui_RaportDialog;

class RaportDialog : public QDialog {
  Q_OBJECT
public:
  enum RaportStatusIcon : int { RaportOk = 0, RaportWarning = 1, RaportError = 2 };

  explicit RaportDialog(QWidget* parent = nullptr);
  ~RaportDialog() override;

  void setRaportIcon(RaportStatusIcon icon);
  // Inserts `text` as plain text at the cursor; Save writes it with the
  // rest.
  void appendRaport(const QString& text);
  // The text Save writes.
  QString savedRaport() const { return raport; }

public Q_SLOTS:
  void on_buttonBox_accepted();
  void on_buttonBox_rejected();

protected:
  void changeEvent(QEvent* event) override;

private:
  std::unique_ptr<Ui_RaportDialog> ui;
  QString raport;
};
