#pragma once
// The application's message box: the program's display name as title and the
// application's icon.
#include <QMessageBox>

// The program's display name, the title of the plain message boxes.
inline constexpr const char APP_DISPLAY_NAME[] = "Morvelan Signer";

class MorvelanMessageBox : public QMessageBox {
  Q_OBJECT
public:
  MorvelanMessageBox(Icon icon, const QString& text, StandardButtons buttons = Ok, QWidget* parent = nullptr);
};
