#include "mainwindow/MVHelp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QStringList>

#include "mainwindow/GuiConstants.h"
#include "mainwindow/SystemViewer.h"

namespace {

void informationBox(const QString& text)
{
  QMessageBox box(QMessageBox::Information, appDisplayName(), text, QMessageBox::Ok);
  box.exec();
}

}  // namespace

QString MVHelp::defaultHelpPath(ml::Lang lang)
{
  switch (lang) {
    case ml::PL: return QStringLiteral("../doc/MV Signature Users Guide PL.pdf");
    case ml::UA: return QStringLiteral("../doc/MV Signature Users Guide UKR.pdf");
    case ml::RU: return QStringLiteral("../doc/MV Signature Users Guide RU.pdf");
    default: return QStringLiteral("../doc/MV Signature Users Guide EN.pdf");
  }
}

QString MVHelp::findHelpFile(const QString& paths, ml::Lang lang)
{
#if defined(MORVELAN_TOLVOCONFIGURATION)
  // This program ships no guide.
  Q_UNUSED(paths);
  Q_UNUSED(lang);
  return QString();
#else
  const QStringList candidates =
      (paths.isEmpty() ? defaultHelpPath(lang) : paths).split(QLatin1Char(';'), Qt::KeepEmptyParts);
  const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
  if ((held & Qt::ShiftModifier) && (held & Qt::ControlModifier))
    informationBox(QObject::tr("Lista wyszukiwanych lokalizacji z plikiem pomocy:") + QStringLiteral("\n\n") +
                   candidates.join(QLatin1Char('\n')));
  // Relative places are taken next to the program, not in the working
  // folder; ".." stays in the path.
  const QDir programDir(QCoreApplication::applicationDirPath());
  for (const QString& candidate : candidates) {
    if (candidate.isEmpty())
      continue;
    const QString path = QDir::isRelativePath(candidate) ? programDir.absoluteFilePath(candidate) : candidate;
    if (QFileInfo(path).isFile())
      return path;
  }
  return QString();
#endif
}

bool MVHelp::showHelp(const QString& paths, ml::Lang lang)
{
  const QString found = findHelpFile(paths, lang);
  if (found.isEmpty()) {
    informationBox(QObject::tr("Plik z pomocą nie został odnaleziony."));
    return true;
  }
  // Handed over as one argument: a path with blanks, '#' or '%' stays one
  // local file. A desktop without a PDF viewer is said, with the path.
  SystemViewer::open(found);
  return false;
}

bool MVHelp::showHelp(ml::Lang lang) { return showHelp(QString(), lang); }
