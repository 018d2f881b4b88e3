#pragma once
// The user's choice of the visible signature's appearance, kept in the file
// "Options.txt" between runs: line 1 the graphic (a file path, "false" when
// the graphic is off, empty when it cannot be loaded), line 2 "true" when
// the text block is shown, else "false".
//
// The file decides what another process draws into the user's signature, so
// it lives in a folder only the user can reach: "MORVELAN" under
// $XDG_RUNTIME_DIR when that is usable, else "MORVELAN-<uid>" in the
// temporary directory. The folder is a real directory (no symbolic link)
// owned by the user with no access for group or others; any other folder is
// not used.
#include <QString>
#include <QStringList>

namespace graphicalsignature {

// The folder's absolute path; with `create` it is made (mode 0700) when
// missing. Empty when there is no usable folder.
QString optionsFolder(bool create);

// The options file's absolute path in that folder; empty without a usable
// folder.
QString optionsFilePath(bool create);

// Writes both lines (replacing the file as a whole). False, and nothing
// written, without a usable folder, for a line 1 holding a line break or
// NUL, or when the file cannot be written.
bool writeOptions(const QString& graphic, bool showText);

// The file's lines without their line ends (a final line break ends the
// last line). False, and `lines` empty, when there is no usable folder, no
// file, or the file is not a regular file of the user or is larger than
// 64 KiB.
bool readOptions(QStringList& lines);

}  // namespace graphicalsignature
