/*
 * Prints HTML to a PDF by running headless Chromium as a child process. The page, the browser's
 * profile and the fresh PDF live in a temporary folder whose destructor clears them away on every
 * return after it is made. The result is read back and checked there before anything is written to
 * the caller's path, so a failed print does not touch that path. Each failing step puts its reason
 * in `problem`.
 */
#include "log/page_pdf.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>
#include <vector>

#include "host/escape.h"
#include "host/file_system.h"

// POSIX leaves this declaration to the program; the browser is started with our own environment.
extern char** environ;

namespace trimlex::prodlog {

namespace {

// The largest PDF taken from Chromium.
constexpr size_t kLargestPdf = 512u << 20;

// The first of Debian's names of the browser found on the PATH.
std::optional<std::string> FindChromium() {
  const char* path = std::getenv("PATH");
  const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // The name is the outer loop: a "chromium" late on the PATH wins over a "chromium-browser" early
  // on it.
  for (const char* name : {"chromium", "chromium-browser"}) {
    size_t start = 0;
    // "<=" lets an empty last entry count, which like any empty entry means the current directory:
    // "/usr/bin:" has size 9 and gives a second round at 9 with ".".
    while (start <= dirs.size()) {
      const size_t end = std::min(dirs.find(':', start), dirs.size());
      const std::string dir = end > start ? dirs.substr(start, end - start) : ".";
      const std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
      start = end + 1;
    }
  }
  return std::nullopt;
}

// A folder only this user may enter, removed with all in it when the print is done.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/trimlex9-print-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place. On failure `path_` stays empty, which
    // is how PrintToPdf learns of it.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~PrivateFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy's destructor would remove the folder while the other object still used it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Runs `argv` in a process group of its own, its standard streams on /dev/null, and waits at
// most kPrintSeconds for it: its exit status, or nothing when it could not start or was stopped.
std::optional<int> RunQuietly(const std::vector<std::string>& argv, std::string& problem) {
  std::vector<char*> args;
  // The pointers look into the strings of `argv`, which must stay unchanged until the spawn; the
  // list ends with a null pointer.
  for (const std::string& a : argv)
    args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
    posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  // Group 0 makes the child's pid its group id as well, so that kill(-pid) reaches the helpers
  // still in that group.
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  // posix_spawn returns the error number itself, so the message is made from `failed` and not from
  // errno.
  const int failed = posix_spawn(&pid, args[0], &files, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    problem = "cannot start " + EscapeControls(argv[0]) + ": " + std::strerror(failed);
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kPrintSeconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-pid, SIGKILL);
      // Waits for the killed browser so that it does not stay behind as a zombie.
      waitpid(pid, &status, 0);
      problem = "chromium took more than " + std::to_string(kPrintSeconds) + " s and was stopped";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The browser's helpers (its zygote, renderer) go with it.
  kill(-pid, SIGKILL);
  // Death by a signal is told as a shell does: SIGKILL, 9, gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

bool PrintToPdf(std::string_view html, const std::string& pdfPath, std::string& problem) {
  const std::optional<std::string> chromium = FindChromium();
  if (!chromium) {
    problem = "no chromium on the PATH to print with (install the chromium package)";
    return false;
  }
  const PrivateFolder folder;
  if (folder.Path().empty()) {
    problem = std::string("cannot make a folder to print in: ") + std::strerror(errno);
    return false;
  }
  const std::string page = folder.Path() + "/page.html", pdf = folder.Path() + "/page.pdf";
  if (!files::ReplaceFile(page, html, problem)) return false;
  // A profile of its own keeps this run apart from a browser the user has open. The two header
  // switches are the newer and the older name of one option; Chromium passes over a switch it does
  // not know.
  std::vector<std::string> argv = {*chromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-extensions",
                                   "--no-first-run",
                                   "--no-default-browser-check",
                                   "--user-data-dir=" + folder.Path() + "/profile",
                                   "--no-pdf-header-footer",
                                   "--print-to-pdf-no-header",
                                   "--print-to-pdf=" + pdf};
  // Chromium refuses to run as root with its sandbox on.
  if (geteuid() == 0) argv.push_back("--no-sandbox");
  argv.push_back("file://" + page);
  const std::optional<int> status = RunQuietly(argv, problem);
  if (!status) return false;
  const std::optional<std::string> printed = files::ReadRegularFile(pdf, kLargestPdf);
  // The file decides, not the exit status, which only goes into the message: a file that starts
  // with "%PDF" is taken even after a nonzero status.
  if (!printed || printed->rfind("%PDF", 0) != 0) {
    problem = "chromium wrote no PDF (exit status " + std::to_string(*status) + ")";
    return false;
  }
  return files::ReplaceFile(pdfPath, *printed, problem);
}

}  // namespace trimlex::prodlog
