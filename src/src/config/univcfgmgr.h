#pragma once
// Registry-like configuration store: typed values (64-bit integers, strings, byte
// strings) under backslash-separated, case-insensitive paths, kept on disk as a
// line-oriented text file ("\PATH\NAME[s] = "text"").
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// Value types as bits; they combine into masks. UCM_KEY names a sub-tree (never the
// type of a stored entry); UCM_OPTIONAL marks a check-list item that may be absent.
enum UCMNodeType : uint32_t {
  UCM_KEY = 1,
  UCM_LONG = 2,
  UCM_STRING = 4,
  UCM_BINARY = 8,
  UCM_OPTIONAL = 0x10
};

struct NodeDesc {
  UCMNodeType type = UCM_LONG;
  long lValue = 0;
  std::string sValue;
  std::vector<char> bValue;
};

class UniversalConfMgr {
public:
  // Walks what lies directly under a path prefix: sub-keys, values of chosen types,
  // or both, each once and in path order.
  class Iterator {
  public:
    Iterator() = default;
    bool atEnd = true;

    Iterator& operator++();
    bool matches();
    void getDescr(std::string* path, std::string* name, UCMNodeType* type) const;
    void getData(std::string& out) const;
    void getData(long& out) const;
    void getData(std::vector<char>& out) const;

  private:
    friend class UniversalConfMgr;
    const std::string& itemPath() const;

    uint32_t m_mask = 0;
    std::string m_prefix;
    bool m_onKey = false;
    std::string m_keyPath;
    std::map<std::string, NodeDesc>::const_iterator m_cursor;
    const UniversalConfMgr* m_store = nullptr;
  };

  // A required item; a list ends with a null path.
  struct CheckList {
    const char* path;
    uint32_t type;
  };

  UniversalConfMgr();
  virtual ~UniversalConfMgr();

  // Values are refused (std::runtime_error) when the text form could not hold them:
  // a path with "[", a line break or a trailing space, a string with a double quote
  // or a line break.
  void setData(const char* path, long value);
  void setData(const char* path, const char* text);
  void setData(const char* path, const char* data, long len);

  bool getData(const char* path, long& out, bool mustExist) const;
  bool getData(const char* path, std::string& out, bool mustExist) const;
  bool getData(const char* path, std::vector<char>& out, bool mustExist) const;
  const NodeDesc* findNodeDesc(const char* path) const;
  bool doesPathExist(const char* path) const;
  void remove(const char* path);
  void clear();
  bool isEmpty() const { return m_entries.empty(); }

  bool isPendingChanges() const { return m_pendingChanges; }
  void setPendingChanges(bool pending) { m_pendingChanges = pending; }
  unsigned getProfileMedia() const { return m_profileMedia; }

  void loadFromFile(const char* fileName);
  // Writes every entry to a temporary file beside the target and renames it over the
  // target; a new file is readable by its owner only. Every write below holds the
  // file's lock (ConfigFileLock) from before its read to after the rename; one that
  // does not get it within about five seconds fails (std::runtime_error, errno
  // EWOULDBLOCK) and leaves the file as it was.
  void seveToFile(const char* fileName);
  // A read-modify-write of the file under its lock: reads the file as it is now (a
  // missing one is an empty tree), lets `change` change that tree, writes it back as
  // seveToFile does, and this tree then holds it. A file that does not read is left
  // as it is (std::runtime_error).
  void updateFile(const char* fileName, const std::function<void(UniversalConfMgr&)>& change);
  // Puts this tree's changes against `base` (entries added, changed, removed) into
  // the file as it is now, under its lock, so that what other writers changed since
  // stays; this tree is left as it is.
  void saveChangesToFile(const char* fileName, const UniversalConfMgr& base);

  // 1 entry, blank or comment line; 0 syntax error; -1 the path is already in `into`.
  static int analyzeLine(char* line, std::map<std::string, NodeDesc>& into);
  // Reads one whole line without carriage returns: 1 read, 0 end of file, -1 error.
  static int readLine(FILE* file, std::string& line);
  static char* ommitWhite(char* p);
  static void saveNode(std::ostream& out, const char* path, const NodeDesc& node);
  static void update(std::map<std::string, NodeDesc>& result, const std::map<std::string, NodeDesc>& primary,
                     const std::map<std::string, NodeDesc>& secondary);
  static bool isPath1BeginOfPath2(const std::string& p1, const std::string& p2);
  void printf() const;

  bool getIterator(Iterator& it, const char* prefix, UCMNodeType mask) const;
  bool checkConfItem(const char* path, UCMNodeType type) const;
  int checkConf(CheckList* list) const;

private:
  void store(const char* path, NodeDesc&& node);
  static void writeEntries(const std::string& name, const std::map<std::string, NodeDesc>& entries);

  std::map<std::string, NodeDesc> m_entries;
  unsigned m_profileMedia;
  bool m_pendingChanges;
};
