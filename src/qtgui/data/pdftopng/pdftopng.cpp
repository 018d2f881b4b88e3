// pdftopng -r R -f F -l L PDF ROOT
// Renders pages F to L of PDF at R dpi as PNG files ROOT-NNNNNN.png, the page
// number padded to 6 digits whatever the document's page count. The pages are
// drawn by pdftoppm (poppler-utils) into a folder of our own beside ROOT and
// renamed from there, so that only its own files are renamed and the rename
// stays on one file system. A kill of this program takes pdftoppm with it.
#include <dirent.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int usage()
{
  std::fputs("usage: pdftopng -r RESOLUTION -f FIRST -l LAST PDF ROOT\n", stderr);
  return 2;
}

// A decimal number of at most 9 digits.
bool number(const std::string& text, long& value)
{
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::strtol(text.c_str(), nullptr, 10);
  return true;
}

// A name that starts with "-" must not read as an option of pdftoppm.
std::string notAnOption(const std::string& path)
{
  return !path.empty() && path[0] == '-' ? "./" + path : path;
}

// The folder the files ROOT-... land in.
std::string folderOfRoot(const std::string& root)
{
  const std::size_t slash = root.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : root.substr(0, slash);
}

// Runs pdftoppm and waits for it; its exit status, 1 when it cannot run.
int render(const std::vector<std::string>& args)
{
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0)
    return 1;
  if (pid == 0) {
    // Ends with us, also when we are killed outright.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
      ::_exit(1);
    std::vector<char*> argv;
    for (const std::string& a : args)
      argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    std::fprintf(stderr, "pdftopng: cannot run pdftoppm: %s\n", std::strerror(errno));
    ::_exit(1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR)
      return 1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv)
{
  long resolution = -1, first = -1, last = -1;
  int i = 1;
  for (; i + 2 < argc; i += 2) {
    const std::string option = argv[i];
    long* target = option == "-r" ? &resolution : option == "-f" ? &first : option == "-l" ? &last : nullptr;
    if (target == nullptr || !number(argv[i + 1], *target))
      return usage();
  }
  if (argc - i != 2 || resolution < 1 || resolution > 2400 || first < 1 || last < first)
    return usage();
  const std::string pdf = notAnOption(argv[i]);
  const std::string root = notAnOption(argv[i + 1]);
  struct stat st {};
  if (::stat(pdf.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    std::fprintf(stderr, "pdftopng: no such file: %s\n", pdf.c_str());
    return 1;
  }

  std::string work = folderOfRoot(root) + "/.pdftopng.XXXXXX";
  if (::mkdtemp(&work[0]) == nullptr) {
    std::fprintf(stderr, "pdftopng: no working folder beside %s: %s\n", root.c_str(), std::strerror(errno));
    return 1;
  }
  int status = render({"pdftoppm", "-png", "-r", std::to_string(resolution), "-f", std::to_string(first), "-l",
                       std::to_string(last), pdf, work + "/p"});

  if (DIR* d = ::opendir(work.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..")
        continue;
      const std::string from = work + "/" + name;
      long page = 0;
      const bool ours = name.size() > 6 && name.compare(0, 2, "p-") == 0 &&
                        name.compare(name.size() - 4, 4, ".png") == 0 && number(name.substr(2, name.size() - 6), page);
      if (ours) {
        char to[32];
        std::snprintf(to, sizeof to, "-%06ld.png", page);
        if (::rename(from.c_str(), (root + to).c_str()) != 0)
          status = 1;
      } else {
        ::unlink(from.c_str());
      }
    }
    ::closedir(d);
  }
  ::rmdir(work.c_str());
  return status;
}
