#include "documents/UserSelectDetachedFilesDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "engine/MVTaskParam.h"

UserSelectDetachedFilesDialog::UserSelectDetachedFilesDialog(QWidget* parent)
    : QDialog(parent), view_(new QTreeWidget(this))
{
  setWindowTitle(tr("Wskaż dokumenty podpisów odłączonych"));
  view_->setColumnCount(3);
  view_->setHeaderLabels({tr("Podpis"), tr("Brakujący dokument"), tr("Wskazany plik")});
  view_->setRootIsDecorated(false);
  view_->header()->setStretchLastSection(true);
  auto* choose = new QPushButton(tr("Wskaż plik..."), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(view_);
  layout->addWidget(choose);
  layout->addWidget(buttons);
  connect(choose, &QPushButton::clicked, this, &UserSelectDetachedFilesDialog::chooseForCurrentRow);
  connect(buttons, &QDialogButtonBox::accepted, this, &UserSelectDetachedFilesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &UserSelectDetachedFilesDialog::reject);
  resize(640, 320);
}

void UserSelectDetachedFilesDialog::fillView(std::list<QSharedPointer<MVTaskParam>>& tasks)
{
  rows_.clear();
  view_->clear();
  for (const QSharedPointer<MVTaskParam>& task : tasks) {
    if (!task)
      continue;
    for (int i = 0; i < task->detachedFiles.size() && i < task->detachedFileStatus.size(); ++i) {
      if (task->detachedFileStatus.at(i) != -16)
        continue;
      rows_.push_back({task, task->detachedFiles.at(i), QString()});
      new QTreeWidgetItem(view_, {task->input, task->detachedFiles.at(i), QString()});
    }
  }
  if (view_->topLevelItemCount() > 0)
    view_->setCurrentItem(view_->topLevelItem(0));
}

int UserSelectDetachedFilesDialog::rowCount() const { return static_cast<int>(rows_.size()); }

void UserSelectDetachedFilesDialog::setChosenFile(int row, const QString& path)
{
  if (row < 0 || row >= rowCount())
    return;
  rows_[static_cast<std::size_t>(row)].chosen = path;
  view_->topLevelItem(row)->setText(2, path);
}

void UserSelectDetachedFilesDialog::chooseForCurrentRow()
{
  const int row = view_->indexOfTopLevelItem(view_->currentItem());
  if (row < 0)
    return;
  const QString start = QFileInfo(rows_[static_cast<std::size_t>(row)].task->input).absolutePath();
  const QString path = QFileDialog::getOpenFileName(this, tr("Wskaż dokument"), start);
  if (!path.isEmpty())
    setChosenFile(row, path);
}

void UserSelectDetachedFilesDialog::accept()
{
  for (const Row& row : rows_) {
    if (row.chosen.isEmpty())
      continue;
    MVTaskParam& task = *row.task;
    for (int i = 0; i < task.detachedFiles.size(); ++i) {
      if (task.detachedFiles.at(i) == row.missing && i < task.detachedFileStatus.size() &&
          task.detachedFileStatus.at(i) == -16) {
        task.detachedFiles.removeAt(i);
        task.detachedFileStatus.removeAt(i);
        break;
      }
    }
    task.detachedFiles.append(QFileInfo(row.chosen).absoluteFilePath());
    task.detachedFileStatus.append(0);
  }
  QDialog::accept();
}
