/*
 * Shows the signature format options held in the configuration store and, on acceptance, writes
 * them back to the store and the core. fillSettingsView must run first: it builds the list model,
 * whose rows each carry one extension profile. When the list changes row, onModelDataSave packs
 * the controls into the old row's profile and onModelDataSet unpacks the new one. The radio button
 * and check box slots keep format and packaging consistent, so much of the code relies on
 * setChecked triggering them. A task record is filled from the same controls by getMVTaskParam and
 * shown in them by fillParams.
 */
#include "settings/SettingsSignatureWidget.h"

#include <QEvent>
#include <QMenu>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QToolButton>

#include <list>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/FileExtListView.h"
#include "mainwindow/FileExtListViewItemDelegate.h"
#include "mainwindow/GuiConstants.h"
#include "settings/ExtensionListRow.h"
#include "settings/SignatureFileExtProfile.h"
#include "src/api/core/optapi_int.h"
#include "ui_SettingsSignatureWidget.h"

namespace {

// Core options the page sets.
constexpr long kOptHashAlgo = 15;
constexpr long kOptSymAlgo = 21;
constexpr long kOptCommitmentType = 28;

// The signature forms are ordered numbers, and setSgnForm tests them as ranges: 4 has no
// time-stamp, 5 has one, and 6 to 9 count as the long form.
constexpr int kBesForm = 4;
constexpr int kTimeStampForm = 5;
constexpr int kLongForm = 9;

// Null without a GUI context, so each user of the store needs a default or a skip for that case.
ConfManager* store() { return mrvGuiCtx != nullptr ? mrvGuiCtx->settings : nullptr; }
MRVctx* coreContext() { return mrvGuiCtx != nullptr ? static_cast<MRVctx*>(mrvGuiCtx->ctx) : nullptr; }

// Selects the item whose user data is `value`. findData gives -1 for a value the box does not
// offer, and the first item is taken instead: a stored hash of 3 would show SHA-256, the item at
// index 0.
void selectData(QComboBox* box, long value)
{
  const int at = box->findData(QVariant::fromValue<long>(value), Qt::UserRole);
  box->setCurrentIndex(at >= 0 ? at : 0);
}

// The format a detected signature file keeps when it is signed again; -1
// where the desktop programs cannot sign it further.
SgnFormatGui formatOfDetected(SignatureFileFormat detected, bool visiblePades)
{
  // Both PKCS#7 kinds lead to the CMS format. A PDF does not tell here which PAdES variant is
  // wanted, so the caller passes the state of the page's visible-signature button.
  switch (detected) {
    case SIG_SMIME:
      return SGN_FORMAT_CADES_SMIME;
    case SIG_PKCS7_ENVELOPED_DATA:
    case SIG_PKCS7_SIGNED_DATA:
      return SGN_FORMAT_CADES_CMS;
    case SIG_XML:
      return SGN_FORMAT_XADES;
    case SIG_PDF:
      return visiblePades ? SGN_FORMAT_PADES_VISIBLE : SGN_FORMAT_PADES;
    case SIG_ASIC:
      return SGN_FORMAT_ASIC;
    default:
      return SGN_FORMAT_NONE;
  }
}

}  // namespace

SettingsSignatureWidget::SettingsSignatureWidget(QWidget* parent)
    : QWidget(parent), ui(new Ui_SettingsSignatureWidget)
{
  // setupUi also connects the on_<object>_<signal> slots by name. Renaming a control or its slot
  // breaks that link without a compile error.
  ui->setupUi(this);
}

SettingsSignatureWidget::~SettingsSignatureWidget()
{
  // The view must not outlive the model it shows.
  ui->listView->setModel(nullptr);
}

// Loads the whole page from the store, with fallbacks when there is none. It may be called again:
// combos are cleared before they are filled, the model is replaced, and the connections are
// unique.
void SettingsSignatureWidget::fillSettingsView(bool settingsModeIn)
{
  // True for the settings page, false inside an operation's dialog. acceptSettings uses it to
  // decide whether hidden groups are saved and whether the form becomes the stored default.
  settingsMode = settingsModeIn;
  ConfManager* settings = store();
  commitmentType = settings != nullptr ? static_cast<int>(settings->GuiCommitmentType) : 0;
  setSgnForm(settings != nullptr ? static_cast<int>(settings->Timestamp) : kTimeStampForm);

  for (QWidget* w : std::initializer_list<QWidget*>{ui->cmsRadioButton, ui->smimeRadioButton, ui->padesRadioButton,
                                                    ui->padesGraphicRadioButton, ui->asicRadioButton,
                                                    ui->xadesEnvelopingCheckBox, ui->xadesEnvelopedCheckBox})
    w->setAttribute(Qt::WA_AlwaysShowToolTips);
  ui->smimeRadioButton->hide();
  ui->envelopeXmlDocAsBinObjectCheckBox->hide();

  ui->hashAlgComboBox->clear();
  // The user data is the number stored in GuiHash and handed to the core as the option's value;
  // the text is for display only. A stored 6 thus selects SHA-512 at index 2.
  ui->hashAlgComboBox->addItem(QStringLiteral("SHA-256"), QVariant::fromValue<long>(4));
  ui->hashAlgComboBox->addItem(QStringLiteral("SHA-384"), QVariant::fromValue<long>(5));
  ui->hashAlgComboBox->addItem(QStringLiteral("SHA-512"), QVariant::fromValue<long>(6));
  selectData(ui->hashAlgComboBox, settings != nullptr ? settings->GuiHash : 4);

  ui->symAlgComboBox->clear();
  ui->symAlgComboBox->addItem(QStringLiteral("AES-128"), QVariant::fromValue<long>(4));
  ui->symAlgComboBox->addItem(QStringLiteral("AES-192"), QVariant::fromValue<long>(5));
  ui->symAlgComboBox->addItem(QStringLiteral("AES-256"), QVariant::fromValue<long>(6));
  ui->symAlgComboBox->addItem(QStringLiteral("DES-EDE"), QVariant::fromValue<long>(2));
  selectData(ui->symAlgComboBox, settings != nullptr ? settings->GuiSym : 6);

  // The combo must have its items before selectData can find the stored type in it.
  fillCommitmentCombo();
  // Only 1 to 6 name a commitment; 0, which acceptSettings stores for an unchecked box, or any
  // other number leaves the box unchecked.
  const bool committed = commitmentType >= 1 && commitmentType <= 6;
  ui->addCommitmentCheckBox->setChecked(committed);
  // Set explicitly because the check box reports only changes of its state: an already unchecked
  // box set to unchecked would not run the slot that disables the combo.
  ui->commitmentComboBox->setEnabled(committed);
  if (committed)
    selectData(ui->commitmentComboBox, commitmentType);

  ui->extensionComboBox->clear();
  ui->extensionComboBox->addItem(QStringLiteral(".sig"), QVariant::fromValue<long>(0));
  ui->extensionComboBox->addItem(QStringLiteral(".p7m"), QVariant::fromValue<long>(1));
  // The CAdES extension matters for CMS only. It stays hidden until on_cmsRadioButton_toggled
  // shows it.
  showOptionsCadesExtenstion(false);
  selectData(ui->extensionComboBox, settings != nullptr ? settings->GuiCadesExtenstion : 0);

  // The view lets go of the old model before reset() deletes it.
  ui->listView->setModel(nullptr);
  model.reset(new QStandardItemModel);
  if (settings != nullptr) {
    for (const SignatureFileExtProfile& entry : settings->signatureExtensions) {
      auto* item = new QStandardItem(entry.pattern);
      // The item's text is just the pattern; the full profile travels with the item under
      // kEntryRole, so sorting the rows keeps each profile with its pattern.
      item->setData(QVariant::fromValue(entry), kEntryRole);
      model->appendRow(item);
    }
  }
  model->sort(0, Qt::AscendingOrder);
  ui->listView->setModel(model.get());
  // The connections come before the first row is made current, so that the page can follow that
  // selection as it does later ones.
  connect(ui->listView, &FileExtListView::modelDataSave, this, &SettingsSignatureWidget::onModelDataSave,
          Qt::UniqueConnection);
  connect(ui->listView, &FileExtListView::modelDataSet, this, &SettingsSignatureWidget::onModelDataSet,
          Qt::UniqueConnection);
  connect(ui->addToolButton, &QToolButton::pressed, ui->listView, &FileExtListView::onAddAction,
          Qt::UniqueConnection);
  connect(ui->deleteToolButton, &QToolButton::pressed, ui->listView, &FileExtListView::onDeleteAction,
          Qt::UniqueConnection);
  if (model->rowCount() > 0)
    ui->listView->setCurrentIndex(model->index(0, 0));
  // A view does not take ownership of its delegate; the list view given as parent deletes it.
  ui->listView->setItemDelegate(new FileExtListViewItemDelegate(ui->listView));

  // The symmetric algorithm stays out of sight, which makes acceptSettings skip it outside
  // settings mode.
  ui->symAlgLabel->hide();
  ui->symAlgComboBox->hide();
  ui->envelopeXmlDocAsBinObjectCheckBox->setChecked(settings != nullptr && settings->GuiEnvelopeXmlDocAsBinary);
  ui->useSigningCertificateV2CheckBox->setChecked(settings != nullptr && settings->SigningCertificateV2);
}

void SettingsSignatureWidget::fillCommitmentCombo()
{
  ui->commitmentComboBox->clear();
  // Items are added without text, data 1 to 6 at index 0 to 5; retranslate then writes the texts.
  // A stored type 3 therefore selects index 2, the proof of delivery.
  for (long data = 1; data <= 6; ++data)
    ui->commitmentComboBox->addItem(QString(), QVariant::fromValue<long>(data));
  retranslate();
}

// Writes the commitment texts by index, so their order must match the data 1 to 6. Changing only
// the text keeps the selection and data. The loop's count check covers a language change that
// arrives before the combo is filled.
void SettingsSignatureWidget::retranslate()
{
  const QString texts[] = {
      tr("potwierdzenie pochodzenia (proof of origin)"),
      tr("potwierdzenie otrzymania (proof of receipt)"),
      tr("potwierdzenie dostarczenia (proof of delivery)"),
      tr("potwierdzenie wysłania/nadania (proof of sender)"),
      tr("formalne zatwierdzenie (proof of aproval)"),
      tr("potwierdzenie utworzenia (proof of creation)"),
  };
  for (int i = 0; i < 6 && i < ui->commitmentComboBox->count(); ++i)
    ui->commitmentComboBox->setItemText(i, texts[i]);
}

// Shows the profile of the row entered. An index that is invalid or belongs to another model, such
// as one replaced by fillSettingsView, is ignored.
void SettingsSignatureWidget::onModelDataSet(QModelIndex& index)
{
  if (!index.isValid() || index.model() != model.get())
    return;
  const QStandardItem* item = model->item(index.row(), index.column());
  if (item == nullptr)
    return;
  const auto entry = item->data(kEntryRole).value<SignatureFileExtProfile>();
  // The comparison is exact and case-sensitive: only the pattern "*.PDF" enables the two PAdES
  // buttons, and it disables enveloped XAdES.
  const bool pdf = entry.pattern == QLatin1String("*.PDF");
  ui->padesRadioButton->setEnabled(pdf);
  ui->padesGraphicRadioButton->setEnabled(pdf);
  ui->xadesEnvelopedCheckBox->setEnabled(!pdf);
  ui->envelopeXmlDocAsBinObjectCheckBox->hide();

  switch (entry.format) {
    case SGN_FORMAT_CADES_CMS:
      // The button comes first: when it becomes checked its slot ticks the detached box, and the
      // next line then puts in the profile's own packaging.
      ui->cmsRadioButton->setChecked(true);
      ui->cmsDetachedCheckBox->setChecked(entry.packaging == SGN_TYPE_DETACHED);
      break;
    case SGN_FORMAT_CADES_SMIME:
      ui->smimeRadioButton->setChecked(true);
      // Called directly as well, since a button that is already checked sends no toggled signal
      // and the packaging boxes would keep their old state.
      on_smimeRadioButton_toggled(true);
      break;
    case SGN_FORMAT_PADES:
      // With the context's graphic signature switch on, a profile stored as plain PAdES is shown
      // as a visible one.
      if (mrvGuiCtx != nullptr && mrvGuiCtx->addGraphSign)
        ui->padesGraphicRadioButton->setChecked(true);
      else
        ui->padesRadioButton->setChecked(true);
      on_padesRadioButton_toggled(true);
      break;
    case SGN_FORMAT_PADES_VISIBLE:
      ui->padesGraphicRadioButton->setChecked(true);
      break;
    case SGN_FORMAT_ASIC:
      ui->asicRadioButton->setChecked(true);
      break;
    default:
      // Covers XAdES and any format not listed. Checking the button may preselect enveloping
      // through its slot, so the profile's packaging is applied after it.
      ui->xadesRadioButton->setChecked(true);
      if (entry.packaging == SGN_TYPE_ENVELOPED) {
        ui->xadesEnvelopedCheckBox->setChecked(true);
      } else if (entry.packaging == SGN_TYPE_ENVELOPING) {
        ui->xadesEnvelopingCheckBox->setChecked(true);
        // Hidden further up for each row, the option has to be shown here too: if the enveloping
        // box was already checked, no slot runs to show it.
        ui->envelopeXmlDocAsBinObjectCheckBox->show();
      } else {
        ui->xadesDetachedCheckBox->setChecked(true);
      }
      break;
  }
}

// Derives the packaging from whichever boxes are checked. This works because the slots clear the
// boxes of formats no longer chosen. ASiC counts as detached. With nothing checked the result is
// enveloping, which is what CMS without its detached box means and what S/MIME and PAdES get too.
SgnTypeGui SettingsSignatureWidget::packagingOnPage() const
{
  if (ui->xadesDetachedCheckBox->isChecked() || ui->cmsDetachedCheckBox->isChecked() ||
      ui->asicRadioButton->isChecked())
    return SGN_TYPE_DETACHED;
  if (ui->xadesEnvelopedCheckBox->isChecked())
    return SGN_TYPE_ENVELOPED;
  return SGN_TYPE_ENVELOPING;
}

SgnFormatGui SettingsSignatureWidget::formatOnPage() const
{
  if (ui->cmsRadioButton->isChecked())
    return SGN_FORMAT_CADES_CMS;
  if (ui->smimeRadioButton->isChecked())
    return SGN_FORMAT_CADES_SMIME;
  if (ui->padesRadioButton->isChecked())
    return SGN_FORMAT_PADES;
  if (ui->padesGraphicRadioButton->isChecked())
    return SGN_FORMAT_PADES_VISIBLE;
  if (ui->asicRadioButton->isChecked())
    return SGN_FORMAT_ASIC;
  // XAdES is also the answer when no button is checked.
  return SGN_FORMAT_XADES;
}

// Packs the page into the row being left. The change goes to the model only; the store's extension
// mapping is rebuilt from the model in acceptSettings.
void SettingsSignatureWidget::onModelDataSave(QModelIndex& index)
{
  if (!index.isValid() || index.model() != model.get())
    return;
  QStandardItem* item = model->item(index.row(), index.column());
  // A row marked as being removed is not written again.
  if (item == nullptr || item->data(kRemovingRole).toBool())
    return;
  auto entry = item->data(kEntryRole).value<SignatureFileExtProfile>();
  // When the format group is not on screen, its controls do not speak for this row, so the profile
  // keeps its format and packaging. isVisible is also false while a parent widget is hidden.
  if (ui->groupBox_FormatPodpisu->isVisible()) {
    entry.packaging = packagingOnPage();
    entry.format = formatOnPage();
  }
  // The visible-signature switch and the CAdES extension are single settings:
  // the last PAdES or CMS entry saved decides them.
  if (ConfManager* settings = store()) {
    if (entry.format == SGN_FORMAT_PADES_VISIBLE)
      settings->GuiAddGraphSign = true;
    else if (entry.format == SGN_FORMAT_PADES)
      settings->GuiAddGraphSign = false;
    else if (entry.format == SGN_FORMAT_CADES_CMS)
      settings->GuiCadesExtenstion = ui->extensionComboBox->currentData(Qt::UserRole).toLongLong();
  }
  // The profile above is a copy; without this line the edits would be lost.
  item->setData(QVariant::fromValue(entry), kEntryRole);
}

QModelIndex SettingsSignatureWidget::setModelFromFilepath(const QString& path)
{
  return selectExtensionRow(model.get(), ui->listView, path, [this](QModelIndex& index) { onModelDataSet(index); });
}

// Writes format, packaging and form into the record. Call it after acceptSettings, which brings
// sgnForm up to date with the check boxes; until then the form is the one last set by setSgnForm.
void SettingsSignatureWidget::getMVTaskParam(QSharedPointer<MVTaskParam>& task)
{
  if (task.isNull())
    return;
  std::list<QString> references;
  const int rc = coreContext() != nullptr ? mrvGuiCtx->getMessageInfo(task->input, task, references) : -1;
  // A result of 0 means the input was recognised as a message, and its own format then wins over
  // the page's choice. Any other result, including the -1 used without a core context, takes the
  // page's values.
  if (rc != 0) {
    task->signatureFormat = formatOnPage();
    if (task->signatureFormat == SGN_FORMAT_CADES_CMS)
      task->cmsExtension = static_cast<std::int32_t>(ui->extensionComboBox->currentData(Qt::UserRole).toLongLong());
    task->signatureType = packagingOnPage();
  } else {
    // Here the record's packaging and CMS extension are not set from the page, and the format can
    // be SGN_FORMAT_NONE.
    task->signatureFormat = formatOfDetected(task->protectionType, ui->padesGraphicRadioButton->isChecked());
  }
  task->signatureForm = sgnForm;
}

// Shows a record's options without touching the list's profiles. The format button goes first
// because its slot resets the packaging boxes; the record's packaging is applied over that.
void SettingsSignatureWidget::fillParams(QSharedPointer<MVTaskParam>& task)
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
    case SGN_FORMAT_ASIC:
      ui->asicRadioButton->setChecked(true);
      break;
    default:
      ui->xadesRadioButton->setChecked(true);
      break;
  }
  ui->envelopeXmlDocAsBinObjectCheckBox->hide();

  // Only combinations that have a box of their own are handled. For the others, such as PAdES or
  // ASiC, the state left by the format button's slot stands.
  const SgnTypeGui type = task->signatureType;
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
    ui->envelopeXmlDocAsBinObjectCheckBox->show();
  } else if (type == SGN_TYPE_ENVELOPING && format == SGN_FORMAT_CADES_CMS) {
    // Needed because choosing CMS ticks the detached box by default.
    ui->cmsDetachedCheckBox->setChecked(false);
  }
  if (format == SGN_FORMAT_CADES_CMS)
    ui->extensionComboBox->setCurrentIndex(task->cmsExtension == 0 ? 0 : 1);
  setSgnForm(static_cast<int>(task->signatureForm));
}

void SettingsSignatureWidget::setXadesEnvelopedEnabled(bool enabled)
{
  ui->xadesEnvelopedCheckBox->setEnabled(enabled);
}

void SettingsSignatureWidget::enableEditButtons(bool enabled)
{
  ui->addToolButton->setEnabled(enabled);
  ui->deleteToolButton->setEnabled(enabled);
  // The list's other ways of editing follow the buttons.
  ui->listView->contextMenu()->setEnabled(enabled);
  ui->listView->setEditTriggers(enabled ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                                        : QAbstractItemView::NoEditTriggers);
}

// Maps a form to the two boxes: 4 clears both, 5 checks the time-stamp only, 7 checks both. The
// time-stamp box is set first, since its slot clears the long form when it is unchecked.
void SettingsSignatureWidget::setSgnForm(int form)
{
  sgnForm = form;
  const bool timeStamp = form >= kTimeStampForm && form <= kLongForm;
  const bool longForm = form > kTimeStampForm && form <= kLongForm;
  ui->timestampCheckBox->setChecked(timeStamp);
  ui->longFormCheckBox->setEnabled(timeStamp);
  ui->longFormCheckBox->setChecked(longForm);
}

// Blocks the mouse and keyboard focus but keeps the box's normal look, unlike disabling it. Code
// can still change it with setChecked.
void SettingsSignatureWidget::setReadOnly(QCheckBox* box, bool readOnly)
{
  box->setAttribute(Qt::WA_TransparentForMouseEvents, readOnly);
  box->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

// Sets one algorithm option from `box`. The setting takes the value only
// once the core accepted it: a refused hash in the settings file would fail
// the initialisation of every later start. False after the message when the
// core refused the value.
bool SettingsSignatureWidget::setAlgorithm(QComboBox* box, long& setting, long option)
{
  const QVariant data = box->currentData(Qt::UserRole);
  // With no current item the setting's present value is used again.
  const long value = data.isValid() ? static_cast<long>(data.toLongLong()) : setting;
  MRVctx* ctx = coreContext();
  // Without a core there is nothing to refuse the value: it is stored, the message is shown, and
  // true lets acceptSettings carry on.
  if (ctx == nullptr) {
    setting = value;
    QMessageBox message(QMessageBox::Critical, appDisplayName(),
                        tr("Wystąpił błąd podczas zapisu ustawień."), QMessageBox::Ok);
    message.exec();
    return true;
  }
  const int rc = mrvSetOption(ctx, option, value);
  // Results up to 10 count as accepted here; only larger ones stop the save.
  if (rc > 10) {
    QMessageBox::critical(nullptr, appDisplayName(), mrvGuiCtx->getErrorText(rc), QMessageBox::Ok);
    return false;
  }
  setting = value;
  return true;
}

// Saves the page; false keeps the dialog open. Outside settings mode only groups on screen count
// for the row, form and algorithms. If an algorithm is refused, the values stored before that
// point stay, while the extension mapping is left as it was.
bool SettingsSignatureWidget::acceptSettings()
{
  ConfManager* settings = store();
  if (ui->extensionWidget->isVisible() || settingsMode) {
    // The current row has not been left yet, so its edits are still only in the controls. They
    // must enter the model before the mapping is rebuilt from it below. With no current row the
    // call does nothing.
    QModelIndex current = ui->listView->currentIndex();
    onModelDataSave(current);
  }
  if (ui->groupBox_FormaPodpisu->isVisible() || settingsMode) {
    // The boxes can express only 4, 5 and 9: a form 7 shown by setSgnForm comes back as 9. While
    // the group is hidden, sgnForm keeps the number it was given.
    sgnForm = kBesForm;
    if (ui->timestampCheckBox->isChecked())
      sgnForm = ui->longFormCheckBox->isChecked() ? kLongForm : kTimeStampForm;
    // In an operation's dialog the form applies to that operation and does not replace the stored
    // default.
    if (settingsMode && settings != nullptr)
      settings->Timestamp = sgnForm;
  }
  // 0 stands for no commitment and is passed on too, so that unchecking the box clears an earlier
  // choice in both store and core.
  long commitment = 0;
  if (ui->addCommitmentCheckBox->isChecked())
    commitment = ui->commitmentComboBox->currentData(Qt::UserRole).toLongLong();
  if (settings != nullptr) {
    settings->GuiCommitmentType = commitment;
    if (settingsMode)
      settings->GuiCadesExtenstion = ui->extensionComboBox->currentData(Qt::UserRole).toLongLong();
  }
  if (MRVctx* ctx = coreContext())
    (void)mrvSetOption(ctx, kOptCommitmentType, commitment);

  if (ui->groupBox_Algorithms->isVisible() || settingsMode) {
    // setAlgorithm needs a setting to write to; without a store these locals take the value and
    // are dropped.
    long unusedSym = 0, unusedHash = 0;
    long& sym = settings != nullptr ? settings->GuiSym : unusedSym;
    long& hash = settings != nullptr ? settings->GuiHash : unusedHash;
    if (ui->symAlgComboBox->isEnabled() && (ui->symAlgComboBox->isVisible() || settingsMode) &&
        !setAlgorithm(ui->symAlgComboBox, sym, kOptSymAlgo))
      return false;
    if (ui->hashAlgComboBox->isEnabled() && !setAlgorithm(ui->hashAlgComboBox, hash, kOptHashAlgo))
      return false;
  }

  if (settings != nullptr) {
    // Clearing first makes deleted rows disappear from the store; inserting alone would leave them
    // there.
    settings->clearSgnFileExtProfileMapping();
    for (int row = 0; row < model->rowCount(); ++row) {
      auto entry = model->item(row, 0)->data(kEntryRole).value<SignatureFileExtProfile>();
      settings->insertSignatureFileExtProfile(entry);
    }
    settings->GuiEnvelopeXmlDocAsBinary = ui->envelopeXmlDocAsBinObjectCheckBox->isChecked();
    settings->SigningCertificateV2 = ui->useSigningCertificateV2CheckBox->isChecked();
  }
  return true;
}

// ---------------------------------------------------------------- showing and enabling groups

void SettingsSignatureWidget::showOptionsFormaPodpisu(bool show) { ui->groupBox_FormaPodpisu->setVisible(show); }
void SettingsSignatureWidget::enableOptionsFormaPodpisu(bool enable) { ui->groupBox_FormaPodpisu->setEnabled(enable); }
// Hiding this group also makes onModelDataSave leave each profile's format and packaging alone.
void SettingsSignatureWidget::showOptionsFormatPodpisu(bool show) { ui->groupBox_FormatPodpisu->setVisible(show); }
void SettingsSignatureWidget::enableOptionsFormatPodpisu(bool enable)
{
  ui->groupBox_FormatPodpisu->setEnabled(enable);
}

void SettingsSignatureWidget::showOptionsCommitmentType(bool show)
{
  ui->addCommitmentCheckBox->setVisible(show);
  ui->commitmentComboBox->setVisible(show);
}

void SettingsSignatureWidget::enableOptionsCommitmentType(bool enable)
{
  ui->addCommitmentCheckBox->setEnabled(enable);
  // The combo follows its box while the pair is enabled.
  ui->commitmentComboBox->setEnabled(enable && ui->addCommitmentCheckBox->isChecked());
}

void SettingsSignatureWidget::showOptionsFormatRozszerzeniaPodpisu(bool show) { ui->rozszerzenia->setVisible(show); }
void SettingsSignatureWidget::enableOptionsFormatRozszerzeniaPodpisu(bool enable)
{
  ui->rozszerzenia->setEnabled(enable);
}
// In an operation's dialog, hiding this widget also keeps acceptSettings from saving the controls
// into the current row.
void SettingsSignatureWidget::showOptionsRozszerzenie(bool show) { ui->extensionWidget->setVisible(show); }
void SettingsSignatureWidget::enableOptionsRozszerzenie(bool enable) { ui->extensionWidget->setEnabled(enable); }

void SettingsSignatureWidget::showOptionsCadesExtenstion(bool show)
{
  ui->extensionLabel->setVisible(show);
  ui->extensionComboBox->setVisible(show);
}

// ---------------------------------------------------------------- slots of the controls

void SettingsSignatureWidget::on_addCommitmentCheckBox_stateChanged(int state)
{
  ui->commitmentComboBox->setEnabled(state != Qt::Unchecked);
}

void SettingsSignatureWidget::on_timestampCheckBox_toggled(bool checked)
{
  // The long form builds on the time-stamp, so removing the time-stamp clears it. Checking the
  // time-stamp again does not bring it back.
  ui->longFormCheckBox->setEnabled(checked);
  if (!checked)
    ui->longFormCheckBox->setChecked(false);
}

void SettingsSignatureWidget::on_xadesRadioButton_toggled(bool checked)
{
  if (checked) {
    // XAdES starts as enveloping; onModelDataSet and fillParams apply another packaging
    // afterwards.
    ui->xadesGroupBox->setEnabled(true);
    ui->xadesEnvelopingCheckBox->setChecked(true);
    ui->envelopeXmlDocAsBinObjectCheckBox->show();
    showOptionsCadesExtenstion(false);
    return;
  }
  // Clearing the boxes runs their slots, which lift the read-only state, and keeps packagingOnPage
  // from reading a leftover XAdES packaging for another format.
  for (QCheckBox* box : {ui->xadesEnvelopingCheckBox, ui->xadesDetachedCheckBox, ui->xadesEnvelopedCheckBox})
    box->setChecked(false);
  ui->xadesGroupBox->setEnabled(false);
  ui->envelopeXmlDocAsBinObjectCheckBox->hide();
}

// Choosing CMS preselects detached, and leaving it clears the box, which packagingOnPage would
// otherwise still read as detached under another format.
void SettingsSignatureWidget::on_cmsRadioButton_toggled(bool checked)
{
  ui->cmsGroupBox->setEnabled(checked);
  ui->cmsDetachedCheckBox->setEnabled(checked);
  ui->cmsDetachedCheckBox->setChecked(checked);
  showOptionsCadesExtenstion(checked);
  if (checked)
    ui->envelopeXmlDocAsBinObjectCheckBox->hide();
}

namespace {

// S/MIME, PAdES and ASiC use neither the XAdES packaging nor the CMS box.
void noPackaging(Ui_SettingsSignatureWidget& ui)
{
  // After this packagingOnPage sees no box checked: ASiC gives detached through its button, the
  // other formats give enveloping.
  for (QCheckBox* box : {ui.xadesEnvelopingCheckBox, ui.xadesDetachedCheckBox, ui.xadesEnvelopedCheckBox,
                         ui.cmsDetachedCheckBox})
    box->setChecked(false);
  ui.xadesGroupBox->setEnabled(false);
  ui.cmsGroupBox->setEnabled(false);
  ui.cmsDetachedCheckBox->setEnabled(false);
  ui.extensionLabel->hide();
  ui.extensionComboBox->hide();
  ui.envelopeXmlDocAsBinObjectCheckBox->hide();
}

}  // namespace

void SettingsSignatureWidget::on_smimeRadioButton_toggled(bool checked)
{
  if (checked)
    noPackaging(*ui);
}

void SettingsSignatureWidget::on_padesRadioButton_toggled(bool checked)
{
  if (checked)
    noPackaging(*ui);
}

void SettingsSignatureWidget::on_padesGraphicRadioButton_toggled(bool checked)
{
  if (checked)
    noPackaging(*ui);
}

void SettingsSignatureWidget::on_asicRadioButton_toggled(bool checked)
{
  if (checked)
    noPackaging(*ui);
}

// Makes the three XAdES check boxes behave like radio buttons. Checking detached while enveloping
// is checked unchecks enveloping, whose own slot re-enters here with false, makes that box
// clickable again and returns, so the calls end there.
void SettingsSignatureWidget::xadesPackagingChecked(QCheckBox* box, bool checked)
{
  if (!checked) {
    setReadOnly(box, false);
    return;
  }
  for (QCheckBox* other : {ui->xadesEnvelopingCheckBox, ui->xadesDetachedCheckBox, ui->xadesEnvelopedCheckBox})
    if (other != box)
      other->setChecked(false);
  // The checked box cannot be clicked off, so one packaging stays chosen; the user changes it by
  // checking another box.
  setReadOnly(box, true);
  ui->envelopeXmlDocAsBinObjectCheckBox->setVisible(box == ui->xadesEnvelopingCheckBox);
}

void SettingsSignatureWidget::on_xadesEnvelopingCheckBox_toggled(bool checked)
{
  xadesPackagingChecked(ui->xadesEnvelopingCheckBox, checked);
}

void SettingsSignatureWidget::on_xadesEnvelopedCheckBox_toggled(bool checked)
{
  xadesPackagingChecked(ui->xadesEnvelopedCheckBox, checked);
}

void SettingsSignatureWidget::on_xadesDetachedCheckBox_toggled(bool checked)
{
  xadesPackagingChecked(ui->xadesDetachedCheckBox, checked);
}

void SettingsSignatureWidget::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    // retranslateUi renews the texts from the form file; the commitment items were added in code
    // and need the second call.
    ui->retranslateUi(this);
    retranslate();
  }
  QWidget::changeEvent(event);
}
