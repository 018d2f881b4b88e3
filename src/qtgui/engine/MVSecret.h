#pragma once
// Wiping of the Qt containers that held a PIN or a password.
//
// Qt shares string buffers between copies. mvWipe overwrites a buffer only
// when the container is its sole holder (a shared buffer is still in use, and
// its last holder wipes it), then empties the container. mvWipeInPlace
// overwrites the buffer whoever shares it, for the final wipe of a buffer that
// nobody may read again.
#include <QByteArray>
#include <QString>

class QLineEdit;

// Overwrites every character of `text` with NUL in every copy that shares its
// buffer; the length stays.
void mvWipeInPlace(QString& text);
// Overwrites (when not shared) and empties.
void mvWipe(QString& text);
void mvWipe(QByteArray& bytes);
// Appends `text` to `to` as a copy of its own (never a shared buffer), so that
// either can be wiped without the other.
void mvAppendCopy(QString& to, const QString& text);
// True when `text` holds something other than white space.
bool mvHasNonBlank(const QString& text);
// The last wipe of a PIN entry's own buffer, when its dialog ends: nobody
// reads the text after that.
void mvWipeEntry(QLineEdit* edit);
