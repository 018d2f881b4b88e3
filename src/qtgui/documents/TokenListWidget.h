#pragma once
// The list of tokens in the token choice: one row per token, showing its
// TokenDetailsWidget, with the token itself under kTokenDescriptionRole.
#include <QList>
#include <QListWidget>

#include "cards/TokenDescription.h"

class TokenListWidget : public QListWidget {
public:
  static constexpr int kTokenDescriptionRole = Qt::UserRole + 19;

  explicit TokenListWidget(QWidget* parent);
  // Replaces the rows by the given tokens, in order.
  void setTokens(const QList<TokenDescription>& tokens);
};
