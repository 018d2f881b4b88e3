#include "actions/MVToolBar.h"

#include <QAction>
#include <QIcon>

#include "mainwindow/MVGuiUtils.h"

namespace {

// One button of the table: texts are translated in the context "QObject",
// tool tips in the context "MVToolBar"; `suffix` follows both untranslated.
struct ButtonRow {
  MVToolBar::ToolButtonType type;
  const char* icon;
  const char* text;
  const char* toolTip;
  const char* textSuffix;
  const char* toolTipSuffix;
  void (MVToolBar::*target)();
};

const ButtonRow kButtons[] = {
    {MVToolBar::AddFiles, ":/images/images/dodaj_plik_32.png", QT_TRANSLATE_NOOP("QObject", "Dodaj plik"),
     QT_TRANSLATE_NOOP("MVToolBar", "Dodaj plik"), "", "", &MVToolBar::signalAddFiles},
    {MVToolBar::AddFolder, ":/images/images/folder_32.png", QT_TRANSLATE_NOOP("QObject", "Dodaj katalog"),
     QT_TRANSLATE_NOOP("MVToolBar", "Dodaj katalog"), "", "", &MVToolBar::signalAddFolder},
    {MVToolBar::RemoveFile, ":/images/images/usun_plik_32.png", QT_TRANSLATE_NOOP("QObject", "Usuń plik z listy"),
     QT_TRANSLATE_NOOP("MVToolBar", "Usuń zaznaczony plik z listy"), "", "", &MVToolBar::signalRemoveFile},
    {MVToolBar::RemoveAll, ":/images/images/delete-32.png", QT_TRANSLATE_NOOP("QObject", "Wyczyść listę"),
     QT_TRANSLATE_NOOP("MVToolBar", "Usuń wszystkie pliki z listy"), "", "", &MVToolBar::signalRemoveAll},
    {MVToolBar::AddAttachments, ":/images/images/spinacz.png", QT_TRANSLATE_NOOP("QObject", "Dodaj załącznik"),
     QT_TRANSLATE_NOOP("MVToolBar", "Dodaj załącznik"), "", "", &MVToolBar::signalAddAttachments},
    {MVToolBar::Help, ":/images/images/help.png", QT_TRANSLATE_NOOP("QObject", "Pokaż pomoc"),
     QT_TRANSLATE_NOOP("MVToolBar", "Pokaż pomoc"), "", "", &MVToolBar::helpSlot},
    {MVToolBar::DocumentView, ":/images/images/document-48.png", QT_TRANSLATE_NOOP("QObject", "Prezentuj dokument"),
     QT_TRANSLATE_NOOP("MVToolBar", "Prezentuj dokument"), "", "", &MVToolBar::signalDocumentView},
    {MVToolBar::SignatureAttributesView, ":/images/images/pen-48.png", QT_TRANSLATE_NOOP("QObject", "Atrybuty podpisu"),
     QT_TRANSLATE_NOOP("MVToolBar", "Prezentuj podpis"), "", "", &MVToolBar::signalSignatureAttributesView},
    {MVToolBar::CertificateView, ":/images/images/cert-42.png", QT_TRANSLATE_NOOP("QObject", "Pokaż certyfikat"),
     QT_TRANSLATE_NOOP("MVToolBar", "Pokaż certyfikat"), "", "", &MVToolBar::signalCertificateView},
    {MVToolBar::ConvertToLong, ":/images/images/long.png", QT_TRANSLATE_NOOP("QObject", "Rozszerz podpis"),
     QT_TRANSLATE_NOOP("MVToolBar", "Konwertuj podpisy do postaci long"), "", "", &MVToolBar::signalConvertToLong},
    {MVToolBar::RaportView, ":/images/images/raport-nostatus.png", QT_TRANSLATE_NOOP("QObject", "Pokaż raport"),
     QT_TRANSLATE_NOOP("MVToolBar", "Pokaż raport"), " xml", " (xml)", &MVToolBar::signalRaportView},
    {MVToolBar::SummaryRaportView, ":/images/images/raport-global-nostatus.png",
     QT_TRANSLATE_NOOP("QObject", "Raport zbiorczy"), QT_TRANSLATE_NOOP("MVToolBar", "Pokaż raport zbiorczy"), "", "",
     &MVToolBar::signalRaportView},
    {MVToolBar::OpenDirectory, ":/images/images/directory.png", QT_TRANSLATE_NOOP("QObject", "Otwórz katalog"),
     QT_TRANSLATE_NOOP("MVToolBar", "Otwórz katalog zawierający plik"), "", "", &MVToolBar::signalOpenDirectory},
    {MVToolBar::ViewPdfRaport, ":/images/images/raport-pdf.png", QT_TRANSLATE_NOOP("QObject", "Utwórz raport PDF"),
     QT_TRANSLATE_NOOP("MVToolBar", "Utwórz raport PDF"), "", "", &MVToolBar::signalViewPdfRaport},
};

const ButtonRow* rowOf(MVToolBar::ToolButtonType type)
{
  for (const ButtonRow& row : kButtons)
    if (row.type == type)
      return &row;
  return nullptr;
}

}  // namespace

MVToolBar::MVToolBar(QWidget* parent) : QToolBar(parent)
{
  setOrientation(Qt::Horizontal);
  setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  setIconSize(QSize(28, 28));
}

MVToolBar* MVToolBar::buildToolbar(QWidget* parent, const QList<ToolButtonType>& types)
{
  auto* bar = new MVToolBar(parent);
  bar->createToolButtons(types);
  return bar;
}

bool MVToolBar::createToolButtons(const QList<ToolButtonType>& types)
{
  toolButtons.clear();
  clear();
  for (ToolButtonType type : types)
    createToolButton(type);
  adjustSize();
  return true;
}

bool MVToolBar::createToolButton(ToolButtonType type)
{
  if (type == Separator) {
    addSeparator();
    return true;
  }
  const ButtonRow* row = rowOf(type);
  if (row == nullptr)
    return true;
  QAction* action = addAction(QIcon(QString::fromLatin1(row->icon)),
                              QObject::tr(row->text) + QString::fromLatin1(row->textSuffix));
  action->setToolTip(tr(row->toolTip) + QString::fromLatin1(row->toolTipSuffix));
  connect(action, &QAction::triggered, this, row->target);
  toolButtons.insert(type, action);
  return true;
}

void MVToolBar::setToolButtonVisible(ToolButtonType type, bool visible)
{
  if (QAction* action = toolButtons.value(type, nullptr))
    action->setVisible(visible);
}

void MVToolBar::setToolButtonEnabled(ToolButtonType type, bool enabled)
{
  if (QAction* action = toolButtons.value(type, nullptr))
    action->setEnabled(enabled);
}

bool MVToolBar::toolButtonVisible(ToolButtonType type) const
{
  const QAction* action = toolButtons.value(type, nullptr);
  return action != nullptr && action->isVisible();
}

bool MVToolBar::toolButtonEnabled(ToolButtonType type) const
{
  const QAction* action = toolButtons.value(type, nullptr);
  return action != nullptr && action->isEnabled();
}

void MVToolBar::helpSlot() { MVGuiUtils::displayMorvelanHelp(); }
