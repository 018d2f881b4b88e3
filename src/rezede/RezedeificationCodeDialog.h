#pragma once
// Takes the recertification code the certification authority gave the
// holder and, optionally, the code of the partner point serving the holder.
#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

class RezedeificationCodeDialog : public QDialog {
  Q_OBJECT
public:
  explicit RezedeificationCodeDialog(QWidget* parent = nullptr);
  ~RezedeificationCodeDialog() override;

  // Both trimmed of surrounding blanks.
  QString getRezedeificationCode() const;
  QString getPokCode() const;

protected:
  void done(int result) override;

private:
  QLineEdit* m_code = nullptr;
  QLineEdit* m_pokCode = nullptr;
  QPushButton* m_next = nullptr;
};
