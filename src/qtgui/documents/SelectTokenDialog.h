#pragma once
// The choice of one token out of a list of token descriptions. OK needs a
// selected token with a label; without one a warning is shown and the dialog
// stays open. Read the choice after an Accepted result.
#include <QDialog>
#include <QList>

#include <memory>

#include "cards/TokenDescription.h"

class Ui_SelectTokenDialog;

class SelectTokenDialog : public QDialog {
  Q_OBJECT
public:
  explicit SelectTokenDialog(QWidget* parent);
  ~SelectTokenDialog() override;

  void setTokens(const QList<TokenDescription>& tokens);
  TokenDescription getSelectedToken() const;

  // Connected to the button box (and to a double click on a token) by
  // member pointer; the names do not follow the by-name pattern.
  void on_buttonboxAccepted();
  void on_buttonboxRejected();

protected:
  void changeEvent(QEvent* event) override;

private:
  std::unique_ptr<Ui_SelectTokenDialog> ui;
};
