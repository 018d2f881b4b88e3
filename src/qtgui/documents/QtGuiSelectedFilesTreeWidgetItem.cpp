#include "documents/QtGuiSelectedFilesTreeWidgetItem.h"

#include "ui_QtGuiSelectedFilesTreeWidgetItem.h"

QtGuiSelectedFilesTreeWidgetItem::QtGuiSelectedFilesTreeWidgetItem(QWidget* parent, bool withUi) : QWidget(parent)
{
  if (!withUi)
    return;
  ui.reset(new Ui_QtGuiSelectedFilesTreeWidgetItem);
  ui->setupUi(this);
  ui->iconLabel->hide();
}

QtGuiSelectedFilesTreeWidgetItem::~QtGuiSelectedFilesTreeWidgetItem() = default;

void QtGuiSelectedFilesTreeWidgetItem::setLabelText(const QString& text)
{
  if (ui)
    ui->label->setText(text);
}

QString QtGuiSelectedFilesTreeWidgetItem::getLabeltext() const { return ui ? ui->label->text() : QString(); }

void QtGuiSelectedFilesTreeWidgetItem::setLabelPixmap(const QPixmap& pixmap)
{
  if (!ui)
    return;
  ui->iconLabel->setPixmap(pixmap);
  ui->iconLabel->show();
}

QPixmap QtGuiSelectedFilesTreeWidgetItem::getLabelPixmap() const
{
  return ui ? ui->iconLabel->pixmap(Qt::ReturnByValue) : QPixmap();
}
