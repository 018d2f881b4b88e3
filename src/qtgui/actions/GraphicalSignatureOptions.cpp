/*
 * Draws and redraws the preview of a signature's appearance and turns the user's choice into the
 * stored options. A change of logo passes through logoCanBeLoaded(), which refreshes logoImage;
 * makeRightImg() and makeLeftImg() then build the two halves, showBothImgs() joins them, and
 * updatePathLabel() brings the widgets into line with the result. That order matters, since each
 * step reads what the earlier ones left in the shared images and check boxes. Nothing is written
 * until ok(); the stored choice is read back once, during construction.
 */
#include "actions/GraphicalSignatureOptions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "actions/GraphicalSignatureOptionsFile.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/InstallPaths.h"
#include "mainwindow/ConfManager.h"
#include "mainwindow/GuiConstants.h"
#include "mainwindow/MorvelanMessageBox.h"
#include "ui_GraphicalSignatureOptions.h"

namespace {

// A raster logo larger than this is not decoded.
constexpr int kMaxLogoSide = 16384;
// Both limits apply: 16384 x 4096 is exactly this many pixels and passes, while 16384 x 16384
// keeps to the side limit but has four times too many.
constexpr qint64 kMaxLogoPixels = 64LL * 1024 * 1024;

// The suffix alone picks the decoder in loadLogo(), in either case, so "A.SVG" goes to the SVG
// renderer.
bool isSvgPath(const QString& path) { return path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive); }

// `source` scaled into `target` keeping its aspect ratio, centred.
QRectF fitCentred(const QSizeF& source, const QRectF& target)
{
  // A size without area has no aspect ratio to keep, so the whole target is used.
  if (source.isEmpty())
    return target;
  QSizeF size = source;
  // For example, 100 x 50 in a 306 x 264 target becomes 306 x 153 and is placed 55.5 down from the
  // top.
  size.scale(target.size(), Qt::KeepAspectRatio);
  return QRectF(target.x() + (target.width() - size.width()) / 2, target.y() + (target.height() - size.height()) / 2,
                size.width(), size.height());
}

// The logo at `path`: an SVG drawing rendered into a transparent image of
// `box` keeping its aspect ratio, any other file decoded as an image (the
// format from its content). False, `out` untouched, when it does not load.
bool loadLogo(const QString& path, const QSize& box, QImage& out)
{
  if (path.isEmpty())
    return false;
  if (isSvgPath(path)) {
    // No file there (the default logo of a language without one): no logo,
    // and nothing for the SVG reader to complain about.
    if (!QFileInfo(path).isFile())
      return false;
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
      return false;
    QImage image(box, QImage::Format_ARGB32);
    if (image.isNull())
      return false;
    // A new QImage holds uninitialised pixels, which would show wherever the drawing leaves gaps.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    renderer.render(&painter, fitCentred(renderer.defaultSize(), QRectF(image.rect())));
    painter.end();
    out = image;
    return true;
  }
  QImageReader reader(path);
  // The size is asked for before read(), so that an oversized picture is turned away before its
  // pixels are decoded.
  const QSize declared = reader.size();
  if (declared.isValid() && (declared.width() > kMaxLogoSide || declared.height() > kMaxLogoSide ||
                             static_cast<qint64>(declared.width()) * declared.height() > kMaxLogoPixels))
    return false;
  QImage image = reader.read();
  if (image.isNull())
    return false;
  out = image;
  return true;
}

}  // namespace

// An empty optionsFilePath records that no private folder could be had; exec() acts on it later,
// since a constructor cannot refuse to run the dialog.
GraphicalSignatureOptions::GraphicalSignatureOptions(QString signerName, bool seal, QWidget* parent)
    : QDialog(parent), ui(new Ui_GraphicalSignatureOptions), signerName(std::move(signerName)), seal(seal)
{
  optionsFilePath = QDir::toNativeSeparators(graphicalsignature::optionsFilePath(true));
  ui->setupUi(this);
  if (parent != nullptr)
    setWindowTitle(parent->windowTitle());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setAttribute(Qt::WA_DeleteOnClose);
  connect(ui->logoSelectButton, &QPushButton::clicked, this, &GraphicalSignatureOptions::selectLogoClicked);
  connect(ui->OkButton, &QPushButton::clicked, this, &GraphicalSignatureOptions::ok);
  // The check boxes are connected through clicked, which setChecked() does not emit. The code
  // below can therefore change a box without re-entering these slots.
  connect(ui->logo_checkBox, &QCheckBox::clicked, this, &GraphicalSignatureOptions::onLogoCheckBoxChanged);
  connect(ui->electronic_signature_text_checkBox, &QCheckBox::clicked, this,
          &GraphicalSignatureOptions::onElectronicSignatureTextCheckBoxChanged);
  // Needs the widgets from setupUi() and the signerName and seal members, all of which the first
  // preview reads.
  setUpInitSettings();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
GraphicalSignatureOptions::~GraphicalSignatureOptions() = default;

int GraphicalSignatureOptions::exec()
{
  if (optionsFilePath.isEmpty()) {
    sayNoPrivateFolder();
    setResult(Rejected);
    // QDialog::exec(), which would have deleted the dialog, is not reached on this path. Deletion
    // is deferred because this method is still running on the object.
    if (testAttribute(Qt::WA_DeleteOnClose))
      deleteLater();
    return Rejected;
  }
  return QDialog::exec();
}

void GraphicalSignatureOptions::done(int result)
{
  QDialog::done(result);
  // exec() clears the attribute while it runs and deletes the dialog itself.
  if (testAttribute(Qt::WA_DeleteOnClose))
    deleteLater();
}

void GraphicalSignatureOptions::sayNoPrivateFolder()
{
  // Before exec() shows the dialog, the message box hangs on the parent window; when called from
  // ok(), it hangs on the dialog itself.
  MorvelanMessageBox box(QMessageBox::Critical, appDisplayName(),
                         tr("Nie można użyć prywatnego folderu programu na ustawienia wyglądu podpisu (folder "
                            "\"MORVELAN\" dostępny tylko dla bieżącego użytkownika). Podpisy nie zostaną złożone."),
                         QMessageBox::Ok, isVisible() ? this : parentWidget());
  box.exec();
}

void GraphicalSignatureOptions::setUpInitSettings()
{
  // The preview takes its width from the layout, so the layout is set up
  // before the first preview is drawn.
  layout()->activate();
  setFixedSize(size());
  leftImage = makeSignInBorder(imageWidth, imageHeight, -1, QString(), QString(), QString(), QString());
  lookForLastUsedSettings();
  refreshAll();
  // The preview is fixed at its drawn size: the dialog grows to hold it.
  setFixedSize(size().expandedTo(layout()->totalMinimumSize()));
}

// The load comes first because it refreshes logoImage and decides the width of the text block. The
// label update comes last because it may untick the logo, force the text on and redraw.
void GraphicalSignatureOptions::refreshAll()
{
  const bool loaded = logoCanBeLoaded();
  makeRightImg(loaded);
  makeLeftImg();
  showBothImgs(loaded);
  updatePathLabel(loaded);
}

// The first stored line is "false" or the logo's path, and the second is the text flag. Without
// stored options the default logo is tried.
void GraphicalSignatureOptions::lookForLastUsedSettings()
{
  QStringList lines;
  bool useDefault = true;
  if (graphicalsignature::readOptions(lines) && !lines.isEmpty()) {
    // With the logo off, logoPath stays empty and the stored text flag is ignored: the text is
    // switched on and locked.
    if (lines.first() == QLatin1String("false")) {
      ui->logo_checkBox->setChecked(false);
      ui->electronic_signature_text_checkBox->setChecked(true);
      ui->electronic_signature_text_checkBox->setEnabled(false);
      return;
    }
    // Decoded only to test that the stored file still loads; logoImage is filled further down from
    // whichever path wins.
    QImage stored;
    if (loadLogo(lines.first(), QSize(imageWidth, imageHeight), stored)) {
      // A logo of the default folder (another language's) gives way to the
      // current language's.
      const QString folder = QFileInfo(lines.first()).absolutePath();
      const QString defaultFolder = QFileInfo(getDefaultLogoPath()).absolutePath();
      if (folder.compare(defaultFolder, Qt::CaseInsensitive) != 0) {
        logoPath = lines.first();
        useDefault = false;
      }
    }
    // A missing second line counts as text shown.
    ui->electronic_signature_text_checkBox->setChecked(lines.size() < 2 || lines.at(1) == QLatin1String("true"));
    ui->electronic_signature_text_checkBox->setEnabled(ui->logo_checkBox->isChecked());
  }
  if (useDefault)
    logoPath = getDefaultLogoPath();
  if (loadLogo(logoPath, QSize(imageWidth, imageHeight), logoImage)) {
    ui->logo_checkBox->setChecked(true);
    updatePathLabel(true);
  } else {
    ui->logo_checkBox->setChecked(false);
  }
}

// A ticked logo /a/b.png with text is stored as the lines "/a/b.png" and "true". A ticked logo
// that no longer loads is stored as an empty first line, which lookForLastUsedSettings() answers
// with the default logo.
bool GraphicalSignatureOptions::saveCurrentOptInFile()
{
  QString first = QStringLiteral("false");
  if (ui->logo_checkBox->isChecked())
    first = logoCanBeLoaded() ? logoPath : QString();
  return graphicalsignature::writeOptions(first, ui->electronic_signature_text_checkBox->isChecked());
}

// More than a query: each call with a path and a ticked box decodes the file again and, on
// success, replaces logoImage. With the box unticked it returns false and leaves logoImage alone.
bool GraphicalSignatureOptions::logoCanBeLoaded()
{
  if (logoPath.isEmpty() || !ui->logo_checkBox->isChecked())
    return false;
  if (isSvgPath(logoPath))
    return loadLogo(logoPath, QSize(imageWidth, imageHeight), logoImage);
  // A failed raster load leaves no logo to draw.
  if (!loadLogo(logoPath, QSize(imageWidth, imageHeight), logoImage)) {
    logoImage = QImage();
    return false;
  }
  return true;
}

// Builds the name from the language code alone; whether such a file exists is found out when
// loadLogo() tries it. Without a GUI context the code is empty.
QString GraphicalSignatureOptions::getDefaultLogoPath() const
{
  const QString language = mrvGuiCtx != nullptr ? mrvGuiCtx->getLanguage() : QString();
  return QDir::toNativeSeparators(
      installpaths::find(QStringLiteral("data/images/dalvon_") + language + QStringLiteral(".svg")));
}

QImage GraphicalSignatureOptions::makeSignInBorder(double width, double height, int borderCount,
                                                   const QString& line1, const QString& line2, const QString& line3,
                                                   const QString& line4) const
{
  // The dialog draws no frame (borderCount is always -1).
  (void)borderCount;
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB32);
  if (image.isNull())
    return image;
  image.fill(Qt::white);
  // An empty first line asks for a plain white area. This is how an unticked text box, or a
  // preview with nothing to show, gets its image.
  if (line1.isEmpty())
    return image;
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
#ifndef MORVELAN_TOLVOCONFIGURATION
  QSvgRenderer renderer;
  // The drawing is fitted by its view box, so the text keeps its proportions in both the single
  // and the double width.
  if (MrvGuiCtx::createSVGFromText(line1, line2, line3, line4, &renderer))
    renderer.render(&painter, fitCentred(renderer.viewBoxF().size(), QRectF(image.rect())));
#else
  painter.setPen(Qt::black);
  painter.drawText(image.rect(), Qt::AlignCenter,
                   line1 + QLatin1Char('\n') + line2 + QLatin1Char('\n') + line3 + QLatin1Char('\n') + line4);
#endif
  painter.end();
  return image;
}

void GraphicalSignatureOptions::makeLeftImg()
{
  QImage canvas = makeSignInBorder(imageWidth, imageHeight, -1, QString(), QString(), QString(), QString());
  if (!logoImage.isNull()) {
    // A 612 x 264 logo shrinks to 306 x 132 and sits 66 pixels down. An SVG logo was already
    // rendered at the full 306 x 264, so it is not resized here.
    const QImage scaled = logoImage.scaled(imageWidth, imageHeight, Qt::KeepAspectRatio, Qt::FastTransformation);
    QPainter painter(&canvas);
    painter.drawImage((imageWidth - scaled.width()) / 2, (imageHeight - scaled.height()) / 2, scaled);
  }
  leftImage = canvas;
}

void GraphicalSignatureOptions::makeRightImg(bool logoShown)
{
  QString line1;
  if (ui->electronic_signature_text_checkBox->isChecked())
    line1 = seal ? QObject::tr("Pieczęć elektroniczna złożona przez") : QObject::tr("Podpisany elektronicznie przez");
  // The signer's name is known only once the key is open (a key file's
  // certificate is read with its password, asked after the placement): until
  // then its field shows what it will hold, as the date and time do.
  QString name = signerName;
  if (name.trimmed().isEmpty())
    name = seal ? tr("<nazwa właściciela pieczęci>") : tr("<imię i nazwisko podpisującego>");
  // Without a logo the text takes both halves, 612 instead of 306 pixels, so the block is as wide
  // as the joined preview.
  rightImage = makeSignInBorder(logoShown ? imageWidth : 2 * imageWidth, imageHeight, -1, line1, name,
                                QObject::tr("<dd.mm.rrrr>"), QObject::tr("<hh:mm:ss>"));
}

// Uses the images as they were last made, so the caller rebuilds whichever half has changed first.
void GraphicalSignatureOptions::showBothImgs(bool logoShown)
{
  const bool text = ui->electronic_signature_text_checkBox->isChecked();
  QImage preview;
  if (text && logoShown) {
    preview = QImage(2 * imageWidth, imageHeight, QImage::Format_RGB32);
    preview.fill(Qt::white);
    QPainter painter(&preview);
    painter.drawImage(0, 0, leftImage);
    painter.drawImage(imageWidth, 0, rightImage);
  } else if (text) {
    preview = rightImage;
  } else if (logoShown) {
    preview = leftImage;
  } else {
    preview = makeSignInBorder(imageWidth, imageHeight, -1, QString(), QString(), QString(), QString());
  }
  const int w = ui->label->width();
  // The label keeps the ratio of a single half whatever is shown: at a width of 400 it is 345
  // high, and a joined 612 x 264 preview fills the width at about 172 high.
  const int h = static_cast<int>(w * (static_cast<float>(imageHeight) / static_cast<float>(imageWidth)));
  const QImage scaled = preview.scaled(w, h, Qt::KeepAspectRatio, Qt::FastTransformation);
  ui->label->setFixedSize(w, h);
  ui->label->setPixmap(QPixmap::fromImage(scaled));
}

// Has the last word on the widgets: a logo that did not load is unticked here, and the logo's
// state then decides the button, the thumbnail and whether the text may be switched off.
void GraphicalSignatureOptions::updatePathLabel(bool loaded)
{
  if (!loaded && ui->logo_checkBox->isChecked())
    ui->logo_checkBox->setChecked(false);
  const bool logo = ui->logo_checkBox->isChecked();
  ui->logoSelectButton->setEnabled(logo);
  ui->logo_path_label->setVisible(logo);
  // The logo is shown as a small picture: its file's path (an install
  // folder for the default logo) is no text for the user.
  QImage thumbnail;
  if (logo && loadLogo(logoPath, QSize(96, 48), thumbnail))
    ui->logo_path_label->setPixmap(QPixmap::fromImage(thumbnail));
  else
    ui->logo_path_label->clear();
  // Without a logo the text is always there: a signature that shows nothing
  // cannot be chosen.
  QCheckBox* text = ui->electronic_signature_text_checkBox;
  text->setEnabled(logo);
  if (!logo && !text->isChecked()) {
    text->setChecked(true);
    // The preview was drawn while the text was still off, so it is made again.
    makeRightImg(false);
    showBothImgs(false);
  }
}

void GraphicalSignatureOptions::selectLogoClicked()
{
  QFileDialog::Options options;
  // Without a context or settings to ask, Qt's own file dialog is used.
  if (mrvGuiCtx == nullptr || mrvGuiCtx->settings == nullptr || mrvGuiCtx->settings->DontUseNativeFileDialogs)
    options |= QFileDialog::DontUseNativeDialog;
  logoPath = QFileDialog::getOpenFileName(this, tr("Select File"), QStringLiteral("/home/"),
                                          tr("Files (*.png *.jpg *.jpeg, *.svg)"), nullptr, options);
  const bool loaded = logoCanBeLoaded();
  if (!ui->logo_checkBox->isChecked() || loaded) {
    makeRightImg(loaded);
    makeLeftImg();
    showBothImgs(loaded);
    updatePathLabel(loaded);
  }
}

void GraphicalSignatureOptions::setDeafultLogo()
{
  logoPath = getDefaultLogoPath();
  if (ui->logo_checkBox->isChecked()) {
    const bool loaded = logoCanBeLoaded();
    // The load does not change the check box, so inside this branch the test comes down to whether
    // the logo loaded.
    if (!ui->logo_checkBox->isChecked() || loaded) {
      makeRightImg(loaded);
      makeLeftImg();
      showBothImgs(loaded);
      updatePathLabel(loaded);
    }
  }
}

// Ticking the box goes back to the default logo, replacing a path chosen earlier; if that logo
// does not load, the user is asked for a file at once.
void GraphicalSignatureOptions::onLogoCheckBoxChanged()
{
  ui->electronic_signature_text_checkBox->setEnabled(ui->logo_checkBox->isChecked());
  if (ui->logo_checkBox->isChecked()) {
    ui->logoSelectButton->setEnabled(true);
    setDeafultLogo();
    if (!logoCanBeLoaded()) {
      ui->logo_checkBox->setChecked(true);
      selectLogoClicked();
    }
  } else {
    // Set before the redraw, because makeRightImg() and showBothImgs() read this box.
    ui->electronic_signature_text_checkBox->setChecked(true);
    makeRightImg(false);
    showBothImgs(false);
    ui->logoSelectButton->setEnabled(true);
  }
  // Settles both branches: if the file choice was cancelled, logoPath is empty and the logo is
  // unticked again. It also sets the final state of the select button.
  updatePathLabel(logoCanBeLoaded());
}

// The left half does not depend on the text, so only the right one is rebuilt.
void GraphicalSignatureOptions::onElectronicSignatureTextCheckBoxChanged()
{
  const bool logo = ui->logo_checkBox->isChecked();
  makeRightImg(logo);
  showBothImgs(logo);
}

void GraphicalSignatureOptions::ok()
{
  // The folder is checked again: it may have been replaced while the dialog
  // was open.
  if (graphicalsignature::optionsFolder(true).isEmpty()) {
    sayNoPrivateFolder();
    // done() is called directly because reject() would ask the user to confirm a cancel.
    done(Rejected);
    return;
  }
  saveCurrentOptInFile();
  accept();
}

void GraphicalSignatureOptions::cancel()
{
  MorvelanMessageBox box(QMessageBox::Question, appDisplayName(),
                         tr("Czy chcesz anulować wszystkie podpisy?"), QMessageBox::Yes | QMessageBox::No, this);
  if (box.exec() == QMessageBox::Yes)
    QDialog::reject();
}

// QDialog sends the Escape key and the window's close button here, so they ask for confirmation
// too.
void GraphicalSignatureOptions::reject() { cancel(); }
