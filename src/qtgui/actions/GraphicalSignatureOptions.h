#pragma once
// The modal dialog in which the user chooses what the visible signature
// shows: a logo on the left, the text block on the right, or both. It shows
// a preview and, on OK, writes the choice to the options file, which the
// engine reads when it draws each signature's image; the same file brings
// the choice back next time. The default logo follows the GUI language.
//
// The options file lives in the user's private folder (see
// GraphicalSignatureOptionsFile.h); where that folder cannot be had the
// dialog says so and ends Rejected, since another user could otherwise
// choose the logo in this user's signature.
#include <QDialog>
#include <QImage>
#include <QString>

#include <memory>

class Ui_GraphicalSignatureOptions;

class GraphicalSignatureOptions : public QDialog {
  Q_OBJECT
public:
  // The dialog deletes itself when closed: build it with new.
  GraphicalSignatureOptions(QString signerName, bool seal, QWidget* parent);
  ~GraphicalSignatureOptions() override;

  // Accepted after OK (the options were written), Rejected after a
  // confirmed cancel or without a private folder for the options.
  int exec() override;
  // Shown without exec(), the dialog deletes itself once it is done.
  void done(int result) override;

  // The logo file's path as chosen now (empty when none).
  const QString& currentLogoPath() const { return logoPath; }

public Q_SLOTS:
  void selectLogoClicked();
  void onLogoCheckBoxChanged();
  void onElectronicSignatureTextCheckBoxChanged();
  void setDeafultLogo();
  void ok();
  void cancel();
  void reject() override;

private:
  void setUpInitSettings();
  void lookForLastUsedSettings();
  bool saveCurrentOptInFile();
  bool logoCanBeLoaded();
  QString getDefaultLogoPath() const;
  QImage makeSignInBorder(double width, double height, int borderCount, const QString& line1, const QString& line2,
                          const QString& line3, const QString& line4) const;
  void makeLeftImg();
  void makeRightImg(bool logoShown);
  void showBothImgs(bool logoShown);
  void updatePathLabel(bool loaded);
  void refreshAll();
  void sayNoPrivateFolder();

  std::unique_ptr<Ui_GraphicalSignatureOptions> ui;
  QImage leftImage;
  QImage rightImage;
  QImage logoImage;
  QString logoPath;
  QString optionsFilePath;
  QString signerName;
  bool seal;
  int imageWidth = 306;
  int imageHeight = 264;
};
