#pragma once
// The renewal's PIN conversations answered from a script: each modal dialog
// that opens takes the next step (a PIN typed and accepted, a rejection, or
// a Yes or No in a message box); what opened is recorded by class, with the
// texts of the message boxes and the PIN dialogs' window titles.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <deque>
#include <string>
#include <vector>

#include "gui_support.h"

namespace rezedetest {

struct Step {
  enum Kind { Type, Reject, Yes, No } kind;
  QString pin;  // for Type
};
inline Step typed(const char* pin) { return {Step::Type, QString::fromUtf8(pin)}; }
inline Step rejected() { return {Step::Reject, QString()}; }
inline Step yes() { return {Step::Yes, QString()}; }
inline Step no() { return {Step::No, QString()}; }

class ScriptedAnswers {
public:
  explicit ScriptedAnswers(std::vector<Step> steps)
      : steps_(steps.begin(), steps.end()), answerer_([this](QWidget* w) { answer(w); })
  {
  }
  // Class names of the modal windows in the order they opened.
  std::vector<std::string> seen;
  std::vector<QString> titles;  // of the dialogs other than message boxes
  std::vector<QString> texts;   // of the message boxes
  std::size_t left() const { return steps_.size(); }

private:
  void answer(QWidget* w)
  {
    const std::string name = w->metaObject()->className();
    // The wait box of a login with a PIN held already asks nothing.
    if (name == "PleaseWaitDialog")
      return;
    seen.push_back(name);
    // The phone confirmation only shows while the login runs.
    if (name == "TolvoAcceptOnDeviceDialog")
      return;
    if (steps_.empty()) {
      ADD_FAILURE() << "unexpected " << name;
      if (auto* d = qobject_cast<QDialog*>(w))
        d->reject();
      return;
    }
    const Step s = steps_.front();
    steps_.pop_front();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      texts.push_back(box->text());
      QAbstractButton* b = box->button(s.kind == Step::Yes ? QMessageBox::Yes : QMessageBox::No);
      EXPECT_TRUE(s.kind == Step::Yes || s.kind == Step::No) << "a box where a PIN was scripted: "
                                                             << box->text().toStdString();
      if (b != nullptr)
        b->click();
      else
        box->reject();
      return;
    }
    titles.push_back(w->windowTitle());
    auto* d = qobject_cast<QDialog*>(w);
    ASSERT_NE(nullptr, d) << name;
    EXPECT_TRUE(s.kind == Step::Type || s.kind == Step::Reject) << "a PIN dialog where an answer was scripted";
    if (s.kind == Step::Type) {
      auto* edit = d->findChild<QLineEdit*>();
      ASSERT_NE(nullptr, edit);
      // A copy of its own: the dialog wipes its entry's buffer when it goes.
      edit->setText(QString(s.pin.constData(), s.pin.size()));
      d->accept();
    } else {
      d->reject();
    }
  }
  std::deque<Step> steps_;
  guitest::ModalAnswerer answerer_;
};

}  // namespace rezedetest
