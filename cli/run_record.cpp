#include "run_record.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace tessarin::cli {
namespace {

// A name in fixed storage; longer names are cut, which only shortens a message.
struct TName {
  char Text[4096] = {};
  void Set(const std::string& name) {
    const size_t length = std::min(name.size(), sizeof Text - 1);
    std::memcpy(Text, name.data(), length);
    Text[length] = '\0';
  }
};

std::atomic<int64_t> Total{0};
std::atomic<bool> Stream{false};
std::atomic<int64_t> Written{0};
TName First;
// The last name in two slots, so that a handler never reads the one being filled.
TName Last[2];
std::atomic<int> LastSlot{0};

// Appends to a fixed buffer without allocating: for the signal handler.
struct TLine {
  char Text[3 * sizeof(TName) + 128] = {};
  size_t Length = 0;
  void Add(const char* text) {
    while (*text && Length + 1 < sizeof Text) Text[Length++] = *text++;
  }
  void Add(int64_t number) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number > 0 && count < 23);
    while (count > 0 && Length + 1 < sizeof Text) Text[Length++] = digits[--count];
  }
};

// The stopped note, built without allocating.
void AddStopped(TLine& line) {
  const int64_t total = Total.load();
  const int64_t written = Written.load();
  line.Add("stopped after ");
  line.Add(written);
  line.Add(" of ");
  line.Add(total);
  line.Add(" frames");
  if (written == 0) {
    line.Add("; nothing was written");
    return;
  }
  const char* last = Last[LastSlot.load()].Text;
  if (Stream.load()) {
    line.Add("; they are in ");
    line.Add(last);
    return;
  }
  line.Add("; ");
  line.Add(First.Text);
  line.Add(written > 1 ? " to " : "");
  line.Add(written > 1 ? last : "");
  line.Add(written > 1 ? " are new" : " is new");
}

}  // namespace

void RecordRun(int64_t frames, bool stream) {
  Total = frames;
  Stream = stream;
  Written = 0;
}

void RecordFrame(const std::string& name) {
  if (Written.load() == 0) First.Set(name);
  const int next = 1 - LastSlot.load();
  Last[next].Set(name);
  LastSlot = next;
  ++Written;
}

std::string WrittenNote() {
  const int64_t written = Written.load();
  const std::string first = First.Text;
  const std::string last = Last[LastSlot.load()].Text;
  if (written == 0) return "nothing was written";
  if (Total.load() == 1) return first + " was written";
  if (Stream.load()) return std::to_string(written) + " frames were written to " + first;
  return "frames 0 to " + std::to_string(written - 1) + " were written (" + first + " to " + last +
         ")";
}

std::string StoppedNote() {
  if (Total.load() <= 1 || Written.load() == Total.load()) return "";
  TLine line;
  AddStopped(line);
  return std::string(line.Text, line.Length);
}

void WriteStoppedLine(int fd) noexcept {
  TLine line;
  line.Add("tessarin-render: stopped by a signal");
  if (Total.load() > 1) {
    line.Add("; ");
    AddStopped(line);
  }
  line.Add("\n");
  [[maybe_unused]] const ssize_t ignored = ::write(fd, line.Text, line.Length);
}

}  // namespace tessarin::cli
