#pragma once
// The main dialog of the recertification program, run modally by the entry.
// For now it holds its start page: the program's name and the way out.
#include <QDialog>
#include <QString>

class QLabel;
class QToolButton;

class RezedeMainWindow : public QDialog {
  Q_OBJECT
public:
  explicit RezedeMainWindow(const QString& title, QWidget* parent = nullptr);
  ~RezedeMainWindow() override;

private:
  QLabel* m_heading = nullptr;
  QToolButton* m_closeButton = nullptr;
};
