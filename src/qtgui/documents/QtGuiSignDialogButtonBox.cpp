#include "documents/QtGuiSignDialogButtonBox.h"

#include <QPushButton>

namespace {
struct ButtonRow {
  QtGuiSignDialogButtonBox::ButtonType type;
  QDialogButtonBox::ButtonRole role;
  bool autoDefault;
};
// In the order the box lays them out.
const ButtonRow kRows[] = {
    {QtGuiSignDialogButtonBox::Options, QDialogButtonBox::ResetRole, false},
    {QtGuiSignDialogButtonBox::Cancel, QDialogButtonBox::RejectRole, false},
    {QtGuiSignDialogButtonBox::Close, QDialogButtonBox::RejectRole, false},
    {QtGuiSignDialogButtonBox::Next, QDialogButtonBox::ActionRole, true},
    {QtGuiSignDialogButtonBox::Verify, QDialogButtonBox::ActionRole, false},
};
}  // namespace

QtGuiSignDialogButtonBox::QtGuiSignDialogButtonBox(QWidget* parent) : QDialogButtonBox(Qt::Horizontal, parent)
{
  setContentsMargins(0, 5, 0, 5);
  QList<ButtonType> all{Options, Cancel, Close, Next, Verify};
  buildButtonBox(all);
}

QtGuiSignDialogButtonBox::~QtGuiSignDialogButtonBox() = default;

QPushButton*& QtGuiSignDialogButtonBox::slot(ButtonType type)
{
  switch (type) {
    case Options: return optionsButton;
    case Cancel: return cancelButton;
    case Next: return nextButton;
    case Close: return closeButton;
    case Verify: break;
  }
  return verifyButton;
}

QPushButton* QtGuiSignDialogButtonBox::button(ButtonType type) const
{
  switch (type) {
    case Options: return optionsButton;
    case Cancel: return cancelButton;
    case Next: return nextButton;
    case Close: return closeButton;
    case Verify: return verifyButton;
  }
  return nullptr;
}

void QtGuiSignDialogButtonBox::buildButtonBox(QList<ButtonType>& types)
{
  for (ButtonType type : types) {
    if (static_cast<unsigned>(type) > Verify)
      continue;
    QPushButton*& b = slot(type);
    if (b != nullptr)
      continue;
    switch (type) {
      case Options: b = new QPushButton(tr("&Opcje...")); break;
      case Cancel: b = new QPushButton(tr("&Anuluj")); break;
      case Next: b = new QPushButton(tr("&Dalej >")); break;
      case Close: b = new QPushButton(tr("&Zamknij")); break;
      case Verify: b = new QPushButton(tr("&Weryfikuj")); break;
    }
  }
  for (const ButtonRow& row : kRows) {
    QPushButton* b = button(row.type);
    if (b == nullptr)
      continue;
    addButton(b, row.role);
    b->setAutoDefault(row.autoDefault);
    b->setMaximumHeight(27);
  }
}

void QtGuiSignDialogButtonBox::setButtonVisible(ButtonType type, bool visible)
{
  if (static_cast<unsigned>(type) > Verify)
    return;
  QPushButton* b = button(type);
  if (b == nullptr)
    return;
  b->setVisible(visible);
  // Enter goes to the step forward that is shown (Next, else Verify), and
  // to Cancel only when no such step is: a Cancel shown after Verify took
  // the default from it, so that Enter cancelled a wizard.
  QPushButton* chosen = nullptr;
  for (QPushButton* candidate : {nextButton, verifyButton, cancelButton})
    if (chosen == nullptr && candidate != nullptr && !candidate->isHidden())
      chosen = candidate;
  for (QPushButton* each : {nextButton, verifyButton, cancelButton})
    if (each != nullptr)
      each->setDefault(each == chosen);
}

void QtGuiSignDialogButtonBox::setButtonEnabled(ButtonType type, bool enabled)
{
  if (static_cast<unsigned>(type) > Verify)
    return;
  if (QPushButton* b = button(type))
    b->setEnabled(enabled);
}

void QtGuiSignDialogButtonBox::setOptionsAvailable(bool available) { setButtonVisible(Options, available); }

void QtGuiSignDialogButtonBox::switchToActionStartView()
{
  setButtonVisible(Options, true);
  setButtonVisible(Cancel, true);
  setButtonVisible(Next, true);
  setButtonVisible(Close, false);
  setButtonVisible(Verify, false);
}

void QtGuiSignDialogButtonBox::switchToActionEndView()
{
  setButtonVisible(Options, false);
  setButtonVisible(Cancel, false);
  setButtonVisible(Next, false);
  setButtonVisible(Close, true);
}
