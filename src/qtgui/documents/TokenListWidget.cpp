/*
 * Fills a list with one row per token, pairing an item that carries the token with a widget that
 * shows it.
 */
#include "documents/TokenListWidget.h"

#include <QListWidgetItem>

#include "documents/TokenDetailsWidget.h"

TokenListWidget::TokenListWidget(QWidget* parent) : QListWidget(parent)
{
  qRegisterMetaType<TokenDescription>("TokenDescription");
  setAlternatingRowColors(true);
  setStyleSheet(QStringLiteral("QListWidget:item{border-bottom: 2px solid #26679f;}"
                               "QListWidget::item:selected {background-color: #c3e6ff; color: #c3e6ff}"));
}

void TokenListWidget::setTokens(const QList<TokenDescription>& tokens)
{
  clear();
  for (const TokenDescription& token : tokens) {
    auto* item = new QListWidgetItem;
    item->setData(kTokenDescriptionRole, QVariant::fromValue(token));
    auto* details = new TokenDetailsWidget(this);
    details->setToken(token);
    // An item does not take its size from its widget, so the hint is copied, once the text is set.
    item->setSizeHint(details->sizeHint());
    addItem(item);
    setItemWidget(item, details);
  }
}
