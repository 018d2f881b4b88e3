#include "documents/SignatureInfoDialog.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStandardItem>

#include "documents/SignatureInfoItemModel.h"
#include "engine/MrvGuiCtx.h"
#include "mainwindow/GuiConstants.h"
#include "ui_SignatureInfoDialog.h"

SignatureInfoDialog::SignatureInfoDialog(QWidget* parent) : QDialog(parent), ui(new Ui_SignatureInfoDialog)
{
  ui->setupUi(this);
  setWindowTitle(appDisplayName());
  connect(ui->buttonCloseDialog, &QPushButton::clicked, this, &SignatureInfoDialog::onCloseButtonClicked);
  // The form's size suits a large desktop; on a smaller one the window
  // takes at most nine tenths of it, so that it opens whole.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QSize room = screen->availableGeometry().size() * 9 / 10;
    resize(size().boundedTo(room).expandedTo(minimumSize()));
  }
}

SignatureInfoDialog::~SignatureInfoDialog()
{
  // The view lets go of the model before the model goes.
  ui->treeView->setModel(nullptr);
}

void SignatureInfoDialog::buildView(const QString& path)
{
  auto next = std::make_unique<SignatureInfoItemModel>();
  auto* root = new QStandardItem;
  next->appendRow(root);

  if (mrvGuiCtx == nullptr || !mrvGuiCtx->prepareProfile(false) || !mrvGuiCtx->init())
    return;
  // The engine's code is not shown: whatever rows it made, an error row
  // among them, are the view.
  (void)mrvGuiCtx->buidModelSignedDocument(path, root);

  ui->treeView->header()->setSectionResizeMode(QHeaderView::Stretch);
  ui->treeView->setModel(next.get());
  model = std::move(next);
  ui->treeView->expandAll();
  ui->treeView->adjustSize();
}

void SignatureInfoDialog::onCloseButtonClicked() { done(0); }
