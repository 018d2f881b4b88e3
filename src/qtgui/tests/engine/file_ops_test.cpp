// The file operations around a task: the checks and questions before the
// operation, the working file moved into place after it (rename(2), never a
// removal first), the clean-up of a failed task, and the engine's small file
// utilities.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>

#include <QFileInfo>

#include "file_ops_fixture.h"

using namespace fileops;

namespace {

QSharedPointer<MVTaskParam> signTask(const std::string& input, const std::string& output, bool outputExists)
{
  QSharedPointer<MVTaskParam> t(new MVTaskParam(MRV_OP_SIGN));
  t->input = q(input);
  t->output = q(output);
  t->temporary = q(input + ".rpr");
  t->viaTemporary = 1;
  t->outputExists = outputExists ? 1 : 0;
  t->signatureFormat = SGN_FORMAT_CADES_CMS;
  t->signatureType = SGN_TYPE_ENVELOPING;
  return t;
}

// ---------------------------------------------------------- before the task

TEST_F(FileOpsTest, BeginRefusesUnusableInputs)
{
  put(path("doc.txt"), "document");
  put(path("empty.txt"), "");
  makeDir(path("folder"));
  ASSERT_EQ(0, ::mkfifo(path("fifo").c_str(), 0600));
  struct Row {
    const char* name;
    std::string input;
    QStringList detached;
    QList<int> status;
    int rc;
  };
  std::vector<Row> rows = {
      {"empty input", path("empty.txt"), {}, {}, 202},
      {"missing input", path("gone.txt"), {}, {}, 202},
      {"input is a folder", path("folder"), {}, {}, 56},
      // Opening a FIFO would block the worker: it is refused unopened.
      {"input is a FIFO", path("fifo"), {}, {}, 56},
      {"empty detached document", path("doc.txt"), {q(path("doc.txt")), q(path("empty.txt"))}, {0, 0}, 202},
      {"detached document is a folder", path("doc.txt"), {q(path("folder"))}, {0}, 56},
      // A document that was not found is a bare name: never looked up in the
      // working folder, the operation reports it.
      {"document not found", path("doc.txt"), {QStringLiteral("doc.txt")}, {-16}, 0},
      {"usable input and document", path("doc.txt"), {q(path("doc.txt"))}, {0}, 0},
  };
  put(path("locked.txt"), "secret");
  ::chmod(path("locked.txt").c_str(), 0);
  if (::geteuid() != 0)  // root reads a file of mode 0
    rows.push_back({"unreadable input", path("locked.txt"), {}, {}, 56});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto task = signTask(row.input, row.input + ".sig", false);
    task->detachedFiles = row.detached;
    task->detachedFileStatus = row.status;
    EXPECT_EQ(row.rc, begin(task));
    EXPECT_FALSE(task->skip);
  }
  EXPECT_TRUE(answers.asked.empty());
}

// Every answer to the overwrite question, with what the signing then writes,
// and what the next task with an existing output gets.
TEST_F(FileOpsTest, BeginSettlesAnExistingOutputWithTheUser)
{
  struct Row {
    const char* name;
    int answer;
    QString renameTo;  // "-": no rename question expected
    bool skip, overwrite, skipAll, overwriteAll;
    const char* writtenTo;  // where the result lands ("" skipped)
  };
  const QString none = QStringLiteral("-");
  const std::vector<Row> rows = {
      {"0 interrupt", 0, none, true, false, true, false, ""},
      {"1 replace", 1, none, false, true, false, false, "a.txt.sig"},
      {"2 replace all", 2, none, false, true, false, true, "a.txt.sig"},
      {"3 leave", 3, none, true, false, false, false, ""},
      {"4 rename", 4, QStringLiteral("renamed.sig"), false, false, false, false, "renamed.sig"},
      {"4 rename cancelled", 4, QString(), true, false, false, false, ""},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string dir = path("r" + std::to_string(n++));
    makeDir(dir);
    put(dir + "/a.txt", "document");
    put(dir + "/a.txt.sig", "old signature");
    put(dir + "/b.txt", "document b");
    put(dir + "/b.txt.sig", "old b");
    engine.resetGuiContext();
    engine.skipAllExisting = false;
    engine.overwriteAllExisting = false;
    answers.asked.clear();
    answers.overwrite = {row.answer};
    answers.names.clear();
    if (row.renameTo != none)
      answers.names.push_back(row.renameTo.isEmpty() ? QString() : q(dir + "/") + row.renameTo);

    auto task = signTask(dir + "/a.txt", dir + "/a.txt.sig", true);
    ASSERT_EQ(0, begin(task));
    EXPECT_EQ(row.skip, task->skip);
    EXPECT_EQ(row.overwrite, task->overwrite);
    EXPECT_EQ(row.skipAll, engine.skipAllExisting.load());
    EXPECT_EQ(row.overwriteAll, engine.overwriteAllExisting.load());
    ASSERT_EQ(row.renameTo == none ? 1u : 2u, answers.asked.size());
    EXPECT_EQ(q(dir + "/a.txt.sig"), answers.asked[0].second);
    if (!task->skip) {
      // The operation writes the task's working file; the end moves it into
      // place. A new name replaces no file: the output is written directly.
      if (row.renameTo != none)
        EXPECT_EQ(task->output, task->temporary);
      else
        EXPECT_TRUE(task->temporary.startsWith(q(dir + "/a.txt.")) && task->temporary.endsWith(".rpr"))
            << task->temporary.toStdString();
      const std::string working = task->temporary.toStdString();
      put(working, "new signature");
      EXPECT_EQ(0, end(task));
      EXPECT_EQ(q(dir + "/" + row.writtenTo), task->output);
      EXPECT_EQ("new signature", get(dir + "/" + row.writtenTo));
      if (row.renameTo == none) {
        EXPECT_FALSE(exists(working));
      }
    }
    if (std::string(row.writtenTo) != "a.txt.sig") {
      EXPECT_EQ("old signature", get(dir + "/a.txt.sig"));
    }
    EXPECT_EQ("document", get(dir + "/a.txt"));

    // The next task: the answers that hold for the run spare the question.
    answers.asked.clear();
    answers.overwrite = {3};
    auto next = signTask(dir + "/b.txt", dir + "/b.txt.sig", true);
    ASSERT_EQ(0, begin(next));
    if (row.overwriteAll) {
      EXPECT_TRUE(next->overwrite);
      EXPECT_FALSE(next->skip);
      EXPECT_TRUE(answers.asked.empty());
    } else if (row.skipAll) {
      EXPECT_TRUE(next->skip);
      EXPECT_TRUE(answers.asked.empty());
    } else {
      EXPECT_EQ(1u, answers.asked.size());
      EXPECT_TRUE(next->skip);
    }
  }
  // The per-run answers end with the run.
  engine.resetGuiContext();
  EXPECT_FALSE(engine.skipAllExisting.load());
  EXPECT_FALSE(engine.overwriteAllExisting.load());
}

TEST_F(FileOpsTest, BeginWorksInPlaceWhenTheOutputIsTheInput)
{
  put(path("a.pdf"), "%PDF-1.4");
  auto task = signTask(path("a.pdf"), path("a.pdf"), true);
  task->signatureFormat = SGN_FORMAT_PADES;
  ASSERT_EQ(0, begin(task));
  EXPECT_EQ(1, task->replaceTarget);
  EXPECT_FALSE(task->skip);
  EXPECT_FALSE(task->overwrite);
  EXPECT_TRUE(answers.asked.empty());
  // The signed PDF replaces the input.
  const std::string temporary = task->temporary.toStdString();
  put(temporary, "%PDF-1.4 signed");
  const ino_t working = inodeOf(temporary);
  EXPECT_EQ(0, end(task));
  EXPECT_EQ("%PDF-1.4 signed", get(path("a.pdf")));
  EXPECT_EQ(working, inodeOf(path("a.pdf")));
  EXPECT_FALSE(exists(temporary));
}

// A detached signature made into the output folder is made over a copy of
// the document beside it; the user's file stays the chosen input.
TEST_F(FileOpsTest, BeginCopiesTheDocumentOfADetachedSignatureIntoTheOutputFolder)
{
  struct Row {
    const char* name;
    SgnFormatGui format;
    MrvOpType op;
    const char* existingCopy;  // nullptr: no file of that name in /out
    std::deque<int> answers;
    QString renameTo;
    int rc;
    bool skip;
    const char* copyName;      // the input afterwards ("" unchanged)
    const char* copyBytes;
    const char* outputName;
  };
  const std::vector<Row> rows = {
      {"CAdES", SGN_FORMAT_CADES_CMS, MRV_OP_SIGN, nullptr, {}, {}, 0, false, "doc.txt", "document", "doc.txt.sig"},
      {"seal", SGN_FORMAT_CADES_CMS, MRV_OP_SEAL, nullptr, {}, {}, 0, false, "doc.txt", "document", "doc.txt.sig"},
      {"copy replaced", SGN_FORMAT_CADES_CMS, MRV_OP_SIGN, "older", {1}, {}, 0, false, "doc.txt", "document",
       "doc.txt.sig"},
      {"copy left, used", SGN_FORMAT_CADES_CMS, MRV_OP_SIGN, "older", {3}, {}, 0, false, "doc.txt", "older",
       "doc.txt.sig"},
      {"interrupted", SGN_FORMAT_CADES_CMS, MRV_OP_SIGN, "older", {0}, {}, 0, true, "", "older", "doc.txt.sig"},
      {"XAdES", SGN_FORMAT_XADES, MRV_OP_SIGN, nullptr, {}, {}, 0, false, "doc.txt", "document", "doc.txt.xades"},
      {"XAdES renamed copy", SGN_FORMAT_XADES, MRV_OP_SIGN, "older", {4}, QStringLiteral("doc2.txt"), 0, false,
       "doc2.txt", "document", "doc2.txt.xades"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string a = path("a" + std::to_string(n)), out = path("out" + std::to_string(n));
    ++n;
    makeDir(a);
    makeDir(out);
    put(a + "/doc.txt", "document");
    if (row.existingCopy != nullptr)
      put(out + "/doc.txt", row.existingCopy);
    setOutputFolder(out);
    engine.skipAllExisting = false;
    answers.overwrite = row.answers;
    answers.names.clear();
    if (!row.renameTo.isEmpty())
      answers.names.push_back(q(out + "/") + row.renameTo);
    const std::string initialOutput = out + (row.format == SGN_FORMAT_XADES ? "/doc.txt.xades" : "/doc.txt.sig");
    auto task = signTask(a + "/doc.txt", initialOutput, false);
    task->opType = row.op;
    task->signatureFormat = row.format;
    task->signatureType = SGN_TYPE_DETACHED;
    EXPECT_EQ(row.rc, begin(task));
    EXPECT_EQ(row.skip, task->skip);
    EXPECT_TRUE(answers.overwrite.empty());
    if (std::string(row.copyName).empty()) {
      EXPECT_EQ(q(a + "/doc.txt"), task->input);
      EXPECT_TRUE(task->chosenInput.isEmpty());
      EXPECT_TRUE(engine.skipAllExisting.load());
    } else {
      EXPECT_EQ(q(out + "/" + row.copyName), task->input);
      EXPECT_EQ(q(a + "/doc.txt"), task->chosenInput);
      EXPECT_EQ(row.copyBytes, get(out + "/" + row.copyName));
    }
    EXPECT_EQ(q(out + "/" + row.outputName), task->output);
    EXPECT_EQ("document", get(a + "/doc.txt"));
    if (row.existingCopy != nullptr && std::string(row.copyName) != "doc.txt") {
      EXPECT_EQ(row.existingCopy, get(out + "/doc.txt"));
    }
  }
  // A copy that cannot be made stops the task: an older file is never signed
  // in its place.
  engine.skipAllExisting = false;
  const std::string a = path("nocopy"), out = path("nocopy-out");
  makeDir(a);
  put(a + "/doc.txt", "document");
  setOutputFolder(out);  // never made
  auto task = signTask(a + "/doc.txt", out + "/doc.txt.sig", false);
  task->signatureType = SGN_TYPE_DETACHED;
  EXPECT_EQ(56, begin(task));
  EXPECT_EQ(q(a + "/doc.txt"), task->input);
  // A PAdES signature, and a document already in the output folder, copy
  // nothing.
  setOutputFolder(a);
  auto same = signTask(a + "/doc.txt", out + "/doc.txt.sig", false);
  same->signatureType = SGN_TYPE_DETACHED;
  EXPECT_EQ(0, begin(same));
  EXPECT_EQ(q(a + "/doc.txt"), same->input);
  EXPECT_TRUE(same->chosenInput.isEmpty());
}

// ------------------------------------------------------------ after the task

// What each operation leaves once its working file is in place: the
// destination holds the working file itself (its inode), no working file is
// left, the input is unchanged unless it is what the operation replaces.
TEST_F(FileOpsTest, EndMovesTheWorkingFileIntoPlace)
{
  struct Row {
    const char* name;
    MrvOpType op;
    const char* input;
    const char* output;
    const char* temporary;  // "" none
    bool replaceTarget, viaTemporary, overwrite, detached, beginFirst;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;  // "<missing>" for gone
    const char* outputAfter;
    const char* takesInodeOf;  // the destination, the file whose inode it takes ("" none)
  };
  const std::vector<Row> rows = {
      {"sign a.txt",
       MRV_OP_SIGN, "a.txt", "a.txt.sig", "a.txt.rpr", false, true, false, false, false,
       {{"a.txt", "doc"}, {"a.txt.rpr", "sig"}},
       {{"a.txt", "doc"}, {"a.txt.sig", "sig"}, {"a.txt.rpr", "<missing>"}},
       "a.txt.sig", "a.txt.sig"},
      {"sign a.txt over an existing a.txt.sig",
       MRV_OP_SIGN, "a.txt", "a.txt.sig", "a.txt.rpr", false, true, true, false, false,
       {{"a.txt", "doc"}, {"a.txt.sig", "old"}, {"a.txt.rpr", "sig"}},
       {{"a.txt", "doc"}, {"a.txt.sig", "sig"}, {"a.txt.rpr", "<missing>"}},
       "a.txt.sig", "a.txt.sig"},
      {"protect over an existing output",
       MRV_OP_PROTECT, "a.txt", "a.txt.pem", "a.txt.pem.rpr", false, true, true, false, false,
       {{"a.txt", "doc"}, {"a.txt.pem", "old"}, {"a.txt.pem.rpr", "msg"}},
       {{"a.txt", "doc"}, {"a.txt.pem", "msg"}, {"a.txt.pem.rpr", "<missing>"}},
       "a.txt.pem", "a.txt.pem"},
      {"time-stamp s.sig in place",
       MRV_OP_TIMESTAMP, "s.sig", "s.sig", "s.sig.rpr", true, true, false, false, false,
       {{"s.sig", "sig"}, {"s.sig.rpr", "sig+ts"}},
       {{"s.sig", "sig+ts"}, {"s.sig.rpr", "<missing>"}},
       "s.sig", "s.sig"},
      {"countersign s.sig in place",
       MRV_OP_COUNTERSIGN, "s.sig", "s.sig", "s.sig.rpr", true, true, false, false, false,
       {{"s.sig", "sig"}, {"s.sig.rpr", "sig+ctr"}},
       {{"s.sig", "sig+ctr"}, {"s.sig.rpr", "<missing>"}},
       "s.sig", "s.sig"},
      {"verify writes directly",
       MRV_OP_VERIFY, "s.sig", "s", "", false, false, false, false, false,
       {{"s.sig", "sig"}, {"s", "doc"}},
       {{"s.sig", "sig"}, {"s", "doc"}},
       "s", ""},
      {"verify over an existing document",
       MRV_OP_VERIFY, "s.sig", "s", "", false, false, true, false, false,
       {{"s.sig", "sig"}, {"s", "new doc"}},
       {{"s.sig", "sig"}, {"s", "new doc"}},
       "s", ""},
      // The output of a detached signature's verification is the signature
      // itself: it must survive the end.
      {"verify a detached signature",
       MRV_OP_VERIFY, "s.sig", "s.sig", "", false, false, false, true, true,
       {{"s.sig", "sig"}, {"s", "doc"}},
       {{"s.sig", "sig"}, {"s", "doc"}},
       "s.sig", ""},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string dir = path("e" + std::to_string(n++)) + "/";
    makeDir(dir);
    for (const auto& f : row.before)
      put(dir + f.first, f.second);
    QSharedPointer<MVTaskParam> task(new MVTaskParam(row.op));
    task->input = q(dir + row.input);
    task->output = q(dir + row.output);
    if (*row.temporary != '\0')
      task->temporary = q(dir + row.temporary);
    task->replaceTarget = row.replaceTarget;
    task->viaTemporary = row.viaTemporary;
    task->overwrite = row.overwrite;
    task->detached = row.detached;
    task->outputExists = exists(dir + row.output) ? 1 : 0;
    if (row.detached) {
      task->detachedFiles = QStringList{q(dir + "s")};
      task->detachedFileStatus = {0};
    }
    const std::string working = *row.temporary != '\0' ? row.temporary : row.output;
    const ino_t workingInode = inodeOf(dir + working);
    if (row.beginFirst) {
      ASSERT_EQ(0, begin(task));
    }
    EXPECT_EQ(0, end(task));
    for (const auto& f : row.after)
      EXPECT_EQ(f.second, get(dir + f.first)) << f.first;
    EXPECT_EQ(q(dir + row.outputAfter), task->output);
    if (*row.takesInodeOf != '\0') {
      EXPECT_EQ(workingInode, inodeOf(dir + row.takesInodeOf));
    }
    EXPECT_EQ(row.after.size(), namesIn(dir).size() + std::count_if(row.after.begin(), row.after.end(), [](auto& f) {
                                  return f.second == "<missing>";
                                }));
  }
  EXPECT_TRUE(answers.asked.empty());
}

// The companion documents of a verification and the attachments of an
// enveloped XML signature go into the output folder.
TEST_F(FileOpsTest, EndCopiesCompanionsIntoTheOutputFolder)
{
  const std::string in = path("in"), out = path("out");
  makeDir(in);
  makeDir(out);
  put(in + "/s.sig", "sig");
  put(in + "/d1.txt", "one");
  put(in + "/d2.txt", "two");
  put(out + "/d2.txt", "older two");
  setOutputFolder(out);
  answers.overwrite = {3};
  QSharedPointer<MVTaskParam> verify(new MVTaskParam(MRV_OP_VERIFY));
  verify->input = q(in + "/s.sig");
  verify->output = verify->input;
  verify->detached = 1;
  verify->detachedFiles = QStringList{q(in + "/d1.txt"), q(in + "/d2.txt"), QStringLiteral("d3.txt")};
  verify->detachedFileStatus = {0, 0, -16};
  EXPECT_EQ(0, end(verify));
  EXPECT_EQ("one", get(out + "/d1.txt"));
  EXPECT_EQ("older two", get(out + "/d2.txt"));
  EXPECT_FALSE(exists(out + "/d3.txt"));
  ASSERT_EQ(1u, answers.asked.size());
  EXPECT_EQ(q(out + "/d2.txt"), answers.asked[0].second);
  EXPECT_EQ("sig", get(in + "/s.sig"));

  put(in + "/doc.xml", "<doc/>");
  put(in + "/att.bin", "attachment");
  auto sign = signTask(in + "/doc.xml", out + "/doc.xml", false);
  sign->signatureFormat = SGN_FORMAT_XADES;
  sign->signatureType = SGN_TYPE_ENVELOPED;
  sign->xmlAttachments.reset(new QStringList{q(in + "/att.bin")});
  put(in + "/doc.xml.rpr", "<doc><Signature/></doc>");
  EXPECT_EQ(0, end(sign));
  EXPECT_EQ("attachment", get(out + "/att.bin"));
  EXPECT_EQ("<doc><Signature/></doc>", get(out + "/doc.xml"));
}

enum class Fault { WorkingGone, DestinationIsFolder, ParentIsFile };

struct FailRow {
  const char* name;
  MrvOpType op;
  bool destinationExists;
  bool overwrite;
  Fault fault;
  int rc;
};

// One failing end: the code, then the input byte-identical, an existing
// destination unchanged, the working file left in place, and after
// removeWorkingFiles no working file and no stray copy.
class EndFailure : public FileOpsTest {
protected:
  void run(const FailRow& row, const std::string& in, const std::string& out)
  {
    makeDir(in);
    makeDir(out);
    std::string destination = out + "/a.txt.sig";
    std::string input = in + "/a.txt";
    std::string working = in + "/a.txt.rpr";
    QSharedPointer<MVTaskParam> task(new MVTaskParam(row.op));
    if (row.op == MRV_OP_COUNTERSIGN) {
      input = destination = in + "/s.sig";
      working = in + "/s.sig.rpr";
      put(input, "signature");
      task->output = q(working);
      task->replaceTarget = 1;
    } else {
      put(input, "document");
      if (row.fault == Fault::ParentIsFile) {
        put(out + "/plain", "a file");
        destination = out + "/plain/a.txt.sig";
      } else if (row.fault == Fault::DestinationIsFolder) {
        makeDir(destination);
        put(destination + "/inside", "kept");
      } else if (row.destinationExists) {
        put(destination, "old signature");
      }
      task->output = q(destination);
      task->temporary = q(working);
    }
    task->input = q(input);
    task->viaTemporary = 1;
    task->overwrite = row.overwrite;
    task->outputExists = exists(task->output.toStdString()) ? 1 : 0;
    const std::string destinationBefore = get(destination);
    const std::string inputBefore = get(input);
    put(working, "working");
    put(working + ".001", "extension");
    put(working + ".rpm", "extracted");
    // The task made these three; the clean-up removes only what it made.
    task->ownFiles << q(working) << q(working + ".001") << q(working + ".rpm");
    if (row.fault == Fault::WorkingGone)
      ::unlink(working.c_str());
    const auto outBefore = namesIn(out);

    EXPECT_EQ(row.rc, end(task));
    EXPECT_EQ(inputBefore, get(input));
    EXPECT_EQ(destinationBefore, get(destination));
    if (row.fault == Fault::DestinationIsFolder) {
      EXPECT_EQ("kept", get(destination + "/inside"));
    }
    if (row.fault != Fault::WorkingGone) {
      EXPECT_EQ("working", get(working));  // left for the clean-up
    }
    EXPECT_EQ(outBefore, namesIn(out));

    engine.removeWorkingFiles(task);
    EXPECT_FALSE(exists(working));
    EXPECT_FALSE(exists(working + ".001"));
    EXPECT_FALSE(exists(working + ".rpm"));
    EXPECT_EQ(inputBefore, get(input));
    EXPECT_EQ(destinationBefore, get(destination));
    EXPECT_EQ(outBefore, namesIn(out));
  }
};

TEST_F(EndFailure, LeavesInputAndDestinationAsTheyWere)
{
  const std::vector<FailRow> rows = {
      {"working file vanished", MRV_OP_SIGN, false, false, Fault::WorkingGone, -6},
      {"working file vanished, destination exists", MRV_OP_SIGN, true, true, Fault::WorkingGone, -6},
      {"countersignature vanished", MRV_OP_COUNTERSIGN, true, false, Fault::WorkingGone, -6},
      // A non-empty folder cannot be replaced by a file, for root too.
      {"destination is a folder", MRV_OP_SIGN, true, false, Fault::DestinationIsFolder, -18},
      {"destination is a folder, overwrite", MRV_OP_SIGN, true, true, Fault::DestinationIsFolder, -5},
      {"destination's parent is a file", MRV_OP_SIGN, false, false, Fault::ParentIsFile, -18},
  };
  int n = 0;
  for (const FailRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string base = path("f" + std::to_string(n++));
    run(row, base + "/in", base + "/out");
  }
}

// The working file on another file system than its destination: a copy next
// to the destination is renamed over it.
TEST_F(EndFailure, WorksAcrossFileSystems)
{
  OtherFsDir other(scratch.path());
  if (other.path().empty())
    GTEST_SKIP() << "no second file system (/dev/shm or the working folder) beside " << scratch.path();
  ASSERT_NE(deviceOf(other.path()), deviceOf(scratch.path()));
  const std::string in = other.path() + "/in", out = path("out");
  makeDir(in);
  makeDir(out);
  put(in + "/a.txt", "document");
  put(in + "/a.txt.rpr", "signature");
  ::chmod((in + "/a.txt.rpr").c_str(), 0600);
  put(out + "/a.txt.sig", "old signature");
  ::chmod((out + "/a.txt.sig").c_str(), 0640);
  auto task = signTask(in + "/a.txt", out + "/a.txt.sig", true);
  task->overwrite = true;
  EXPECT_EQ(0, end(task));
  EXPECT_EQ("signature", get(out + "/a.txt.sig"));
  EXPECT_FALSE(exists(in + "/a.txt.rpr"));
  EXPECT_EQ(std::vector<std::string>{"a.txt.sig"}, namesIn(out));
  struct stat st;
  ASSERT_EQ(0, ::stat((out + "/a.txt.sig").c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  EXPECT_EQ("document", get(in + "/a.txt"));

  // A destination that cannot be replaced there: the copy beside it goes.
  run({"other file system, destination is a folder", MRV_OP_SIGN, true, false, Fault::DestinationIsFolder, -18},
      other.path() + "/in2", path("out2"));
}

// A destination folder that cannot be written (for root: the immutable
// attribute, since a read-only mode does not stop root).
TEST_F(FileOpsTest, EndRefusedByALockedFolderChangesNothing)
{
  struct Row {
    const char* name;
    MrvOpType op;
    bool destinationExists;
    int rc;
  };
  const std::vector<Row> rows = {
      {"sign, no destination yet", MRV_OP_SIGN, false, -18},
      {"sign over an existing destination", MRV_OP_SIGN, true, -5},
      {"time-stamp in place", MRV_OP_TIMESTAMP, true, -5},
      {"countersign", MRV_OP_COUNTERSIGN, true, -5},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string base = path("l" + std::to_string(n++));
    const std::string in = base + "/in", out = base + "/out";
    makeDir(in);
    makeDir(out);
    QSharedPointer<MVTaskParam> task(new MVTaskParam(row.op));
    std::string input, destination, working, locked;
    if (row.op == MRV_OP_SIGN) {
      input = in + "/a.txt";
      destination = out + "/a.txt.sig";
      working = in + "/a.txt.rpr";
      locked = out;
      task->output = q(destination);
      task->temporary = q(working);
      task->overwrite = row.destinationExists;
      if (row.destinationExists)
        put(destination, "old signature");
    } else {
      input = destination = in + "/s.sig";
      working = in + "/s.sig.rpr";
      locked = in;
      task->replaceTarget = 1;
      task->output = q(input);
      task->temporary = q(working);
    }
    // The working file and its extension stand for files the task made.
    task->ownFiles << q(working) << q(working + ".001");
    put(input, "input");
    task->input = q(input);
    task->viaTemporary = 1;
    task->outputExists = exists(task->output.toStdString()) ? 1 : 0;
    put(working, "working");
    put(working + ".001", "extension");
    const std::string before = get(destination);
    const ino_t inode = inodeOf(destination);
    FolderLock lock(locked);
    if (!lock.ok())
      GTEST_SKIP() << "cannot lock a folder here (" << lock.how() << ")";
    EXPECT_EQ(row.rc, end(task)) << lock.how();
    lock.release();
    EXPECT_EQ(before, get(destination));
    EXPECT_EQ(inode, inodeOf(destination));
    EXPECT_EQ("input", get(input));
    EXPECT_EQ("working", get(working));
    engine.removeWorkingFiles(task);
    EXPECT_FALSE(exists(working));
    EXPECT_FALSE(exists(working + ".001"));
    EXPECT_EQ("input", get(input));
    EXPECT_EQ(before, get(destination));
  }
}

// The clean-up of a failed or stopped task takes the working files it made
// itself only: never a file that merely has a working file's name (the
// user's "a.txt.rpr", "s.sig.rpr"), an input, or an output that existed.
TEST_F(FileOpsTest, RemoveWorkingFilesNeverTakesAnInputOrAnExistingOutput)
{
  put(path("a.txt"), "doc");
  put(path("a.txt.rpr"), "the user's");
  put(path("a.txt.rpr.001"), "the user's");
  put(path("a.txt.rpr.rpm"), "the user's");
  put(path("a.txt.sig"), "old");
  auto task = signTask(path("a.txt"), path("a.txt.sig"), true);
  task->temporary.clear();
  task->workingBase = q(path("a.txt"));
  ASSERT_TRUE(engine.makeWorkingFile(*task));
  const std::string working = task->temporary.toStdString();
  EXPECT_NE(path("a.txt.rpr"), working);
  put(working, "partial");
  put(working + ".001", "partial");
  task->ownFiles << q(working + ".001");
  engine.removeWorkingFiles(task);
  EXPECT_EQ(std::vector<std::string>({"a.txt", "a.txt.rpr", "a.txt.rpr.001", "a.txt.rpr.rpm", "a.txt.sig"}),
            namesIn(scratch.path()));
  EXPECT_TRUE(task->ownFiles.isEmpty());

  // A task given a working name it did not make removes nothing under it.
  auto named = signTask(path("a.txt"), path("a.txt.sig"), true);
  engine.removeWorkingFiles(named);
  EXPECT_EQ("the user's", get(path("a.txt.rpr")));

  // An extraction whose output existed before, and a task whose file list
  // names its input: nothing goes.
  put(path("s.sig"), "sig");
  put(path("s"), "existing document");
  QSharedPointer<MVTaskParam> verify(new MVTaskParam(MRV_OP_VERIFY));
  verify->input = q(path("s.sig"));
  verify->output = q(path("s"));
  verify->temporary = q(path("s"));
  verify->ownFiles << q(path("s"));
  verify->outputExists = 1;
  engine.removeWorkingFiles(verify);
  EXPECT_EQ("existing document", get(path("s")));
  QSharedPointer<MVTaskParam> odd(new MVTaskParam(MRV_OP_TIMESTAMP));
  odd->input = q(path("s.sig"));
  odd->temporary = q(path("./s.sig"));
  odd->ownFiles << odd->temporary;
  engine.removeWorkingFiles(odd);
  EXPECT_EQ("sig", get(path("s.sig")));

  // A stopped countersignature: the user's "s.sig.rpr" stays, the task's
  // own working file goes.
  put(path("s.sig.rpr"), "the user's");
  QSharedPointer<MVTaskParam> ctr(new MVTaskParam(MRV_OP_COUNTERSIGN));
  ctr->input = q(path("s.sig"));
  ASSERT_EQ(0, engine.buildCtrList(ctr));
  ASSERT_TRUE(engine.makeWorkingFile(*ctr));
  EXPECT_TRUE(QFileInfo::exists(ctr->temporary));
  engine.removeWorkingFiles(ctr);
  EXPECT_FALSE(QFileInfo::exists(ctr->temporary));
  EXPECT_EQ("the user's", get(path("s.sig.rpr")));
  EXPECT_EQ("sig", get(path("s.sig")));
}

// ------------------------------------------------------------- copying

TEST_F(FileOpsTest, CopyFileWithQuestionFollowsTheAnswer)
{
  struct Row {
    const char* name;
    bool targetExists;
    std::optional<int> answer;  // none: no question expected
    QString renameTo;
    bool skipAll, overwriteAll;  // set before
    bool result;
    const char* finalTarget;
    const char* targetBytes;
    bool skipAllAfter, overwriteAllAfter;
  };
  const std::vector<Row> rows = {
      {"new target", false, std::nullopt, {}, false, false, true, "t.txt", "source", false, false},
      {"0 interrupt", true, 0, {}, false, false, false, "t.txt", "old", true, false},
      {"1 replace", true, 1, {}, false, false, true, "t.txt", "source", false, false},
      {"2 replace all", true, 2, {}, false, false, true, "t.txt", "source", false, true},
      {"3 leave", true, 3, {}, false, false, true, "t.txt", "old", false, false},
      {"4 rename", true, 4, QStringLiteral("t2.txt"), false, false, true, "t2.txt", "source", false, false},
      {"4 rename cancelled", true, 4, QString(), false, false, true, "t.txt", "old", false, false},
      {"interrupted before", true, std::nullopt, {}, true, false, false, "t.txt", "old", true, false},
      {"interrupted before, new target", false, std::nullopt, {}, true, false, false, "t.txt", "<missing>", true,
       false},
      {"replace all before", true, std::nullopt, {}, false, true, true, "t.txt", "source", false, true},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string dir = path("c" + std::to_string(n++)) + "/";
    makeDir(dir);
    put(dir + "s.txt", "source");
    if (row.targetExists)
      put(dir + "t.txt", "old");
    engine.skipAllExisting = row.skipAll;
    engine.overwriteAllExisting = row.overwriteAll;
    answers.asked.clear();
    answers.overwrite.clear();
    if (row.answer)
      answers.overwrite.push_back(*row.answer);
    answers.names.clear();
    if (row.answer == 4)
      answers.names.push_back(row.renameTo.isEmpty() ? QString() : q(dir) + row.renameTo);
    QString from = q(dir + "s.txt"), to = q(dir + "t.txt");
    bool result = !row.result;
    onWorker([&] { result = engine.copyFileWithQuestion(from, to); });
    EXPECT_EQ(row.result, result);
    EXPECT_EQ(q(dir + row.finalTarget), to);
    EXPECT_EQ(row.targetBytes, get(dir + row.finalTarget));
    EXPECT_EQ("source", get(dir + "s.txt"));
    if (row.finalTarget != std::string("t.txt")) {
      EXPECT_EQ("old", get(dir + "t.txt"));
    }
    EXPECT_EQ(row.answer ? (row.answer == 4 ? 2u : 1u) : 0u, answers.asked.size());
    EXPECT_EQ(row.skipAllAfter, engine.skipAllExisting.load());
    EXPECT_EQ(row.overwriteAllAfter, engine.overwriteAllExisting.load());
  }
}

TEST_F(FileOpsTest, CopyFileListPairsEveryFileButTheOneAlreadyThere)
{
  const std::string in = path("in"), out = path("out");
  makeDir(in);
  makeDir(out);
  put(in + "/a.txt", "a");
  put(in + "/b.txt", "b");
  put(out + "/b.txt", "older b");
  put(out + "/here.txt", "here");
  setOutputFolder(out);
  answers.overwrite = {4};
  answers.names = {q(out + "/b2.txt")};
  std::list<std::pair<QString, QString>> pairs;
  const QStringList paths{q(in + "/a.txt"), q(out + "/here.txt"), q(in + "/b.txt"), q(in + "/missing.txt"),
                          q(out + "/./here.txt")};
  onWorker([&] { pairs = engine.copyFileListWithQuestion(paths); });
  const std::list<std::pair<QString, QString>> expected = {
      {q(in + "/a.txt"), q(out + "/a.txt")},
      {q(in + "/b.txt"), q(out + "/b2.txt")},
      // Paired whatever the copy's outcome.
      {q(in + "/missing.txt"), q(out + "/missing.txt")},
  };
  EXPECT_EQ(expected, pairs);
  EXPECT_EQ("a", get(out + "/a.txt"));
  EXPECT_EQ("older b", get(out + "/b.txt"));
  EXPECT_EQ("b", get(out + "/b2.txt"));
  EXPECT_EQ("here", get(out + "/here.txt"));
  EXPECT_FALSE(exists(out + "/missing.txt"));
}

// ------------------------------------------------------ removing, splitting

TEST_F(FileOpsTest, RemoveDirTakesTheTreeButNeverWhatALinkNames)
{
  EXPECT_TRUE(MrvGuiCtx::removeDir(q(path("never-made"))));

  const std::string outside = path("outside"), tree = path("tree");
  makeDir(outside + "/deep");
  put(outside + "/keep.txt", "keep");
  put(outside + "/deep/keep2.txt", "keep2");
  makeDir(tree + "/sub/subsub");
  put(tree + "/a.txt", "a");
  put(tree + "/.hidden", "h");
  put(tree + "/sub/subsub/b.txt", "b");
  ASSERT_EQ(0, ::mkfifo((tree + "/sub/fifo").c_str(), 0600));
  ASSERT_EQ(0, ::symlink(outside.c_str(), (tree + "/link-to-dir").c_str()));
  ASSERT_EQ(0, ::symlink((outside + "/keep.txt").c_str(), (tree + "/sub/link-to-file").c_str()));
  ASSERT_EQ(0, ::symlink("/nonexistent/x", (tree + "/broken").c_str()));
  EXPECT_TRUE(MrvGuiCtx::removeDir(q(tree)));
  EXPECT_FALSE(exists(tree));
  EXPECT_EQ("keep", get(outside + "/keep.txt"));
  EXPECT_EQ("keep2", get(outside + "/deep/keep2.txt"));

  // The path itself a link to a folder: the link goes.
  const std::string link = path("link");
  ASSERT_EQ(0, ::symlink(outside.c_str(), link.c_str()));
  EXPECT_TRUE(MrvGuiCtx::removeDir(q(link)));
  EXPECT_FALSE(exists(link));
  EXPECT_EQ("keep", get(outside + "/keep.txt"));
}

TEST_F(FileOpsTest, RemoveDirStopsAtAnEntryThatCannotGo)
{
  // A file in a locked folder cannot be removed (root: chattr +i).
  const std::string tree = path("tree");
  makeDir(tree + "/locked");
  put(tree + "/locked/stays.txt", "stays");
  FolderLock lock(tree + "/locked");
  if (!lock.ok())
    GTEST_SKIP() << "cannot lock a folder here (" << lock.how() << ")";
  EXPECT_FALSE(MrvGuiCtx::removeDir(q(tree)));
  lock.release();
  EXPECT_TRUE(exists(tree));
  EXPECT_EQ("stays", get(tree + "/locked/stays.txt"));
}

TEST_F(FileOpsTest, RemoveFilesTakesTheMatchingFilesOfOneFolder)
{
  const std::string dir = path("db");
  makeDir(dir + "/sub.db");
  put(dir + "/cert8.db", "x");
  put(dir + "/key3.db", "x");
  put(dir + "/secmod.lock", "x");
  put(dir + "/notes.txt", "x");
  put(dir + "/sub.db/inner.db", "x");
  put(path("outside.db"), "x");
  ASSERT_EQ(0, ::symlink(path("outside.db").c_str(), (dir + "/link.db").c_str()));
  MrvGuiCtx::removeFiles(q(dir), QStringLiteral("*.db;;*.lock"));
  EXPECT_EQ(std::vector<std::string>({"notes.txt", "sub.db"}), namesIn(dir));
  EXPECT_TRUE(exists(dir + "/sub.db/inner.db"));
  EXPECT_TRUE(exists(path("outside.db")));
  MrvGuiCtx::removeFiles(q(path("never-made")), QStringLiteral("*"));
}

TEST(SplitString, KeepsTheNonEmptyPieces)
{
  using V = std::vector<std::string>;
  const std::vector<std::tuple<std::string, std::string, V>> rows = {
      {"a;b;c", ";", {"a", "b", "c"}},
      {"a;;b", ";", {"a", "b"}},
      {";a;", ";", {"a"}},
      {";;", ";", {}},
      {"", ";", {}},
      {"abc", ";", {"abc"}},
      {"/etc/ssl::/usr/share::", "::", {"/etc/ssl", "/usr/share"}},
      {"a:b", "::", {"a:b"}},
      {"a:::b", "::", {"a", ":b"}},
      // No delimiter to look for: one piece, and no endless search.
      {"abc", "", {"abc"}},
      {"", "", {}},
  };
  for (const auto& row : rows)
    EXPECT_EQ(std::get<2>(row), splitString(std::get<0>(row), std::get<1>(row)))
        << '"' << std::get<0>(row) << "\" by \"" << std::get<1>(row) << '"';
}

}  // namespace

// ------------------------------------------ replacing a file changed meanwhile

// A signature in place replaces the PDF only while it is still the file the
// task began with: whatever another writer did to it meanwhile (even bytes
// of the same length under the old modification time) keeps it, and the
// task's working file goes. Every task gets a working file of its own.
TEST_F(FileOpsTest, EndReplacesOnlyTheFileTheTaskBeganWith)
{
  struct Row {
    const char* name;
    std::function<void(const std::string& pdf)> meanwhile;
    int rc;
    const char* after;  // the PDF after the end
  };
  const std::string original = "%PDF-1.4 original";
  const std::vector<Row> rows = {
      {"nothing happened", [](const std::string&) {}, 0, "%PDF-1.4 signed"},
      {"rewritten", [](const std::string& p) { put(p, "%PDF-1.4 other signature"); }, -24,
       "%PDF-1.4 other signature"},
      {"same length, old time",
       [](const std::string& p) {
         struct stat st;
         ASSERT_EQ(0, ::stat(p.c_str(), &st));
         put(p, "%PDF-1.4 ORIGINAL");
         const struct timespec times[2] = {st.st_atim, st.st_mtim};
         ASSERT_EQ(0, ::utimensat(AT_FDCWD, p.c_str(), times, 0));
       },
       -24, "%PDF-1.4 ORIGINAL"},
      {"replaced by a rename",
       [](const std::string& p) {
         put(p + ".new", "%PDF-1.4 renamed in");
         ASSERT_EQ(0, ::rename((p + ".new").c_str(), p.c_str()));
       },
       -24, "%PDF-1.4 renamed in"},
      {"removed", [](const std::string& p) { ::unlink(p.c_str()); }, -24, "<missing>"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string dir = path("r" + std::to_string(n++)) + "/";
    makeDir(dir);
    const std::string pdf = dir + "a.pdf";
    put(pdf, original);
    auto task = signTask(pdf, pdf, true);
    task->signatureFormat = SGN_FORMAT_PADES;
    ASSERT_EQ(0, begin(task));
    ASSERT_NE(q(pdf + ".rpr"), task->temporary);
    const std::string working = task->temporary.toStdString();
    put(working, "%PDF-1.4 signed");
    row.meanwhile(pdf);
    const int rc = end(task);
    EXPECT_EQ(row.rc, rc);
    if (rc != 0)
      engine.removeWorkingFiles(task);
    EXPECT_EQ(row.after, get(pdf));
    EXPECT_FALSE(exists(working));
    EXPECT_EQ(row.after == std::string("<missing>") ? 0u : 1u, namesIn(dir).size());
  }
}

// Two tasks that sign one file in place and end at the same moment, from
// two threads released together: one replaces the file, the other is told
// that the file changed, and the file holds the first one's result whole.
TEST_F(FileOpsTest, TwoTasksEndingTogetherNeverLoseAResult)
{
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const std::string dir = path("t" + std::to_string(round)) + "/";
    makeDir(dir);
    const std::string pdf = dir + "a.pdf";
    put(pdf, "%PDF-1.4 original");
    QSharedPointer<MVTaskParam> tasks[2];
    for (int i = 0; i < 2; ++i) {
      tasks[i] = signTask(pdf, pdf, true);
      tasks[i]->signatureFormat = SGN_FORMAT_PADES;
      ASSERT_EQ(0, begin(tasks[i]));
      put(tasks[i]->temporary.toStdString(), "%PDF-1.4 signed by " + std::to_string(i));
    }
    ASSERT_NE(tasks[0]->temporary, tasks[1]->temporary);
    std::atomic<int> ready{0};
    int rc[2] = {-100, -100};
    auto run = [&](int i) {
      ++ready;
      while (ready.load() < 2) {
      }
      rc[i] = engine.fileOperationsEnd(tasks[i]);
    };
    std::thread a(run, 0), b(run, 1);
    a.join();
    b.join();
    std::sort(std::begin(rc), std::end(rc));
    EXPECT_EQ(-24, rc[0]);
    EXPECT_EQ(0, rc[1]);
    const std::string now = get(pdf);
    EXPECT_TRUE(now == "%PDF-1.4 signed by 0" || now == "%PDF-1.4 signed by 1") << now;
    for (auto& t : tasks)
      engine.removeWorkingFiles(t);
    EXPECT_EQ(std::vector<std::string>{"a.pdf"}, namesIn(dir));
  }
}

// A cancel that comes before the final rename keeps the file as it was and
// the result says cancelled; one after it changes nothing of the result.
TEST_F(FileOpsTest, CancelIsHonouredUntilTheRename)
{
  struct Row {
    const char* name;
    int cancelAt;  // 0 before the work, 1 while the working file is half written, 2 once it is whole, 3 after the end
    int rc;
    const char* after;
  };
  const std::vector<Row> rows = {
      {"before the work", 0, -23, "%PDF-1.4 original"},
      {"half written", 1, -23, "%PDF-1.4 original"},
      {"written whole", 2, -23, "%PDF-1.4 original"},
      {"after the rename", 3, 0, "%PDF-1.4 original+signature"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    engine.cancelRequested = false;
    const std::string dir = path("c" + std::to_string(n++)) + "/";
    makeDir(dir);
    const std::string pdf = dir + "a.pdf";
    put(pdf, "%PDF-1.4 original");
    auto task = signTask(pdf, pdf, true);
    task->signatureFormat = SGN_FORMAT_PADES;
    ASSERT_EQ(0, begin(task));
    const std::string working = task->temporary.toStdString();
    if (row.cancelAt == 0)
      engine.cancelRequested = true;
    put(working, "%PDF-1.4 original");
    if (row.cancelAt == 1)
      engine.cancelRequested = true;
    put(working, "%PDF-1.4 original+signature");
    if (row.cancelAt == 2)
      engine.cancelRequested = true;
    const int rc = end(task);
    if (row.cancelAt == 3)
      engine.cancelRequested = true;
    EXPECT_EQ(row.rc, rc);
    if (rc != 0)
      engine.removeWorkingFiles(task);
    EXPECT_EQ(row.after, get(pdf));
    EXPECT_EQ(std::vector<std::string>{"a.pdf"}, namesIn(dir));
  }
  engine.cancelRequested = false;
  // The result's text says what happened.
  EXPECT_EQ(QStringLiteral("Anulowano na żądanie użytkownika. Plik nie został zmieniony."), engine.getErrorText(-23));
  EXPECT_NE(QString(), engine.getErrorText(-24));
}
