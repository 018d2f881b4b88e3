#include "engine/MVSecret.h"

#include <QLineEdit>

#include <cstring>

void mvWipeInPlace(QString& text)
{
  // A literal in read-only storage holds no secret and cannot be written.
  if (text.isEmpty() || text.data_ptr()->ref.isStatic())
    return;
  explicit_bzero(const_cast<QChar*>(text.constData()), static_cast<std::size_t>(text.size()) * sizeof(QChar));
}

void mvWipe(QString& text)
{
  if (text.isDetached())
    mvWipeInPlace(text);
  text.clear();
}

void mvWipe(QByteArray& bytes)
{
  if (!bytes.isEmpty() && bytes.isDetached())
    explicit_bzero(bytes.data(), static_cast<std::size_t>(bytes.size()));
  bytes.clear();
}

void mvAppendCopy(QString& to, const QString& text)
{
  if (text.isEmpty())
    return;
  // A buffer of its own first: appending to an empty string would share.
  QString grown;
  grown.reserve(to.size() + text.size());
  grown.append(to.constData(), to.size());
  grown.append(text.constData(), text.size());
  mvWipe(to);
  to.swap(grown);
}

bool mvHasNonBlank(const QString& text)
{
  for (const QChar c : text)
    if (!c.isSpace())
      return true;
  return false;
}

void mvWipeEntry(QLineEdit* edit)
{
  QString text = edit->text();
  mvWipeInPlace(text);
  text.clear();
  edit->clear();
}
