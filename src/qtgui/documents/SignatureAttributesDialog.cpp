#include "documents/SignatureAttributesDialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QList>
#include <QPair>
#include <QScreen>
#include <QScrollBar>
#include <QTextCursor>
#include <QWindow>

#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "ui_SignatureAttributesDialog.h"

namespace {

// The height of the screen the dialog is on (the primary one before it is
// shown); 0 without a screen.
int desktopHeight(const QWidget* w)
{
  const QWindow* window = w->windowHandle();
  const QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->geometry().height() : 0;
}

}  // namespace

SignatureAttributesDialog::SignatureAttributesDialog(QWidget* parent)
    : QDialog(parent), ui(new Ui_SignatureAttributesDialog)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  ui->signAttrTextEdit->setTabStopDistance(10);
  connect(ui->buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(ui->buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // No window flags: a parentless dialog then is a plain top-level window. A
  // dialog given a parent keeps its dialog flag, or it would be embedded in
  // the parent instead of opening a window of its own.
  setWindowFlags(parent != nullptr ? Qt::Dialog : Qt::WindowFlags());
  customAdjust();
}

SignatureAttributesDialog::~SignatureAttributesDialog() = default;

bool SignatureAttributesDialog::buildView(const SigInfo* signature)
{
  QList<QPair<QString, QString>> pairs;
  // The code does not matter: whatever pairs came are the text.
  if (mrvGuiCtx != nullptr)
    (void)mrvGuiCtx->getSignatureSignedAttributes(signature, pairs);
  // Paragraphs go in as plain text: a value that looks like markup is shown
  // as it is, never rendered.
  QTextCursor cursor(ui->signAttrTextEdit->document());
  cursor.movePosition(QTextCursor::End);
  bool first = ui->signAttrTextEdit->document()->isEmpty();
  const auto paragraph = [&](const QString& text) {
    if (!first)
      cursor.insertBlock();
    first = false;
    cursor.insertText(text);
  };
  for (const auto& pair : pairs) {
    paragraph(pair.first.trimmed());
    paragraph(pair.second.trimmed());
    paragraph(QString());
  }
  cursor.movePosition(QTextCursor::Start);
  ui->signAttrTextEdit->setTextCursor(cursor);
  // Making the cursor visible in a view not laid out yet scrolls to the first
  // line, below the document's margin: the view starts at its very top.
  ui->signAttrTextEdit->verticalScrollBar()->setValue(0);
  ui->signAttrTextEdit->horizontalScrollBar()->setValue(0);
  return true;
}

void SignatureAttributesDialog::customAdjust()
{
  const int desktop = desktopHeight(this);
  if (desktop > 0 && desktop < 900) {
    setMinimumHeight(desktop - 120);
    resize(sizeHint());
  }
  adjustPosition(parentWidget());
}

void SignatureAttributesDialog::changeEvent(QEvent* event)
{
  if (event->type() == QEvent::LanguageChange) {
    ui->labelTitle->setText(tr("Atrybuty podpisu"));
    ui->labelTextInfo->setText(
        tr("Dane zawarte w atrybutach podpisu elektronicznego nie mogą być jednoznacznie interpretowane przez "
           "aplikację weryfikującą podpis. Ich interpretacja należy do użytkownika."));
    ui->label->setText(tr("Ostrzeżenie"));
    ui->groupBox->setTitle(tr("Atrybuty podpisane"));
    ui->label_2->setText(QString());
    ui->labelIconInfo->setText(QString());
  }
  QDialog::changeEvent(event);
}
