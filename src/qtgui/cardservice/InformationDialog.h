#pragma once
// The message dialog of the recertification steps: a text (and, in the second
// form, a heading above it), an optional picture, an optional break button
// and a next button whose caption tells what comes next. Accepted means
// next, rejected means break (or the window's close button). The keyboard
// only goes forward: Return and Enter act as next, every other key, Escape
// included, does nothing.
#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class InformationDialog;
}
class QKeyEvent;

class InformationDialog : public QDialog {
  Q_OBJECT
public:
  enum ButtonType : int { ButtonNext = 0, ButtonOk = 1, ButtonFinish = 2, ButtonRetry = 3, ButtonNone = 4 };
  enum IconType : int {
    IconNone = 0,
    IconCard = 1,
    IconDocumentSign = 2,
    IconOk = 3,
    IconCertificate = 4,
    IconWarning = 5,
    IconTolvoLogo = 6
  };

  // The plain form: `title` becomes the window title unless it is the
  // program's display name; no heading; sized to its contents and centred
  // on `parent` when given. ButtonNone hides the next button.
  InformationDialog(const QString& title, const QString& text, ButtonType button, IconType icon,
                    QWidget* parent = nullptr, bool showBreak = false);
  // With `heading` above the text in the form's large font; keeps the form's
  // size and place. ButtonNone leaves the next button as "Dalej".
  InformationDialog(const QString& title, const QString& heading, const QString& text, ButtonType button,
                    IconType icon, QWidget* parent = nullptr, bool showBreak = false);
  ~InformationDialog() override;

  // The picture beside the text, and the layout that goes with it; values
  // outside the enumeration change nothing.
  void setIcon(IconType icon);

protected:
  void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
  void on_nextButton_clicked();
  void on_breakButton_clicked();

private:
  void setUpForm(const QString& title);
  // The next button's caption for values 0 to 3; false for any other.
  bool setNextCaption(ButtonType button);

  std::unique_ptr<Ui::InformationDialog> ui;
};
