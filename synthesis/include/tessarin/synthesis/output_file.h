#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tessarin::synthesis {

// The file a writer produces, by its target name:
// - a regular file, or a name not taken yet, gets a temporary file beside it that replaces it
//   only in Commit(), once every byte is written and flushed: on any failure the old file stays
//   whole. Symbolic links are followed and the file they name is replaced in its folder. The new
//   file keeps the old one's permission bits (never set-user-ID, set-group-ID or sticky) and,
//   where the process may set them, its owner and group. A file that a plain write could not
//   open is refused ("Permission denied").
// - a character device, FIFO or socket is written in place, as is an already open file reached
//   through /dev/stdout or /proc/self/fd;
// - "-" is standard output, refused when it is a terminal;
// - a folder or a block device is refused.
// Destroyed without Commit(), it removes its temporary file. Writes are gathered into large
// blocks. Failures raise EFileError naming the target and the system's reason.
class TOutputFile {
 public:
  explicit TOutputFile(const std::string& target);
  ~TOutputFile();
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Raises the error that opening `target` would raise, as far as it can be known without
  // creating, opening or changing anything: for finding a bad target before long work.
  static void Check(const std::string& target);

  // True when `target` is written through a temporary file (a regular file or a new name), whose
  // bytes WriteAt can place in any order. Nothing is created, opened or changed.
  static bool Positional(const std::string& target);

  void Write(const void* data, size_t size);
  // Writes `size` bytes and then `tail` at `offset` from the start of the file. Only for a
  // positional target, never mixed with Write; any thread, alongside other WriteAt calls.
  void WriteAt(uint64_t offset, const void* data, size_t size,
               std::pair<const void*, size_t> tail = {}) const;
  // Writes the pieces in order, straight from where they lie, without copying them first.
  void WritePieces(const std::vector<std::pair<const void*, size_t>>& pieces);
  void Commit();

 private:
  // An open file descriptor, closed on destruction.
  class TDescriptor {
   public:
    TDescriptor() = default;
    explicit TDescriptor(int fd) : Fd_(fd) {}
    ~TDescriptor();
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    TDescriptor& operator=(TDescriptor&& other) noexcept;
    int Get() const { return Fd_; }
    int Release() { return std::exchange(Fd_, -1); }

   private:
    int Fd_ = -1;
  };

  // The temporary file beside the target. Where the file system allows, it has no name until
  // it is complete (O_TMPFILE), so that nothing is left behind however the process ends, even
  // by SIGKILL; elsewhere it has a name of its own, listed for RemoveTemporaryFiles() while it
  // lives. Either way it is removed on destruction unless Keep() was called.
  class TTemporaryName {
   public:
    TTemporaryName() = default;
    ~TTemporaryName();
    TTemporaryName(const TTemporaryName&) = delete;
    TTemporaryName& operator=(const TTemporaryName&) = delete;
    // Creates a new empty file in `folder`; returns its descriptor, or -1 with errno set.
    int Create(int folder, unsigned mode);
    // Gives an unnamed file, open as `fd`, a name in its folder; 0, or -1 with errno set.
    int Name(int fd);
    const char* Name() const { return Name_; }
    void Keep();

   private:
    // A new name listed for RemoveTemporaryFiles(); `make` creates the file under it and
    // returns 0 or -1 with errno set, EEXIST trying another name.
    template <typename TMake>
    int MakeName(TMake make);

    int Folder_ = -1;
    int Slot_ = -1;
    char Name_[32] = {};
  };

  [[noreturn]] void Fail(const std::string& what, int error) const;
  void Flush();
  void WriteOut(const unsigned char* data, size_t size);

  std::string Target_;
  std::string BaseName_;  // the replaced file's name in Folder_
  std::vector<unsigned char> Buffer_;
  size_t Used_ = 0;
  TDescriptor Folder_;
  TTemporaryName Temporary_;  // after Folder_: removed while the folder is still open
  TDescriptor File_;
  bool InPlace_ = false;
};

// Removes the temporary file of every live TOutputFile. Async-signal-safe: for a handler of
// a signal that ends the process.
void RemoveTemporaryFiles() noexcept;

}  // namespace tessarin::synthesis
