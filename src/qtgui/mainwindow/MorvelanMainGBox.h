#pragma once
// The main window's panel of large picture buttons: one group (basic,
// advanced, cards) at a time; each click opens an action dialog through the
// application object, a card window after a card check, a companion program
// or the time-stamp service's login data.
#include <QGroupBox>
#include <QString>

class Ui_MorvelanMainGBox;

class MorvelanMainGBox : public QGroupBox {
  Q_OBJECT
public:
  explicit MorvelanMainGBox(QWidget* parent = nullptr);
  ~MorvelanMainGBox() override;

  // The application object (MorvelanSignatureGui), not owned.
  void setApp(QObject* app);

public Q_SLOTS:
  // 1 basic, 0 advanced, 2 cards; any other value changes nothing.
  void showView(int view);

Q_SIGNALS:
  void mainWindowVisibleRequest(bool visible);

private:
  Ui_MorvelanMainGBox* ui = nullptr;
  QObject* app = nullptr;
};
