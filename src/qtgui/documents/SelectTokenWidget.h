#pragma once
// The scrolled list of tokens inside the token choice. Inside a
// SelectTokenDialog, a double click on a token confirms the dialog.
#include <QList>
#include <QWidget>

#include <memory>

#include "cards/TokenDescription.h"

class Ui_SelectTokenWidget;

class SelectTokenWidget : public QWidget {
  Q_OBJECT
public:
  explicit SelectTokenWidget(QWidget* parent);
  ~SelectTokenWidget() override;

  void setTokens(const QList<TokenDescription>& tokens);
  // The first selected token; an empty description when none is selected.
  TokenDescription getSelectedToken() const;

protected:
  void changeEvent(QEvent* event) override;

private:
  std::unique_ptr<Ui_SelectTokenWidget> ui;
};
