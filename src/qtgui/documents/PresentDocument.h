#pragma once
// Presenting a document with the application the desktop associates with
// its file type, after the user has confirmed the warning about such
// associations; and the table of files held locked while presented, which
// stays empty because no operating-system lock is taken.
#include <QHash>
#include <QString>

struct LockFileData {
  QString fileName;
  bool firstLockOption = false;
  bool secondLockOption = false;
};

class LockFileList {
public:
  LockFileList() = default;
  ~LockFileList();
  LockFileList(const LockFileList&) = delete;
  LockFileList& operator=(const LockFileList&) = delete;

  // Records nothing (no lock is taken) and answers false.
  bool addFileLock(const QString& fileName, bool firstLockOption, bool secondLockOption);
  // Nothing to release: both answer true.
  bool freeFile(const QString& fileName);
  bool freeFileLockForWrite(const QString& fileName);
  // Copies the record of `fileName` into `record`; false, `record`
  // unchanged, when the table has none.
  bool getFileData(const QString& fileName, LockFileData& record) const;
  // Deletes every record; harmless on an empty table.
  void freeAllFiles();

private:
  QHash<QString, LockFileData*> files_;  // the records are the table's own
};

// What presentDocument reports.
enum PresentDocumentResult : int {
  PRESENT_DONE = 0,         // declined by the user, or the opener ended with status 0
  PRESENT_NOT_OPENED = 1,   // the opener could not start or ended with another status
  PRESENT_REFUSED = 4,      // a program, script, library or folder (by mode, suffix or type)
};

// Shows the warning on every call; unless the user answers OK nothing else
// happens. Refused: executables, folders, the suffixes "sh", "bin" and "so"
// in any case, and files whose type by name or by content is a program, a
// library, a script, a desktop entry or a Java archive. Any other path goes,
// made absolute, as the one argument of the desktop's opener `xdg-open`
// started without a shell, and the opener's exit status decides the result.
// Blocks the GUI thread while the warning is open and while the opener runs.
// The lock list and the four options change nothing; callers pass them as
// they always have.
int presentDocument(const QString& path, LockFileList* lockList, bool firstOption, bool secondOption,
                    bool thirdOption, bool fourthOption);
