/*
 * Shows a token's name and serial number as text and keeps a copy of the token, so that a language
 * change can build the text again.
 */
#include "documents/TokenDetailsWidget.h"

#include <QEvent>

#include "ui_TokenDetailsWidget.h"

TokenDetailsWidget::TokenDetailsWidget(QWidget* parent) : QWidget(parent), ui(new Ui_TokenDetailsWidget)
{
  ui->setupUi(this);
}

TokenDetailsWidget::~TokenDetailsWidget() = default;

void TokenDetailsWidget::setToken(const TokenDescription& token)
{
  token_ = token;
  buildTokenInfo(token);
}

// Does not store the token: text set by a direct call gives way to the kept token's at the next
// language change.
void TokenDetailsWidget::buildTokenInfo(const TokenDescription& token)
{
  ui->tokenInfo->setText(tr("Nazwa: ") + token.label + QLatin1Char('\n') + tr("Numer seryjny: ") +
                         token.serialNumber);
}

void TokenDetailsWidget::changeEvent(QEvent* event)
{
  // The captions follow the language; the form has no translated text of its own.
  if (event->type() == QEvent::LanguageChange)
    buildTokenInfo(token_);
  QWidget::changeEvent(event);
}
