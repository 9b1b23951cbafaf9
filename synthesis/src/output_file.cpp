#include "tessarin/synthesis/output_file.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "tessarin/synthesis/errors.h"

namespace tessarin::synthesis {
namespace {

constexpr size_t BufferSize = size_t{1} << 22;
constexpr int MaxLinks = 40;  // as the kernel's own limit on following symbolic links

// The registry of live temporary files, walked by RemoveTemporaryFiles() from a signal
// handler: fixed slots of plain data with a lock-free state, no allocation.
struct TSlot {
  std::atomic<int> State{0};  // 0 free, 1 being filled, 2 live
  int Folder = -1;
  char Name[32] = {};
};
constexpr int SlotCount = 64;
TSlot Slots[SlotCount];

int ListTemporary(int folder, const char* name) {
  for (int i = 0; i < SlotCount; ++i) {
    int expected = 0;
    if (Slots[i].State.compare_exchange_strong(expected, 1)) {
      Slots[i].Folder = folder;
      std::snprintf(Slots[i].Name, sizeof Slots[i].Name, "%s", name);
      Slots[i].State.store(2);
      return i;
    }
  }
  return -1;  // more files at once than slots: removed on destruction, not by a signal
}

void UnlistTemporary(int slot) {
  if (slot >= 0) Slots[slot].State.store(0);
}

// How a target is written.
enum class TRoute {
  Replace,     // a regular file, replaced by a complete new one
  Create,      // a name not taken yet, created complete
  InPlace,     // a device, FIFO, socket or a file reached through /proc: opened and written
  Descriptor,  // an already open descriptor of this process (standard output)
};

struct TPlan {
  TRoute Route = TRoute::Create;
  std::string Path;  // the file itself, symbolic links followed
  struct stat Node {};
  int Descriptor = -1;
};

std::string Describe(const std::string& target) {
  return target == "-" ? "Standard output" : "The file \"" + target + "\"";
}

[[noreturn]] void FailFor(const std::string& target, const std::string& what, int error) {
  const std::string message = Describe(target) + " " + what + ": " + std::strerror(error);
  if (error == EPIPE) throw EReaderGone(message);
  throw EFileError(message);
}

std::pair<std::string, std::string> SplitFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The file's folder refuses a new file in it (read-only, full): the folder is named, not the
// file, which may well be writable itself.
[[noreturn]] void FailFolder(const std::string& target, const std::string& path, int error) {
  const std::string folder = SplitFolder(path).first;
  throw EFileError("The file \"" + target + "\" cannot be written: its folder \"" +
                   (folder == "." ? std::string(".") : folder) +
                   "\" takes no new file: " + std::strerror(error));
}

bool OnProcFs(const std::string& path) {
  struct statfs fs {};
  return ::statfs(SplitFolder(path).first.c_str(), &fs) == 0 && fs.f_type == PROC_SUPER_MAGIC;
}

bool SameNode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void CheckWritableKind(const std::string& target, const struct stat& node) {
  if (S_ISDIR(node.st_mode)) FailFor(target, "cannot be written", EISDIR);
  if (!S_ISREG(node.st_mode) && !S_ISCHR(node.st_mode) && !S_ISFIFO(node.st_mode) &&
      !S_ISSOCK(node.st_mode)) {
    throw EFileError(Describe(target) +
                     " cannot be written: it is neither a file nor a character device, FIFO "
                     "or socket");
  }
}

TPlan Plan(const std::string& target) {
  if (target == "-") {
    TPlan plan{TRoute::Descriptor, "", {}, STDOUT_FILENO};
    if (::fstat(STDOUT_FILENO, &plan.Node) != 0) FailFor(target, "cannot be written", errno);
    if (::isatty(STDOUT_FILENO)) {
      throw EFileError("Standard output is a terminal: redirect it to a file or a pipe");
    }
    return plan;
  }
  if (target.empty()) FailFor(target, "cannot be written", ENOENT);

  std::string path = target;
  for (int links = 0;; ++links) {
    TPlan plan{TRoute::Create, path, {}, -1};
    if (::lstat(path.c_str(), &plan.Node) != 0) {
      if (errno != ENOENT) FailFor(target, "cannot be written", errno);
      if (SplitFolder(path).second.empty()) FailFor(target, "cannot be written", EISDIR);
      return plan;
    }
    if (!S_ISLNK(plan.Node.st_mode)) {
      CheckWritableKind(target, plan.Node);
      plan.Route = S_ISREG(plan.Node.st_mode) ? TRoute::Replace : TRoute::InPlace;
      return plan;
    }
    if (OnProcFs(path)) {
      // An open file named through /proc, such as /dev/stdout: written where it stands, and
      // through this process's own descriptor when it is one, so a pipe or an appending
      // redirection gets the bytes as the caller set it up.
      if (::stat(path.c_str(), &plan.Node) != 0) FailFor(target, "cannot be written", errno);
      CheckWritableKind(target, plan.Node);
      plan.Route = TRoute::InPlace;
      for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat open {};
        if (::fstat(fd, &open) == 0 && SameNode(open, plan.Node)) {
          plan.Route = TRoute::Descriptor;
          plan.Descriptor = fd;
        }
      }
      return plan;
    }
    if (links == MaxLinks) FailFor(target, "cannot be written", ELOOP);
    std::string link(PATH_MAX, '\0');
    const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
    if (length < 0) FailFor(target, "cannot be written", errno);
    if (static_cast<size_t>(length) == link.size()) {
      FailFor(target, "cannot be written", ENAMETOOLONG);
    }
    link.resize(static_cast<size_t>(length));
    path = link.front() == '/' ? link : SplitFolder(path).first + "/" + link;
  }
}

int ConnectSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

bool EffectiveAccess(const std::string& path, int mode) {
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

TOutputFile::TDescriptor::~TDescriptor() {
  if (Fd_ >= 0) ::close(Fd_);
}

TOutputFile::TDescriptor& TOutputFile::TDescriptor::operator=(TDescriptor&& other) noexcept {
  if (this != &other) {
    if (Fd_ >= 0) ::close(Fd_);
    Fd_ = other.Release();
  }
  return *this;
}

TOutputFile::TTemporaryName::~TTemporaryName() {
  if (Name_[0] != '\0') ::unlinkat(Folder_, Name_, 0);
  UnlistTemporary(Slot_);
}

template <typename TMake>
int TOutputFile::TTemporaryName::MakeName(TMake make) {
  static std::atomic<unsigned> counter{0};
  // A short name of its own, so that it fits the folder whatever the length of the target's.
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto seed = static_cast<unsigned long long>(
                    std::chrono::steady_clock::now().time_since_epoch().count()) ^
                (static_cast<unsigned long long>(::getpid()) << 20) ^ (counter++ * 7919ull);
    char name[sizeof Name_] = ".tessarin-";
    for (size_t i = 10; i < 16; ++i, seed /= 36) name[i] = Letters[seed % 36];
    name[16] = '\0';
    // Listed before it exists, so that no signal finds the file made but not yet listed.
    Slot_ = ListTemporary(Folder_, name);
    if (make(name) == 0) {
      std::memcpy(Name_, name, sizeof name);
      return 0;
    }
    const int error = errno;
    UnlistTemporary(std::exchange(Slot_, -1));
    if (error != EEXIST) {
      errno = error;
      return -1;
    }
  }
  errno = EEXIST;
  return -1;
}

int TOutputFile::TTemporaryName::Create(int folder, unsigned mode) {
  Folder_ = folder;
  // An unnamed file needs /proc to be given its name at the end (linkat through
  // /proc/self/fd); without either, a named one.
  if (::access("/proc/self/fd", X_OK) == 0) {
    const int fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    // File systems without unnamed files say so in several ways; a real failure (a read-only
    // folder, a full disk) comes again below with its own reason.
  }
  int fd = -1;
  const int made = MakeName([&](const char* name) {
    fd = ::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    return fd >= 0 ? 0 : -1;
  });
  return made == 0 ? fd : -1;
}

int TOutputFile::TTemporaryName::Name(int fd) {
  if (Name_[0] != '\0') return 0;  // named from the start
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
  return MakeName(
      [&](const char* name) { return ::linkat(AT_FDCWD, path, Folder_, name, AT_SYMLINK_FOLLOW); });
}

void TOutputFile::TTemporaryName::Keep() {
  UnlistTemporary(std::exchange(Slot_, -1));
  Name_[0] = '\0';
}

void TOutputFile::Check(const std::string& target) {
  const TPlan plan = Plan(target);
  switch (plan.Route) {
    case TRoute::Descriptor:
      return;
    case TRoute::InPlace:
    case TRoute::Replace:
      if (!EffectiveAccess(plan.Path, W_OK)) FailFor(target, "cannot be written", errno);
      if (plan.Route == TRoute::InPlace) return;
      [[fallthrough]];
    case TRoute::Create: {
      const std::string folder = SplitFolder(plan.Path).first;
      struct stat node {};
      if (::stat(folder.c_str(), &node) != 0) FailFor(target, "cannot be written", errno);
      if (!S_ISDIR(node.st_mode)) FailFor(target, "cannot be written", ENOTDIR);
      if (!EffectiveAccess(folder, W_OK | X_OK)) FailFolder(target, plan.Path, errno);
      return;
    }
  }
}

TOutputFile::TOutputFile(const std::string& target) : Target_(target), Buffer_(BufferSize) {
  const TPlan plan = Plan(target);
  InPlace_ = plan.Route == TRoute::InPlace || plan.Route == TRoute::Descriptor;
  if (plan.Route == TRoute::Descriptor) {
    File_ = TDescriptor(::fcntl(plan.Descriptor, F_DUPFD_CLOEXEC, 0));
  } else if (plan.Route == TRoute::InPlace && S_ISSOCK(plan.Node.st_mode)) {
    File_ = TDescriptor(ConnectSocket(plan.Path));
  } else if (plan.Route == TRoute::InPlace) {
    const int truncate = S_ISREG(plan.Node.st_mode) ? O_TRUNC : 0;
    File_ = TDescriptor(::open(plan.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | truncate));
  }
  if (InPlace_) {
    if (File_.Get() < 0) Fail("cannot be written", errno);
    return;
  }

  if (plan.Route == TRoute::Replace) {
    // Refused where a plain write would be refused, though the file is not written itself.
    const TDescriptor probe(::open(plan.Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (probe.Get() < 0) Fail("cannot be written", errno);
  }
  const auto [folder, name] = SplitFolder(plan.Path);
  BaseName_ = name;
  Folder_ = TDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (Folder_.Get() < 0) Fail("cannot be written", errno);
  File_ =
      TDescriptor(Temporary_.Create(Folder_.Get(), plan.Route == TRoute::Replace ? 0600 : 0666));
  if (File_.Get() < 0) FailFolder(Target_, plan.Path, errno);
  if (plan.Route == TRoute::Replace) {
    const struct stat& old = plan.Node;
    if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
      // Only a privileged process may give the file away; others keep their own ownership.
      [[maybe_unused]] const int ignored = ::fchown(File_.Get(), old.st_uid, old.st_gid);
    }
    if (::fchmod(File_.Get(), old.st_mode & 0777) != 0) Fail("cannot be written", errno);
  }
}

TOutputFile::~TOutputFile() = default;

void TOutputFile::Fail(const std::string& what, int error) const {
  FailFor(Target_, what, error);
}

bool TOutputFile::Positional(const std::string& target) {
  const TRoute route = Plan(target).Route;
  return route == TRoute::Replace || route == TRoute::Create;
}

void TOutputFile::WriteAt(uint64_t offset, const void* data, size_t size,
                          std::pair<const void*, size_t> tail) const {
  if (InPlace_) throw std::logic_error("WriteAt needs a file written through a temporary file");
  iovec pieces[2] = {{const_cast<void*>(data), size}, {const_cast<void*>(tail.first), tail.second}};
  int first = 0;
  const int count = tail.second != 0 ? 2 : 1;
  auto at = static_cast<off_t>(offset);
  // pwritev may stop early; resume inside the piece it stopped in.
  while (first < count) {
    const ssize_t written = ::pwritev(File_.Get(), pieces + first, count - first, at);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot be written", errno);
    }
    at += written;
    auto left = static_cast<size_t>(written);
    while (first < count && left >= pieces[first].iov_len) left -= pieces[first++].iov_len;
    if (first < count) {
      pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + left;
      pieces[first].iov_len -= left;
    }
  }
}

void TOutputFile::Write(const void* data, size_t size) {
  auto bytes = static_cast<const unsigned char*>(data);
  if (Used_ + size > Buffer_.size()) {
    Flush();
    if (size >= Buffer_.size()) {
      WriteOut(bytes, size);
      return;
    }
  }
  std::memcpy(Buffer_.data() + Used_, bytes, size);
  Used_ += size;
}

void TOutputFile::WritePieces(const std::vector<std::pair<const void*, size_t>>& pieces) {
  Flush();
  std::vector<iovec> batch;
  for (size_t next = 0; next < pieces.size();) {
    batch.clear();
    for (; next < pieces.size() && batch.size() < IOV_MAX; ++next) {
      batch.push_back({const_cast<void*>(pieces[next].first), pieces[next].second});
    }
    // writev may stop early; resume inside the piece it stopped in.
    for (size_t first = 0; first < batch.size();) {
      const ssize_t written =
          ::writev(File_.Get(), batch.data() + first, static_cast<int>(batch.size() - first));
      if (written < 0) {
        if (errno == EINTR) continue;
        Fail("cannot be written", errno);
      }
      auto left = static_cast<size_t>(written);
      while (first < batch.size() && left >= batch[first].iov_len) left -= batch[first++].iov_len;
      if (first < batch.size()) {
        batch[first].iov_base = static_cast<char*>(batch[first].iov_base) + left;
        batch[first].iov_len -= left;
      }
    }
  }
}

void TOutputFile::Flush() {
  WriteOut(Buffer_.data(), Used_);
  Used_ = 0;
}

void TOutputFile::WriteOut(const unsigned char* data, size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(File_.Get(), data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      Fail("cannot be written", errno);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void TOutputFile::Commit() {
  Flush();
  // Devices and pipes take no fsync; a replaced file must be on the disk before the rename.
  if (!InPlace_ && ::fsync(File_.Get()) != 0) Fail("cannot be written", errno);
  // An unnamed file gets its temporary name only now, complete, for the instant before the
  // rename.
  if (!InPlace_ && Temporary_.Name(File_.Get()) != 0) Fail("cannot be written", errno);
  if (::close(File_.Release()) != 0 && errno != EINTR) Fail("cannot be written", errno);
  if (InPlace_) return;
  if (::renameat(Folder_.Get(), Temporary_.Name(), Folder_.Get(), BaseName_.c_str()) != 0) {
    Fail("cannot be replaced", errno);
  }
  Temporary_.Keep();
}

void RemoveTemporaryFiles() noexcept {
  for (TSlot& slot : Slots) {
    if (slot.State.load() == 2) ::unlinkat(slot.Folder, slot.Name, 0);
  }
}

}  // namespace tessarin::synthesis
