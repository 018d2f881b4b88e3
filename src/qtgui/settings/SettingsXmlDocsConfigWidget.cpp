/*
 * Edits the XML document types held in the shared XmlSignatureConfig, through a sorted list and a
 * form. buildView fills the list and setElemSelected shows a row's type in the form, finding it by
 * the row's text. When the list view signals that a row is left, onModelDataSave takes the form's
 * edits over; the signal for the new row then refills the form. Adding locks the list until the
 * new type is accepted or cancelled. Changes reach the configuration in memory first and clear
 * `saved`, so that saveConfiguration or the destructor writes them to the file.
 */
#include "settings/SettingsXmlDocsConfigWidget.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStringList>

#include <algorithm>

#include "settings/XmlSignatureConfig.h"
#include "ui_SettingsXmlDocsConfigWidget.h"

namespace {

void warn(const QString& text)
{
  QMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok);
  box.exec();
}

// Trims the field in place; the trimmed text.
QString trimField(QLineEdit* edit)
{
  // The trimmed text is written back because onModelDataSave and the accept slot read the fields
  // again after the check and rely on finding them trimmed.
  const QString text = edit->text().trimmed();
  edit->setText(text);
  return text;
}

}  // namespace

SettingsXmlDocsConfigWidget::SettingsXmlDocsConfigWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui_SettingsXmlDocsConfigWidget)
{
  ui->setupUi(this);
  setButtonTexts();
  // The hint and the button box belong to adding; onAddAction shows them and leaveAdding hides
  // them again.
  ui->labelNewConfigItem->hide();
  ui->buttonBoxNewConfig->hide();
  connect(ui->listView, &XmlDocsConfigListView::modelDataSave, this, &SettingsXmlDocsConfigWidget::onModelDataSave);
  connect(ui->listView, &XmlDocsConfigListView::modelDataSet, this, &SettingsXmlDocsConfigWidget::onModelDataSet);
  // Tool buttons act on `pressed`, so the action runs as the mouse button goes down and not on its
  // release.
  connect(ui->addToolButton, &QToolButton::pressed, this, &SettingsXmlDocsConfigWidget::onAddAction);
  connect(ui->deleteToolButton, &QToolButton::pressed, this, &SettingsXmlDocsConfigWidget::onDeleteAction);
}

SettingsXmlDocsConfigWidget::~SettingsXmlDocsConfigWidget()
{
  // `saved` starts out false, so a page destroyed without a successful saveConfiguration writes
  // the file even when nothing was edited.
  if (!saved)
    XmlSignatureConfig::instance()->save();
}

bool SettingsXmlDocsConfigWidget::saveConfiguration()
{
  // A failed write leaves `saved` false, and the destructor then tries once more.
  saved = XmlSignatureConfig::instance()->save();
  return saved;
}

void SettingsXmlDocsConfigWidget::setButtonTexts()
{
  if (QPushButton* ok = ui->buttonBoxNewConfig->button(QDialogButtonBox::Ok))
    ok->setText(tr("Dodaj"));
  if (QPushButton* cancel = ui->buttonBoxNewConfig->button(QDialogButtonBox::Cancel))
    cancel->setText(tr("Anuluj"));
}

void SettingsXmlDocsConfigWidget::buildView()
{
  // In this order "Z" (0x5A) comes before "a" (0x61), and "Ł" (0x141) after both.
  QStringList names = XmlSignatureConfig::instance()->getXmlSignatureConfigMap().keys();
  // QString's operator< compares UTF-16 code units.
  std::sort(names.begin(), names.end());
  auto* model = new QStandardItemModel(this);
  for (const QString& name : names) {
    auto* item = new QStandardItem(name);
    // The row's text is the key under which the type is looked up, so it must not be edited in
    // place.
    item->setEditable(false);
    model->appendRow(item);
  }
  // setModel does not delete the model it replaces. The old one is remembered here and deleted
  // after the switch if this page is its parent; otherwise each rebuild would leave one more model
  // behind until the page goes.
  QAbstractItemModel* old = ui->listView->model();
  ui->listView->setModel(model);
  // The view no longer refers to the old model (its selection model goes with it).
  if (old != nullptr && old->parent() == this)
    delete old;
  // With no types the index is invalid and the call returns without touching the form.
  setElemSelected(0, 0);
  ui->labelNewConfigItem->hide();
  ui->buttonBoxNewConfig->hide();
}

void SettingsXmlDocsConfigWidget::setElemSelected(int row, int column)
{
  QAbstractItemModel* model = ui->listView->model();
  if (model == nullptr)
    return;
  const QModelIndex index = model->index(row, column);
  if (!index.isValid())
    return;
  // The row is made current before the form is filled, so that a save signalled for the row being
  // left still finds that row's edits in the form.
  ui->listView->setCurrentIndex(index);
  const XmlSignatureConfig::Map& types = XmlSignatureConfig::instance()->getXmlSignatureConfigMap();
  const auto it = types.constFind(index.data(Qt::DisplayRole).toString());
  if (it == types.constEnd())
    return;
  ui->lineEditXpointer->setText(it->xpointer);
  ui->lineEditFriendlyName->setText(it->name);
  ui->plainTextEditDescription->clear();
  ui->plainTextEditDescription->setPlainText(it->description);
  // A predefined type can be looked at but neither changed nor deleted.
  const bool editable = !it->predefined;
  ui->lineEditXpointer->setEnabled(editable);
  ui->plainTextEditDescription->setEnabled(editable);
  ui->deleteToolButton->setEnabled(editable);
  // The name is the key of the type, so it stays locked while browsing; onAddAction is what
  // unlocks it.
  ui->lineEditFriendlyName->setEnabled(false);
}

void SettingsXmlDocsConfigWidget::onModelDataSet(QModelIndex& index)
{
  if (index.isValid())
    setElemSelected(index.row(), index.column());
}

// Uniqueness is not checked, because the name in the form belongs to an existing type and would
// fail the test against itself.
void SettingsXmlDocsConfigWidget::onModelDataSave(QModelIndex& index)
{
  // An invalid field drops the edits without a message.
  if (!index.isValid() || !verifyUserInput(false, false))
    return;
  XmlSignatureConfig* config = XmlSignatureConfig::instance();
  const auto it = config->getXmlSignatureConfigMap().constFind(index.data(Qt::DisplayRole).toString());
  if (it == config->getXmlSignatureConfigMap().constEnd() || it->predefined)
    return;
  // The edits go into a copy, which then replaces the stored entry of the same name. `it` is not
  // used after that call, as the change may invalidate it.
  XmlSignatureConfigItem item = *it;
  item.xpointer = ui->lineEditXpointer->text();
  item.description = ui->plainTextEditDescription->toPlainText();
  // Unchanged input leaves `saved` as it is. The XPointer was trimmed by the check, so blanks
  // typed around it do not count as a change; blanks in the description do.
  if (item.xpointer == it->xpointer && item.description == it->description)
    return;
  config->addSignatureConfigItem(item);
  saved = false;
}

bool SettingsXmlDocsConfigWidget::verifyUserInput(bool checkUnique, bool showMessages)
{
  const QString name = trimField(ui->lineEditFriendlyName);
  if (name.isEmpty()) {
    if (showMessages)
      warn(QObject::tr("Wartość pola nazwa nie może być pusta."));
    return false;
  }
  if (trimField(ui->lineEditXpointer).isEmpty()) {
    if (showMessages)
      warn(QObject::tr("Wartość pola xpointer nie może być pusta."));
    return false;
  }
  // The comparison uses the trimmed name, so " abc " collides with an existing "abc".
  if (checkUnique && XmlSignatureConfig::instance()->getXmlSignatureConfigMap().contains(name)) {
    if (showMessages)
      warn(QObject::tr("Wartość pola nazwa musi być unikalna."));
    return false;
  }
  return true;
}

void SettingsXmlDocsConfigWidget::onAddAction()
{
  ui->lineEditFriendlyName->clear();
  ui->lineEditXpointer->clear();
  ui->plainTextEditDescription->clear();
  ui->lineEditFriendlyName->setEnabled(true);
  ui->lineEditXpointer->setEnabled(true);
  ui->plainTextEditDescription->setEnabled(true);
  ui->deleteToolButton->setEnabled(false);
  ui->addToolButton->setEnabled(false);
  // The current row stays current while the form is emptied. Locking the list keeps the user from
  // leaving that row, which would offer the new type's input as edits of the old one.
  ui->listView->setEnabled(false);
  ui->labelNewConfigItem->show();
  ui->buttonBoxNewConfig->show();
  ui->lineEditFriendlyName->setFocus();
}

// Unlocks the list and the add button but leaves the fields and the delete button as they are.
// Callers follow it with setElemSelected, directly or through buildView, which sets those for the
// type shown.
void SettingsXmlDocsConfigWidget::leaveAdding()
{
  ui->addToolButton->setEnabled(true);
  ui->listView->setEnabled(true);
  ui->labelNewConfigItem->hide();
  ui->buttonBoxNewConfig->hide();
}

void SettingsXmlDocsConfigWidget::on_buttonBoxNewConfig_accepted()
{
  // A failed check keeps the form open for correction.
  if (!verifyUserInput(true, true))
    return;
  leaveAdding();
  // The fields are read before buildView, which overwrites the form with the first type in the
  // list.
  XmlSignatureConfigItem item;
  item.name = ui->lineEditFriendlyName->text();
  item.xpointer = ui->lineEditXpointer->text();
  item.description = ui->plainTextEditDescription->toPlainText();
  item.predefined = false;
  XmlSignatureConfig::instance()->addSignatureConfigItem(item);
  saved = false;
  buildView();
  setElemSelected(0, 0);
}

void SettingsXmlDocsConfigWidget::on_buttonBoxNewConfig_rejected()
{
  leaveAdding();
  // The form holds the cancelled input: show the current row's type again
  // first, so that leaving that row keeps its type as it is.
  const QModelIndex current = ui->listView->currentIndex();
  if (current.isValid())
    setElemSelected(current.row(), current.column());
  // Cancelling ends on the first row, whichever row was current before.
  setElemSelected(0, 0);
}

void SettingsXmlDocsConfigWidget::onDeleteAction()
{
  // There is no selection model until the view has been given a model.
  QItemSelectionModel* selection = ui->listView->selectionModel();
  const QModelIndexList rows = selection != nullptr ? selection->selectedRows() : QModelIndexList();
  if (rows.isEmpty())
    return;
  XmlSignatureConfig* config = XmlSignatureConfig::instance();
  const auto it = config->getXmlSignatureConfigMap().constFind(rows.first().data(Qt::DisplayRole).toString());
  if (it != config->getXmlSignatureConfigMap().constEnd() && !it->predefined) {
    // A copy, because deleting the entry would leave a reference into the map dangling.
    const XmlSignatureConfigItem item = *it;
    config->deleteSignatureConfigItem(item);
    saved = false;
  }
  buildView();
}

bool SettingsXmlDocsConfigWidget::event(QEvent* event)
{
  const bool handled = QWidget::event(event);
  // The button box resets its standard texts when the event reaches it,
  // which is after this widget's changeEvent: our texts go on afterwards.
  if (event->type() == QEvent::LanguageChange)
    setButtonTexts();
  return handled;
}

void SettingsXmlDocsConfigWidget::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    ui->retranslateUi(this);
  QWidget::changeEvent(event);
}
