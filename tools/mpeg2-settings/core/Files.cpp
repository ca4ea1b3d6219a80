#include "Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <vector>

#include "ToolError.h"

namespace mpeg2settings {

namespace {

std::string SystemReason(int error) { return std::strerror(error); }

// The folder of `path` with a trailing slash, or "" for the current folder.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderForSystem(const std::string& folder) { return folder.empty() ? "." : folder; }

// "out/" as a message names it: "out".
std::string FolderShown(const std::string& folder) {
  if (folder.empty()) return ".";
  return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
}

std::string SizeText(size_t bytes) {
  constexpr size_t kMiB = size_t{1} << 20;
  return bytes % kMiB == 0 ? std::to_string(bytes / kMiB) + " MiB"
                           : std::to_string(bytes) + " bytes";
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(count));
  const int got = ::getgroups(count, groups.data());
  for (int i = 0; i < got; ++i) {
    if (groups[static_cast<size_t>(i)] == gid) return true;
  }
  return false;
}

// Read from the mode bits alone, because the system lets root write anything: for
// root "read-only" means that nobody has a write bit.
bool ModeLetsWrite(const struct stat& st) {
  const uid_t user = ::geteuid();
  if (user == 0) return (st.st_mode & 0222) != 0;
  if (st.st_uid == user) return (st.st_mode & S_IWUSR) != 0;
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

bool SameAsStandardOutput(const struct stat& st) {
  struct stat out {};
  return ::fstat(STDOUT_FILENO, &out) == 0 && out.st_dev == st.st_dev && out.st_ino == st.st_ino;
}

// ---- temporary files and the signals that must not leave them behind ----------

constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr size_t kTempSlots = 4;
constexpr std::string_view kTempMarker = ".mpeg2-settings-tmp.";
// Long names are cut so that the temporary name stays within a file-name length.
constexpr size_t kTempNameStem = 160;

char gTempPath[kTempSlots][PATH_MAX];
volatile sig_atomic_t gTempInUse[kTempSlots];

extern "C" void RemoveTempFilesAndDie(int signal) {
  for (size_t i = 0; i < kTempSlots; ++i) {
    if (gTempInUse[i] != 0) ::unlink(gTempPath[i]);
  }
  // Die of the same signal, so the parent sees why (a shell shows 128 + signal): the
  // signal is blocked in here and arrives again, with its default action, on return.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

sigset_t CleanedSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kCleanedSignals) sigaddset(&set, s);
  return set;
}

void InstallSignalCleanupOnce() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : kCleanedSignals) {
    struct sigaction old {};
    ::sigaction(s, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // ignored by whoever started us: keep it so
    struct sigaction action {};
    action.sa_handler = RemoveTempFilesAndDie;
    action.sa_mask = CleanedSignalSet();
    ::sigaction(s, &action, nullptr);
  }
}

// Keeps the cleaned signals away while the list of temporary files changes, so a
// file is never created without being listed.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = CleanedSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &set, &mOld);
  }
  ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &mOld, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t mOld;
};

void ListTempFile(const std::string& path) {
  if (path.size() >= PATH_MAX) return;
  for (size_t i = 0; i < kTempSlots; ++i) {
    if (gTempInUse[i] == 0) {
      std::memcpy(gTempPath[i], path.c_str(), path.size() + 1);
      gTempInUse[i] = 1;
      return;
    }
  }
}

void UnlistTempFile(const std::string& path) {
  for (size_t i = 0; i < kTempSlots; ++i) {
    if (gTempInUse[i] != 0 && path == gTempPath[i]) gTempInUse[i] = 0;
  }
}

std::string TempPrefix(const std::string& target) {
  std::string prefix(1, '.');
  prefix.append(FileNameOf(target), 0, kTempNameStem);
  prefix.append(kTempMarker);
  return prefix;
}

// Temporary files of earlier writes of `target` whose process is gone.
void RemoveStaleTempFiles(const std::string& target) {
  const std::string folder = FolderOf(target);
  const std::string prefix = TempPrefix(target);
  DIR* dir = ::opendir(FolderForSystem(folder).c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view rest = name.substr(prefix.size());
    const size_t dot = rest.find('.');
    if (dot == 0 || dot == std::string_view::npos) continue;
    char* end = nullptr;
    const std::string digits(rest.substr(0, dot));
    const long pid = std::strtol(digits.c_str(), &end, 10);
    if (*end != '\0' || pid <= 0 || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    const std::string path = folder + std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// Where a name that does not exist leads: the end of its chain of links, which is
// the file to create.
std::string EndOfDanglingLinks(const std::string& path) {
  std::string p = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    std::vector<char> link(PATH_MAX);
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size() - 1);
    if (n < 0) return p;
    const std::string to(link.data(), static_cast<size_t>(n));
    p = !to.empty() && to.front() == '/' ? to : FolderOf(p) + to;
  }
  throw BadFile(path + ": cannot write: " + SystemReason(ELOOP));
}

// The file a link leads to; `path` itself when it is no link.
std::string EndOfLinks(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) throw BadFile(path + ": cannot write: " + SystemReason(errno));
  std::string target = resolved;
  std::free(resolved);
  return target;
}

}  // namespace

// ---- reading ------------------------------------------------------------------

std::string ReadWholeFile(const std::string& path, const ReadLimit& limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw BadFile(path + ": cannot read: " + SystemReason(errno));
  std::string text;
  std::vector<char> chunk(size_t{1} << 16);
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      throw BadFile(path + ": cannot read: " + SystemReason(error));
    }
    if (n == 0) break;
    if (text.size() + static_cast<size_t>(n) > limit.maxBytes) {
      ::close(fd);
      throw BadFile(path + ": larger than " + SizeText(limit.maxBytes) + ", the limit for " +
                    std::string(limit.kind));
    }
    text.append(chunk.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

// ---- writing ------------------------------------------------------------------

OutputFile::OutputFile(const std::string& path, WritePolicy policy) : mPath(path) {
  const bool force = policy.force;
  struct stat st {};
  if (path != "-") {
    if (path.empty()) throw BadFile("'' is not a file name");
    if (::stat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) Fail(SystemReason(errno));
      if (path.back() == '/') throw BadFile("'" + path + "' is not a file name");
      OpenReplacement(EndOfDanglingLinks(path), policy);
      return;
    }
    if (S_ISDIR(st.st_mode)) throw BadFile(path + ": is a folder; expected a file name");
    if (!SameAsStandardOutput(st)) {
      if (S_ISREG(st.st_mode)) {
        OpenReplacement(EndOfLinks(path), policy);
      } else {
        OpenInPlace(path, force);
      }
      return;
    }
  }
  // "-", or a name for the file that standard output already is (/dev/stdout).
  std::cout.flush();
  mStandardOutput = true;
  mFd = STDOUT_FILENO;
}

OutputFile::~OutputFile() {
  if (mFd >= 0 && !mStandardOutput) ::close(mFd);
  if (!mTemp.empty() && !mCommitted) {
    const SignalsHeld held;
    ::unlink(mTemp.c_str());
    UnlistTempFile(mTemp);
  }
}

void OutputFile::Fail(const std::string& reason) const {
  throw BadFile(mPath + ": cannot write: " + reason);
}

void OutputFile::OpenInPlace(const std::string& target, bool force) {
  mTarget = target;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0 && !force && !ModeLetsWrite(st)) {
    throw BadFile(mPath + ": read-only (mode " + ModeText(st.st_mode) +
                  "); --force writes it anyway");
  }
  mFd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (mFd < 0) Fail(SystemReason(errno));
}

void OutputFile::OpenReplacement(const std::string& target, const WritePolicy& policy) {
  const bool force = policy.force;
  mTarget = target;
  const std::string folder = FolderOf(target);
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !force && !ModeLetsWrite(old)) {
    throw BadFile(mPath + ": read-only file (mode " + ModeText(old.st_mode) +
                  "); --force replaces it anyway");
  }
  if (exists && !force && !(policy.ownKind != nullptr && policy.ownKind(target)) &&
      !(policy.confirm && policy.confirm(mPath))) {
    throw BadFile(mPath + ": exists; --force (or -y) replaces it");
  }
  struct stat dir {};
  if (::stat(FolderForSystem(folder).c_str(), &dir) == 0 && !force && !ModeLetsWrite(dir)) {
    throw BadFile(mPath + ": the folder " + FolderShown(folder) + " is read-only (mode " +
                  ModeText(dir.st_mode) + "); --force writes into it anyway");
  }
  if (exists) {
    mKeepOwner = true;
    mOwner = old.st_uid;
    mGroup = old.st_gid;
    mMode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mMode = 0666 & ~mask;
  }
  RemoveStaleTempFiles(target);
  InstallSignalCleanupOnce();
  std::string temp =
      folder + TempPrefix(target) + std::to_string(::getpid()) + std::string(".XXXXXX");
  const SignalsHeld held;
  mFd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (mFd < 0) Fail(SystemReason(errno));
  mTemp = temp;
  ListTempFile(mTemp);
}

void OutputFile::Write(std::string_view bytes) {
  if (!WriteAll(mFd, bytes)) Fail(SystemReason(errno));
}

void OutputFile::Commit() {
  if (mStandardOutput) {
    mCommitted = true;
    return;
  }
  if (mTemp.empty()) {
    const int fd = mFd;
    mFd = -1;
    if (::close(fd) != 0) Fail(SystemReason(errno));
    mCommitted = true;
    return;
  }
  // Someone else's file stays theirs where the system lets us (root); otherwise the
  // new file is the user's.
  if (mKeepOwner) {
    [[maybe_unused]] const int ignored = ::fchown(mFd, mOwner, mGroup);
  }
  if (::fchmod(mFd, mMode) != 0 || ::fsync(mFd) != 0) Fail(SystemReason(errno));
  const int fd = mFd;
  mFd = -1;
  if (::close(fd) != 0) Fail(SystemReason(errno));
  {
    const SignalsHeld held;
    if (::rename(mTemp.c_str(), mTarget.c_str()) != 0) Fail(SystemReason(errno));
    UnlistTempFile(mTemp);
    mCommitted = true;
  }
  // The rename itself reaches the disk only with the folder.
  const int dir = ::open(FolderForSystem(FolderOf(mTarget)).c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    const bool synced = ::fsync(dir) == 0 || errno == EINVAL;
    const int error = errno;
    ::close(dir);
    if (!synced) Fail(SystemReason(error));
  }
}

void WriteOutputFile(const std::string& path, std::string_view bytes, bool force) {
  OutputFile out(path, force);
  out.Write(bytes);
  out.Commit();
}

}  // namespace mpeg2settings
