#pragma once
// The result line of a PDF the core refused to sign: encrypted (and whether
// a password would open it), damaged (where, and what was found there),
// certified without permission for any change, or using a feature the reader
// does not have. The sentence is the user's language; the reader's own
// English detail stands in it only as a quoted part.
#include <QString>

// The cause the core's report of the failed call names for a refused
// document (the reader's detail after "Dokument odrzucony: "); empty when the
// report names none.
QString pdfRefusalCause(const QString& report);

// The text for `code` (180, 233, 244 or 245) with the reader's `detail`
// (shown printable and shortened), in the language of the installed
// catalogue; empty for any other code, and for 180, 233 and 245 without a
// detail (the code's own text then tells it).
QString pdfRefusalText(int code, const QString& detail);
