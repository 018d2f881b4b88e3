#include "documents/SelectTokenWidget.h"

#include <QEvent>

#include "documents/SelectTokenDialog.h"
#include "documents/TokenListWidget.h"
#include "ui_SelectTokenWidget.h"

SelectTokenWidget::SelectTokenWidget(QWidget* parent) : QWidget(parent), ui(new Ui_SelectTokenWidget)
{
  ui->setupUi(this);
  if (auto* dialog = qobject_cast<SelectTokenDialog*>(parent))
    connect(ui->listWidget, &QListWidget::itemDoubleClicked, dialog, &SelectTokenDialog::on_buttonboxAccepted);
}

SelectTokenWidget::~SelectTokenWidget() = default;

void SelectTokenWidget::setTokens(const QList<TokenDescription>& tokens) { ui->listWidget->setTokens(tokens); }

TokenDescription SelectTokenWidget::getSelectedToken() const
{
  const QList<QListWidgetItem*> selected = ui->listWidget->selectedItems();
  if (selected.isEmpty())
    return TokenDescription();
  const QVariant value = selected.front()->data(TokenListWidget::kTokenDescriptionRole);
  if (value.userType() != qMetaTypeId<TokenDescription>())
    return TokenDescription();
  return value.value<TokenDescription>();
}

void SelectTokenWidget::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    ui->retranslateUi(this);
  QWidget::changeEvent(event);
}
