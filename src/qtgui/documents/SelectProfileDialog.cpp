#include "documents/SelectProfileDialog.h"

#include <QBrush>
#include <QEvent>
#include <QLinearGradient>
#include <QTreeWidgetItem>

#include "mainwindow/GuiConstants.h"
#include "ui_SelectProfileDialog.h"

namespace {
// Each row is a 35-pixel band shaded from light grey to near-white and back.
constexpr int kRowSize = 35;

QBrush rowBrush()
{
  QLinearGradient gradient(QPointF(100, 0), QPointF(100, kRowSize));
  gradient.setColorAt(0, QColor(QStringLiteral("#f4f4f4")));
  gradient.setColorAt(0.5, QColor(QStringLiteral("#fefefe")));
  gradient.setColorAt(1, QColor(QStringLiteral("#f4f4f4")));
  return QBrush(gradient);
}
}  // namespace

SelectProfileDialog::SelectProfileDialog(QWidget* parent) : QDialog(parent), ui(new Ui_SelectProfileDialogClass)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
}

SelectProfileDialog::~SelectProfileDialog() = default;

void SelectProfileDialog::setProfileNameList(const QStringList& names)
{
  const QBrush brush = rowBrush();
  for (const QString& name : names) {
    auto* item = new QTreeWidgetItem(ui->treeWidget, QStringList(name));
    item->setBackground(0, brush);
    item->setExpanded(true);
    item->setSizeHint(0, QSize(kRowSize, kRowSize));
  }
  if (QTreeWidgetItem* first = ui->treeWidget->topLevelItem(0)) {
    ui->treeWidget->setCurrentItem(first);
    selectedProfileName = first->text(0);
    ui->treeWidget->setFocus();
  }
}

void SelectProfileDialog::on_treeWidget_itemClicked(QTreeWidgetItem* item, int)
{
  if (item != nullptr)
    selectedProfileName = item->text(0);
}

void SelectProfileDialog::on_buttonBox_accepted()
{
  if (const QTreeWidgetItem* current = ui->treeWidget->currentItem())
    selectedProfileName = current->text(0);
  accept();
}

void SelectProfileDialog::on_buttonBox_rejected() { reject(); }

void SelectProfileDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    setWindowTitle(appDisplayName());
  }
  QDialog::changeEvent(event);
}
