/*
 * Edits how e-seals are made: format and packaging for each file extension, hash algorithm and
 * time-stamp, either as defaults or for a single task. fillSettingsView() must run first, since it
 * creates the list model that acceptSettings() reads. The radio buttons and check boxes show one
 * list row at a time: onModelDataSet() loads a row's entry into them and onModelDataSave() puts it
 * back into the item. The items are the working copy until acceptSettings() saves the current row
 * and writes them to the settings. getMVTaskParam() and fillParams() carry the same choices to and
 * from a task.
 */
#include "settings/SettingsSealWidget.h"

#include <QEvent>
#include <QMenu>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QToolButton>

#include <exception>
#include <list>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/FileExtListView.h"
#include "mainwindow/FileExtListViewItemDelegate.h"
#include "mainwindow/GuiConstants.h"
#include "settings/ExtensionListRow.h"
#include "settings/SignatureFileExtProfile.h"
#include "src/api/core/optapi_int.h"
#include "ui_SettingsSealWidget.h"

namespace {

// The option number under which acceptSettings() hands the hash choice to the core.
constexpr long kOptSealHashAlgo = 53;
// The two forms the page itself writes, without and with a time-stamp. Others may still come in
// through setSgnForm().
constexpr int kBesForm = 4;
constexpr int kTimeStampForm = 5;

// Null when there is no GUI context, so callers test the result and fall back to defaults.
ConfManager* store() { return mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr; }
MRVctx* coreContext() { return mrvGuiCtx != nullptr ? static_cast<MRVctx*>(mrvGuiCtx->ctx) : nullptr; }

void selectData(QComboBox* box, long value)
{
  // The items carry their values as long, and the search uses the same type. A value that is not
  // in the list selects the first entry: a hash setting of 3 would show SHA-256.
  const int at = box->findData(QVariant::fromValue<long>(value), Qt::UserRole);
  box->setCurrentIndex(at >= 0 ? at : 0);
}

}  // namespace

SettingsSealWidget::SettingsSealWidget(QWidget* parent) : QWidget(parent), ui(new Ui_SettingsSealWidget)
{
  // The generated setup code also connects the on_<name>_<signal> slots below by object name, so
  // those names have to match the form.
  ui->setupUi(this);
}

// The model is a member and is destroyed before the child widgets are, so the view lets go of it
// first.
SettingsSealWidget::~SettingsSealWidget() { ui->listView->setModel(nullptr); }

// Loads the page from the settings and may be called again: the combo box is emptied, the model
// replaced and the connections made unique. settingsModeIn decides whether acceptSettings() stores
// the form as the default.
void SettingsSealWidget::fillSettingsView(bool settingsModeIn)
{
  settingsMode = settingsModeIn;
  ConfManager* settings = store();
  setSgnForm(settings != nullptr ? static_cast<int>(settings->SealTimestamp) : kTimeStampForm);

  for (QWidget* w : std::initializer_list<QWidget*>{ui->cmsRadioButton, ui->smimeRadioButton, ui->padesRadioButton,
                                                    ui->padesGraphicRadioButton, ui->xadesEnvelopingCheckBox,
                                                    ui->xadesEnvelopedCheckBox})
    w->setAttribute(Qt::WA_AlwaysShowToolTips);
  // Hidden but still in use: onModelDataSet() can check it for a stored S/MIME entry, and
  // onModelDataSave() reads it back, so such an entry keeps its format.
  ui->smimeRadioButton->hide();

  ui->hashAlgComboBox->clear();
  // The item data, not the text, is what goes into GuiSealHash and to the core: 4, 5 and 6.
  ui->hashAlgComboBox->addItem(QStringLiteral("SHA-256"), QVariant::fromValue<long>(4));
  ui->hashAlgComboBox->addItem(QStringLiteral("SHA-384"), QVariant::fromValue<long>(5));
  ui->hashAlgComboBox->addItem(QStringLiteral("SHA-512"), QVariant::fromValue<long>(6));
  selectData(ui->hashAlgComboBox, settings != nullptr ? settings->GuiSealHash : 4);

  // The view is detached before reset() destroys the model it was showing.
  ui->listView->setModel(nullptr);
  model.reset(new QStandardItemModel);
  if (settings != nullptr) {
    for (const SignatureFileExtProfile& entry : settings->sealExtensions) {
      auto* item = new QStandardItem(entry.pattern);
      // The item shows the pattern, while the whole entry travels with it under kEntryRole. It is
      // a copy, so edits do not touch the settings before acceptSettings().
      item->setData(QVariant::fromValue(entry), kEntryRole);
      model->appendRow(item);
    }
  }
  model->sort(0, Qt::AscendingOrder);
  ui->listView->setModel(model.get());
  // Connected before the first row is made current below, so that whatever the list emits then
  // reaches the handlers. The unique flag keeps a second call from running each handler twice.
  connect(ui->listView, &FileExtListView::modelDataSave, this, &SettingsSealWidget::onModelDataSave,
          Qt::UniqueConnection);
  connect(ui->listView, &FileExtListView::modelDataSet, this, &SettingsSealWidget::onModelDataSet,
          Qt::UniqueConnection);
  connect(ui->addToolButton, &QToolButton::pressed, ui->listView, &FileExtListView::onAddAction,
          Qt::UniqueConnection);
  connect(ui->deleteToolButton, &QToolButton::pressed, ui->listView, &FileExtListView::onDeleteAction,
          Qt::UniqueConnection);
  if (model->rowCount() > 0)
    ui->listView->setCurrentIndex(model->index(0, 0));
  // The view does not take ownership of a delegate, so the list is given as its parent and deletes
  // it.
  ui->listView->setItemDelegate(new FileExtListViewItemDelegate(ui->listView));
}

// Shows the entry of a row in the widgets. In each case the format button comes before the
// packaging box, because switching the button sets a default packaging that would otherwise
// overwrite the entry's own.
void SettingsSealWidget::onModelDataSet(QModelIndex& index)
{
  // An index of any other model, such as the one replaced by a new fillSettingsView(), is ignored.
  if (!index.isValid() || index.model() != model.get())
    return;
  const QStandardItem* item = model->item(index.row(), index.column());
  if (item == nullptr)
    return;
  const auto entry = item->data(kEntryRole).value<SignatureFileExtProfile>();
  // An exact comparison in capitals: the two PAdES choices are open for "*.PDF" and greyed out for
  // every other pattern.
  const bool pdf = entry.pattern == QLatin1String("*.PDF");
  ui->padesRadioButton->setEnabled(pdf);
  ui->padesGraphicRadioButton->setEnabled(pdf);

  switch (entry.format) {
    case SGN_FORMAT_CADES_CMS:
      ui->cmsRadioButton->setChecked(true);
      // A detached entry checks the box; an enveloping one leaves it as the
      // CMS choice set it.
      if (entry.packaging == SGN_TYPE_DETACHED)
        ui->cmsDetachedCheckBox->setChecked(true);
      break;
    case SGN_FORMAT_CADES_SMIME:
      ui->smimeRadioButton->setChecked(true);
      break;
    case SGN_FORMAT_PADES:
      // The context's flag wins over the stored plain format here: with addGraphSeal set, a PAdES
      // entry is shown as the graphic variant.
      if (mrvGuiCtx != nullptr && mrvGuiCtx->addGraphSeal)
        ui->padesGraphicRadioButton->setChecked(true);
      else
        ui->padesRadioButton->setChecked(true);
      break;
    case SGN_FORMAT_PADES_VISIBLE:
      ui->padesGraphicRadioButton->setChecked(true);
      break;
    default:  // the seal page has no ASiC: format 4 is shown as XAdES
      // For a detached entry coming after a CMS row, this checks enveloping first; checking the
      // detached box below then unchecks it again.
      ui->xadesRadioButton->setChecked(true);
      if (entry.packaging == SGN_TYPE_ENVELOPED)
        ui->xadesEnvelopedCheckBox->setChecked(true);
      else if (entry.packaging == SGN_TYPE_ENVELOPING)
        ui->xadesEnvelopingCheckBox->setChecked(true);
      else
        ui->xadesDetachedCheckBox->setChecked(true);
      break;
  }
}

void SettingsSealWidget::onModelDataSave(QModelIndex& index)
{
  if (!index.isValid() || index.model() != model.get())
    return;
  QStandardItem* item = model->item(index.row(), index.column());
  // A row marked as being removed is not written again.
  if (item == nullptr || item->data(kRemovingRole).toBool())
    return;
  auto entry = item->data(kEntryRole).value<SignatureFileExtProfile>();
  // The widgets are read only while the format group is really on screen. isVisible() is also
  // false when a parent is hidden, and the entry then goes back with its format and packaging
  // unchanged.
  if (ui->groupBox_FormatPodpisu->isVisible()) {
    // One test covers both formats, because leaving XAdES or CMS unchecks that format's boxes.
    // When no box is checked, as after a change to PAdES, the packaging comes out as enveloping.
    if (ui->xadesDetachedCheckBox->isChecked() || ui->cmsDetachedCheckBox->isChecked())
      entry.packaging = SGN_TYPE_DETACHED;
    else
      entry.packaging = ui->xadesEnvelopedCheckBox->isChecked() ? SGN_TYPE_ENVELOPED : SGN_TYPE_ENVELOPING;
    entry.format = ui->cmsRadioButton->isChecked()            ? SGN_FORMAT_CADES_CMS
                   : ui->smimeRadioButton->isChecked()        ? SGN_FORMAT_CADES_SMIME
                   : ui->padesRadioButton->isChecked()        ? SGN_FORMAT_PADES
                   : ui->padesGraphicRadioButton->isChecked() ? SGN_FORMAT_PADES_VISIBLE
                                                              : SGN_FORMAT_XADES;
  }
  // The graphic-seal setting is shared by all rows, so the PAdES row saved last decides it. Rows
  // of other formats leave it alone.
  if (ConfManager* settings = store()) {
    if (entry.format == SGN_FORMAT_PADES_VISIBLE)
      settings->GuiAddGraphSeal = true;
    else if (entry.format == SGN_FORMAT_PADES)
      settings->GuiAddGraphSeal = false;
  }
  item->setData(QVariant::fromValue(entry), kEntryRole);
}

QModelIndex SettingsSealWidget::setModelFromFilepath(const QString& path)
{
  return selectExtensionRow(model.get(), ui->listView, path, [this](QModelIndex& index) { onModelDataSet(index); });
}

void SettingsSealWidget::getMVTaskParam(QSharedPointer<MVTaskParam>& task)
{
  if (task.isNull())
    return;
  std::list<QString> references;
  const int rc = coreContext() != nullptr ? mrvGuiCtx->getMessageInfo(task->input, task, references) : -1;
  // Any nonzero code, including the -1 used without a core context, means the input gives no
  // format to follow, so the widgets decide both packaging and format.
  if (rc != 0) {
    task->signatureType = ui->xadesDetachedCheckBox->isChecked() || ui->cmsDetachedCheckBox->isChecked()
                              ? SGN_TYPE_DETACHED
                          : ui->xadesEnvelopedCheckBox->isChecked() ? SGN_TYPE_ENVELOPED
                                                                    : SGN_TYPE_ENVELOPING;
    task->signatureFormat = ui->cmsRadioButton->isChecked()            ? SGN_FORMAT_CADES_CMS
                            : ui->smimeRadioButton->isChecked()        ? SGN_FORMAT_CADES_SMIME
                            : ui->padesRadioButton->isChecked()        ? SGN_FORMAT_PADES
                            : ui->padesGraphicRadioButton->isChecked() ? SGN_FORMAT_PADES_VISIBLE
                                                                       : SGN_FORMAT_XADES;
  } else {
    // Here the format follows the protection found in the input and not the buttons; this branch
    // does not assign the packaging.
    switch (task->protectionType) {
      case SIG_SMIME:
        task->signatureFormat = SGN_FORMAT_CADES_SMIME;
        break;
      case SIG_PKCS7_ENVELOPED_DATA:
      case SIG_PKCS7_SIGNED_DATA:
        task->signatureFormat = SGN_FORMAT_CADES_CMS;
        break;
      case SIG_XML:
        task->signatureFormat = SGN_FORMAT_XADES;
        break;
      case SIG_PDF:
        // The PDF container settles on PAdES, and the page only decides between plain and graphic.
        task->signatureFormat = ui->padesGraphicRadioButton->isChecked() ? SGN_FORMAT_PADES_VISIBLE : SGN_FORMAT_PADES;
        break;
      case SIG_ASIC:
        // The page has no button for this format; fillParams() shows it as XAdES.
        task->signatureFormat = SGN_FORMAT_ASIC;
        break;
      default:
        task->signatureFormat = SGN_FORMAT_NONE;
        break;
    }
  }
  // Comes from the member and not from the check box, so a change of the box reaches the task
  // after acceptSettings() has taken it over.
  task->signatureForm = sgnForm;
}

// The way back from a task to the widgets. As in onModelDataSet(), the format button goes first so
// that its default packaging can be corrected afterwards.
void SettingsSealWidget::fillParams(QSharedPointer<MVTaskParam>& task)
{
  if (task.isNull())
    return;
  const SgnFormatGui format = task->signatureFormat;
  switch (format) {
    case SGN_FORMAT_CADES_CMS:
      ui->cmsRadioButton->setChecked(true);
      break;
    case SGN_FORMAT_CADES_SMIME:
      ui->smimeRadioButton->setChecked(true);
      break;
    case SGN_FORMAT_PADES:
      ui->padesRadioButton->setChecked(true);
      break;
    case SGN_FORMAT_PADES_VISIBLE:
      ui->padesGraphicRadioButton->setChecked(true);
      break;
    default:
      ui->xadesRadioButton->setChecked(true);
      break;
  }
  const SgnTypeGui type = task->signatureType;
  // Pairs that are not listed, such as any packaging with PAdES, leave the packaging boxes as the
  // format button set them.
  if (type == SGN_TYPE_DETACHED && format == SGN_FORMAT_CADES_CMS) {
    ui->cmsDetachedCheckBox->setChecked(true);
    ui->xadesDetachedCheckBox->setChecked(false);
  } else if (type == SGN_TYPE_DETACHED && format == SGN_FORMAT_XADES) {
    ui->xadesDetachedCheckBox->setChecked(true);
    ui->cmsDetachedCheckBox->setChecked(false);
  } else if (type == SGN_TYPE_ENVELOPED && format == SGN_FORMAT_XADES) {
    ui->xadesEnvelopedCheckBox->setChecked(true);
  } else if (type == SGN_TYPE_ENVELOPING && format == SGN_FORMAT_XADES) {
    ui->xadesEnvelopingCheckBox->setChecked(true);
  } else if (type == SGN_TYPE_ENVELOPING && format == SGN_FORMAT_CADES_CMS) {
    // Needed because choosing CMS checks the detached box by itself.
    ui->cmsDetachedCheckBox->setChecked(false);
  }
  setSgnForm(static_cast<int>(task->signatureForm));
}

void SettingsSealWidget::setXadesEnvelopedEnabled(bool enabled) { ui->xadesEnvelopedCheckBox->setEnabled(enabled); }

void SettingsSealWidget::enableEditButtons(bool enabled)
{
  ui->addToolButton->setEnabled(enabled);
  ui->deleteToolButton->setEnabled(enabled);
  // The list's other ways of editing follow the buttons.
  ui->listView->contextMenu()->setEnabled(enabled);
  ui->listView->setEditTriggers(enabled ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
}

// Keeps the exact form and shows it as a yes or no: 5 to 9 check the box, 4 or 10 do not. A form
// of 7 stays 7 in the member until acceptSettings() reduces it to 5.
void SettingsSealWidget::setSgnForm(int form)
{
  sgnForm = form;
  ui->timestampCheckBox->setChecked(form >= kTimeStampForm && form <= 9);
}

// Blocks mouse and keyboard focus instead of disabling the box, so it keeps its normal look.
// setChecked() from the code still works on it.
void SettingsSealWidget::setReadOnly(QCheckBox* box, bool readOnly)
{
  box->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
  box->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

bool SettingsSealWidget::acceptSettings()
{
  try {
    ConfManager* settings = store();
    // Edits of the current row may still be in the widgets alone, so they are put into the item
    // before the list is written out below. The index is a named variable because the handler
    // takes a non-const reference.
    if (ui->extensionWidget->isVisible() || settingsMode) {
      QModelIndex current = ui->listView->currentIndex();
      onModelDataSave(current);
    }
    // From here on the form is 4 or 5, whatever finer form was set before. Outside settings mode
    // it stays in the member for the task and the stored default is kept.
    sgnForm = ui->timestampCheckBox->isChecked() ? kTimeStampForm : kBesForm;
    if (settingsMode && settings != nullptr)
      settings->SealTimestamp = sgnForm;
    if (ui->hashAlgComboBox->isEnabled()) {
      const QVariant data = ui->hashAlgComboBox->currentData(Qt::UserRole);
      const long old = settings != nullptr ? settings->GuiSealHash : 4;
      // With no entry selected the data is invalid, and the earlier hash is used again.
      const long value = data.isValid() ? static_cast<long>(data.toLongLong()) : old;
      if (MRVctx* ctx = coreContext()) {
        // The setting takes the value only once the core accepted it, as the
        // signature page does with its hash.
        const int rc = mrvSetOption(ctx, kOptSealHashAlgo, value);
        // Codes up to 10 count as success. Above that the core's text is shown and the page
        // refuses, before the extension list in the settings is rewritten.
        if (rc > 10) {
          QMessageBox::critical(nullptr, appDisplayName(), mrvGuiCtx->getErrorText(rc),
                                QMessageBox::Ok);
          return false;
        }
        if (settings != nullptr)
          settings->GuiSealHash = value;
      } else {
        if (settings != nullptr)
          settings->GuiSealHash = value;
        QMessageBox message(QMessageBox::Critical, appDisplayName(),
                            tr("Wystąpił błąd podczas zapisu ustawień."), QMessageBox::Ok);
        message.exec();
      }
    }
    if (settings != nullptr) {
      // The mapping is rebuilt from the rows instead of being updated, which is how rows deleted
      // from the list disappear from the settings.
      settings->clearSealFileExtProfileMapping();
      for (int row = 0; row < model->rowCount(); ++row) {
        auto entry = model->item(row, 0)->data(kEntryRole).value<SignatureFileExtProfile>();
        settings->insertSealFileExtProfile(entry);
      }
    }
  } catch (const std::exception&) {
    QMessageBox message(QMessageBox::Critical, appDisplayName(),
                        tr("Wystąpił błąd podczas zapisu ustawień pieczętowania!"), QMessageBox::Ok);
    message.exec();
    return false;
  }
  return true;
}

void SettingsSealWidget::showOptionsFormatRozszerzeniaPodpisu(bool show) { ui->rozszerzenia->setVisible(show); }
void SettingsSealWidget::showOptionsRozszerzenie(bool show) { ui->extensionWidget->setVisible(show); }
void SettingsSealWidget::enableOptionsFormatPodpisu(bool enable) { ui->groupBox_FormatPodpisu->setEnabled(enable); }
void SettingsSealWidget::enableOptionsFormatRozszerzeniaPodpisu(bool enable) { ui->rozszerzenia->setEnabled(enable); }
void SettingsSealWidget::enableOptionsRozszerzenie(bool enable) { ui->extensionWidget->setEnabled(enable); }

// Choosing XAdES starts with enveloping, so one packaging is set from the beginning. Leaving it
// clears all three boxes, so that no stale choice is read for another format.
void SettingsSealWidget::on_xadesRadioButton_toggled(bool checked)
{
  if (checked) {
    ui->xadesGroupBox->setEnabled(true);
    ui->xadesEnvelopingCheckBox->setChecked(true);
    return;
  }
  // Each box that was checked runs its own slot here, which also makes it clickable again.
  for (QCheckBox* box : {ui->xadesEnvelopingCheckBox, ui->xadesDetachedCheckBox, ui->xadesEnvelopedCheckBox})
    box->setChecked(false);
  ui->xadesGroupBox->setEnabled(false);
}

// Detached is the default for CMS. Leaving CMS unchecks it, since onModelDataSave() and
// getMVTaskParam() would otherwise read it as detached for the next format.
void SettingsSealWidget::on_cmsRadioButton_toggled(bool checked)
{
  ui->cmsGroupBox->setEnabled(checked);
  ui->cmsDetachedCheckBox->setEnabled(checked);
  ui->cmsDetachedCheckBox->setChecked(checked);
}

// Makes the three check boxes act like radio buttons. With enveloping on, a click on detached
// unchecks enveloping, whose own slot unlocks it, and then locks detached. The lock keeps the user
// from unchecking the last one and leaving no packaging chosen.
void SettingsSealWidget::xadesPackagingChecked(QCheckBox* box, bool checked)
{
  // Returning here also ends the nested calls: unchecking a box unlocks it and touches no other.
  if (!checked) {
    setReadOnly(box, false);
    return;
  }
  for (QCheckBox* other : {ui->xadesEnvelopingCheckBox, ui->xadesDetachedCheckBox, ui->xadesEnvelopedCheckBox})
    if (other != box)
      other->setChecked(false);
  setReadOnly(box, true);
}

void SettingsSealWidget::on_xadesEnvelopingCheckBox_toggled(bool checked)
{
  xadesPackagingChecked(ui->xadesEnvelopingCheckBox, checked);
}

void SettingsSealWidget::on_xadesEnvelopedCheckBox_toggled(bool checked)
{
  xadesPackagingChecked(ui->xadesEnvelopedCheckBox, checked);
}

void SettingsSealWidget::on_xadesDetachedCheckBox_toggled(bool checked)
{
  xadesPackagingChecked(ui->xadesDetachedCheckBox, checked);
}

void SettingsSealWidget::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange)
    ui->retranslateUi(this);
  QWidget::changeEvent(event);
}
