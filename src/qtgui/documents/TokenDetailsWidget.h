#pragma once
// One token's row in the token list: a card picture and the token's name and
// serial number.
#include <QWidget>

#include <memory>

#include "cards/TokenDescription.h"

class Ui_TokenDetailsWidget;

class TokenDetailsWidget : public QWidget {
  Q_OBJECT
public:
  explicit TokenDetailsWidget(QWidget* parent);
  ~TokenDetailsWidget() override;

  // Keeps the token and shows its text.
  void setToken(const TokenDescription& token);
  void buildTokenInfo(const TokenDescription& token);

protected:
  void changeEvent(QEvent* event) override;

private:
  std::unique_ptr<Ui_TokenDetailsWidget> ui;
  TokenDescription token_;
};
