// A fast Deflate encoder for the writers' compressed pieces: greedy matching through a one-way
// hash table that moves on faster the longer it finds nothing (so nearly incompressible data
// costs little), and a Huffman code of its own for every block. zlib's fastest level spends
// several times as long on zone plates for a file of about the same size.
#include "deflate_piece.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <queue>
#include <vector>

namespace tessarin::writers::detail {
namespace {

constexpr size_t BlockInput = size_t{1} << 17;  // input bytes a Huffman block covers at most
constexpr int HashBits = 16;
constexpr uint32_t Window = 32768;
constexpr uint32_t MinMatch = 5;  // shorter matches cost more time than they save
constexpr uint32_t MaxMatch = 258;
// After 2^SkipShift positions without a match the search takes steps of 2, and so on.
constexpr int SkipShift = 4;
constexpr int LitLenCodes = 286;
constexpr int DistanceCodes = 30;

// A run of literals followed by a match (none when Length is 0), as found by the search.
struct TSequence {
  uint32_t LiteralStart;  // offset in the block
  uint32_t Literals;
  uint16_t Length;
  uint16_t Distance;
};

uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// How many bytes from `a` on equal those from `b`, at least MinMatch (known equal), at most
// `most`.
size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t most) {
  size_t length = MinMatch;
  for (; length + 8 <= most; length += 8) {
    const uint64_t diff = Load64(a + length) ^ Load64(b + length);
    if (diff != 0) return length + static_cast<size_t>(std::countr_zero(diff) / 8);
  }
  while (length < most && a[length] == b[length]) ++length;
  return length;
}

struct TCode {
  uint16_t Bits = 0;  // bit-reversed, ready for the least-significant-first bit stream
  uint8_t Length = 0;
};

// The code of a match length 3..258: symbol, extra bits and their value.
struct TLengthCode {
  int Symbol;
  int ExtraBits;
  uint32_t Extra;
};
TLengthCode LengthCode(uint32_t length) {
  if (length == 258) return {285, 0, 0};
  const uint32_t l = length - 3;
  if (l < 8) return {257 + static_cast<int>(l), 0, 0};
  const int top = static_cast<int>(std::bit_width(l)) - 1;  // 3 .. 7
  const int extra = top - 2;
  return {257 + 4 * (top - 1) + static_cast<int>((l >> extra) & 3), extra, l & ((1u << extra) - 1)};
}
TLengthCode DistanceCode(uint32_t distance) {
  const uint32_t d = distance - 1;
  if (d < 4) return {static_cast<int>(d), 0, 0};
  const int top = static_cast<int>(std::bit_width(d)) - 1;  // 2 .. 14
  const int extra = top - 1;
  return {2 * top + static_cast<int>((d >> extra) & 1), extra, d & ((1u << extra) - 1)};
}

// Code lengths of at most `limit` bits for `count` symbols of the given frequencies; symbols of
// frequency 0 get none. Halving the frequencies until the tree fits keeps the code close to the
// best one, and a lone symbol gets a partner so that every code is complete.
void BuildLengths(const uint32_t* frequencies, int count, int limit, uint8_t* lengths) {
  const auto n = static_cast<size_t>(count);
  std::vector<uint32_t> f(frequencies, frequencies + n);
  size_t used = 0;
  for (const uint32_t v : f) used += v != 0 ? 1 : 0;
  for (size_t i = 0; i < n && used < 2; ++i) {
    if (f[i] == 0) {
      f[i] = 1;
      ++used;
    }
  }
  for (;;) {
    // Leaves are 0 .. n - 1, inner nodes follow; parent links give the depths.
    std::vector<size_t> parent(2 * n, 0);
    using TNode = std::pair<uint64_t, size_t>;
    std::priority_queue<TNode, std::vector<TNode>, std::greater<>> queue;
    for (size_t i = 0; i < n; ++i) {
      if (f[i] != 0) queue.push({f[i], i});
    }
    size_t next = n;
    while (queue.size() > 1) {
      const TNode a = queue.top();
      queue.pop();
      const TNode b = queue.top();
      queue.pop();
      parent[a.second] = next;
      parent[b.second] = next;
      queue.push({a.first + b.first, next++});
    }
    // Parents come after their children, so one pass down from the root sets every depth.
    std::vector<int> depth(next, 0);
    for (size_t node = next - 1; node-- > 0;) {
      if (node >= n || f[node] != 0) depth[node] = depth[parent[node]] + 1;
    }
    int longest = 0;
    for (size_t i = 0; i < n; ++i) {
      lengths[i] = static_cast<uint8_t>(f[i] != 0 ? depth[i] : 0);
      longest = std::max<int>(longest, lengths[i]);
    }
    if (longest <= limit) return;
    for (uint32_t& v : f) {
      if (v != 0) v = (v >> 1) | 1;
    }
  }
}

void AssignCodes(const uint8_t* lengths, int count, TCode* codes) {
  std::array<int, 16> perLength{};
  for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
  perLength[0] = 0;
  std::array<uint32_t, 16> next{};
  uint32_t code = 0;
  for (int bits = 1; bits < 16; ++bits) {
    code = (code + static_cast<uint32_t>(perLength[static_cast<size_t>(bits - 1)])) << 1;
    next[static_cast<size_t>(bits)] = code;
  }
  for (int i = 0; i < count; ++i) {
    const int length = lengths[i];
    codes[i] = {};
    if (length == 0) continue;
    const uint32_t value = next[static_cast<size_t>(length)]++;
    uint32_t reversed = 0;
    for (int b = 0; b < length; ++b) reversed |= ((value >> b) & 1u) << (length - 1 - b);
    codes[i] = {static_cast<uint16_t>(reversed), static_cast<uint8_t>(length)};
  }
}

// The state of the bit stream in local variables, for the loop that codes a block's symbols:
// kept in registers, not stored and reloaded around every store of output bytes.
struct TBitCursor {
  uint64_t Buffer;
  int Count;
  uint8_t* Next;

  // Adds up to 32 bits; at most 56 bits may wait between two calls of Flush.
  void Add(uint32_t bits, int count) {
    Buffer |= static_cast<uint64_t>(bits) << Count;
    Count += count;
  }
  // Moves the whole bytes out, without a branch; the writer keeps 8 bytes of room past the end.
  void Flush() {
    std::memcpy(Next, &Buffer, 8);
    Next += Count >> 3;
    Buffer = Count >= 64 ? 0 : Buffer >> (Count & ~7);
    Count &= 7;
  }
};

class TBitWriter {
 public:
  explicit TBitWriter(std::vector<uint8_t>& out) : Out_(out) {}
  // Room for `bytes` more bytes of output.
  void Reserve(size_t bytes) {
    if (Out_.size() < Used_ + bytes + 8) Out_.resize(Used_ + bytes + 8 + (size_t{1} << 16));
  }
  // Adds up to 32 bits; at most 56 bits may wait between two calls of Flush.
  void Add(uint32_t bits, int count) {
    Buffer_ |= static_cast<uint64_t>(bits) << Count_;
    Count_ += count;
  }
  // Moves the whole bytes out, without a branch; Reserve keeps 8 bytes of room past the end.
  void Flush() {
    std::memcpy(Out_.data() + Used_, &Buffer_, 8);
    Used_ += static_cast<size_t>(Count_ >> 3);
    Buffer_ = Count_ >= 64 ? 0 : Buffer_ >> (Count_ & ~7);
    Count_ &= 7;
  }
  void Put(uint32_t bits, int count) {
    Add(bits, count);
    Flush();
  }
  void AlignToByte() {
    while (Count_ > 0) {
      Out_[Used_++] = static_cast<uint8_t>(Buffer_);
      Buffer_ >>= 8;
      Count_ = std::max(0, Count_ - 8);
    }
    Buffer_ = 0;
  }
  void Bytes(const uint8_t* data, size_t size) {
    if (size == 0) return;  // an empty piece may come without a buffer
    std::memcpy(Out_.data() + Used_, data, size);
    Used_ += size;
  }
  void Done() { Out_.resize(Used_); }
  // The cursor stays valid until the next call of Reserve.
  TBitCursor Cursor() { return {Buffer_, Count_, Out_.data() + Used_}; }
  void Resume(const TBitCursor& cursor) {
    Buffer_ = cursor.Buffer;
    Count_ = cursor.Count;
    Used_ = static_cast<size_t>(cursor.Next - Out_.data());
  }
  size_t Used() const { return Used_; }
  void Start(size_t used) { Used_ = used; }

 private:
  std::vector<uint8_t>& Out_;
  size_t Used_ = 0;
  uint64_t Buffer_ = 0;
  int Count_ = 0;
};

void WriteStored(TBitWriter& writer, const uint8_t* data, size_t size, bool last) {
  do {
    const size_t part = std::min<size_t>(size, 65535);
    size -= part;
    writer.Reserve(part + 8);
    writer.Put(last && size == 0 ? 1 : 0, 3);  // stored block
    writer.AlignToByte();
    const uint8_t header[4] = {static_cast<uint8_t>(part), static_cast<uint8_t>(part >> 8),
                               static_cast<uint8_t>(~part), static_cast<uint8_t>(~part >> 8)};
    writer.Bytes(header, 4);
    writer.Bytes(data, part);
    data += part;
  } while (size > 0);
}

// The code lengths of both trees as code-length symbols: runs of zeros as 17 or 18, repeats of
// the previous length as 16.
struct TLengthSymbol {
  uint8_t Symbol;
  uint8_t Extra;
};
std::vector<TLengthSymbol> RunLengths(const std::vector<uint8_t>& lengths) {
  std::vector<TLengthSymbol> symbols;
  for (size_t i = 0; i < lengths.size();) {
    const uint8_t value = lengths[i];
    size_t run = 1;
    while (i + run < lengths.size() && lengths[i + run] == value) ++run;
    size_t left = run;
    if (value == 0) {
      while (left >= 11) {
        const size_t n = std::min<size_t>(left, 138);
        symbols.push_back({18, static_cast<uint8_t>(n - 11)});
        left -= n;
      }
      if (left >= 3) {
        symbols.push_back({17, static_cast<uint8_t>(left - 3)});
        left = 0;
      }
    } else {
      symbols.push_back({value, 0});
      --left;
      while (left >= 3) {
        const size_t n = std::min<size_t>(left, 6);
        symbols.push_back({16, static_cast<uint8_t>(n - 3)});
        left -= n;
      }
    }
    for (; left > 0; --left) symbols.push_back({value, 0});
    i += run;
  }
  return symbols;
}

void WriteBlock(TBitWriter& writer, const uint8_t* data, size_t size,
                const std::vector<TSequence>& sequences, bool last) {
  std::array<uint32_t, LitLenCodes> litFreq{};
  std::array<uint32_t, DistanceCodes> distFreq{};
  // Four counters a byte value, so that equal neighbours do not wait on one another.
  std::array<std::array<uint32_t, 256>, 4> bytes{};
  struct TMatchCodes {
    TLengthCode Length;
    TLengthCode Distance;
  };
  std::vector<TMatchCodes> matches;
  matches.reserve(sequences.size());
  for (const TSequence& q : sequences) {
    const uint8_t* literal = data + q.LiteralStart;
    uint32_t i = 0;
    for (; i + 4 <= q.Literals; i += 4) {
      ++bytes[0][literal[i]];
      ++bytes[1][literal[i + 1]];
      ++bytes[2][literal[i + 2]];
      ++bytes[3][literal[i + 3]];
    }
    for (; i < q.Literals; ++i) ++bytes[0][literal[i]];
    if (q.Length != 0) {
      const TMatchCodes codes{LengthCode(q.Length), DistanceCode(q.Distance)};
      ++litFreq[static_cast<size_t>(codes.Length.Symbol)];
      ++distFreq[static_cast<size_t>(codes.Distance.Symbol)];
      matches.push_back(codes);
    }
  }
  for (size_t b = 0; b < 256; ++b)
    litFreq[b] = bytes[0][b] + bytes[1][b] + bytes[2][b] + bytes[3][b];
  litFreq[256] = 1;
  std::array<uint8_t, LitLenCodes> litLengths{};
  std::array<uint8_t, DistanceCodes> distLengths{};
  BuildLengths(litFreq.data(), LitLenCodes, 15, litLengths.data());
  BuildLengths(distFreq.data(), DistanceCodes, 15, distLengths.data());
  int litCount = LitLenCodes;
  while (litCount > 257 && litLengths[static_cast<size_t>(litCount - 1)] == 0) --litCount;
  int distCount = DistanceCodes;
  while (distCount > 1 && distLengths[static_cast<size_t>(distCount - 1)] == 0) --distCount;

  std::vector<uint8_t> all(litLengths.begin(), litLengths.begin() + litCount);
  all.insert(all.end(), distLengths.begin(), distLengths.begin() + distCount);
  const std::vector<TLengthSymbol> lengthSymbols = RunLengths(all);
  std::array<uint32_t, 19> clFreq{};
  for (const TLengthSymbol& s : lengthSymbols) ++clFreq[s.Symbol];
  std::array<uint8_t, 19> clLengths{};
  BuildLengths(clFreq.data(), 19, 7, clLengths.data());
  static constexpr uint8_t Order[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                        11, 4,  12, 3, 13, 2, 14, 1, 15};
  int clCount = 19;
  while (clCount > 4 && clLengths[Order[clCount - 1]] == 0) --clCount;

  // Bits the block takes coded; stored instead when that is no smaller.
  uint64_t bits = 3 + 14 + 3 * static_cast<uint64_t>(clCount);
  static constexpr int ClExtra[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (const TLengthSymbol& s : lengthSymbols) {
    bits += static_cast<uint64_t>(clLengths[s.Symbol] + ClExtra[s.Symbol]);
  }
  for (int i = 0; i < LitLenCodes; ++i) {
    bits += uint64_t{litFreq[static_cast<size_t>(i)]} * litLengths[static_cast<size_t>(i)];
    if (i >= 265 && i < 285) {
      bits += uint64_t{litFreq[static_cast<size_t>(i)]} * static_cast<uint64_t>((i - 261) / 4);
    }
  }
  for (int i = 0; i < DistanceCodes; ++i) {
    bits += uint64_t{distFreq[static_cast<size_t>(i)]} *
            static_cast<uint64_t>(distLengths[static_cast<size_t>(i)] + (i >= 4 ? i / 2 - 1 : 0));
  }
  if (bits / 8 + 1 >= size + 5 * (size / 65535 + 1)) {
    WriteStored(writer, data, size, last);
    return;
  }

  std::array<TCode, LitLenCodes> litCodes{};
  std::array<TCode, DistanceCodes> distCodes{};
  std::array<TCode, 19> clCodes{};
  AssignCodes(litLengths.data(), LitLenCodes, litCodes.data());
  AssignCodes(distLengths.data(), DistanceCodes, distCodes.data());
  AssignCodes(clLengths.data(), 19, clCodes.data());

  writer.Reserve(bits / 8 + 16);
  writer.Put(last ? 1 : 0, 1);
  writer.Put(2, 2);  // dynamic Huffman codes
  writer.Put(static_cast<uint32_t>(litCount - 257), 5);
  writer.Put(static_cast<uint32_t>(distCount - 1), 5);
  writer.Put(static_cast<uint32_t>(clCount - 4), 4);
  for (int i = 0; i < clCount; ++i) writer.Put(clLengths[Order[i]], 3);
  for (const TLengthSymbol& s : lengthSymbols) {
    writer.Put(clCodes[s.Symbol].Bits, clCodes[s.Symbol].Length);
    if (ClExtra[s.Symbol] != 0) writer.Put(s.Extra, ClExtra[s.Symbol]);
  }
  const TMatchCodes* match = matches.data();
  TBitCursor out = writer.Cursor();
  for (const TSequence& q : sequences) {
    const uint8_t* literal = data + q.LiteralStart;
    const uint8_t* literalEnd = literal + q.Literals;
    for (; literal + 3 <= literalEnd; literal += 3) {  // three codes of at most 15 bits at once
      out.Add(litCodes[literal[0]].Bits, litCodes[literal[0]].Length);
      out.Add(litCodes[literal[1]].Bits, litCodes[literal[1]].Length);
      out.Add(litCodes[literal[2]].Bits, litCodes[literal[2]].Length);
      out.Flush();
    }
    for (; literal < literalEnd; ++literal) {
      out.Add(litCodes[*literal].Bits, litCodes[*literal].Length);
    }
    out.Flush();
    if (q.Length != 0) {  // length and distance: at most 48 bits together
      const TCode& lc = litCodes[static_cast<size_t>(match->Length.Symbol)];
      out.Add(lc.Bits | (match->Length.Extra << lc.Length), lc.Length + match->Length.ExtraBits);
      const TCode& dc = distCodes[static_cast<size_t>(match->Distance.Symbol)];
      out.Add(dc.Bits | (match->Distance.Extra << dc.Length),
              dc.Length + match->Distance.ExtraBits);
      out.Flush();
      ++match;
    }
  }
  writer.Resume(out);
  writer.Put(litCodes[256].Bits, litCodes[256].Length);
}

}  // namespace

void DeflatePiece(const uint8_t* data, size_t size, bool last, std::vector<uint8_t>& out) {
  // Room for the worst case up front (stored blocks, 5 bytes each 65535, and block headers),
  // growing at least twofold so that pieces appended one by one cost no more than one.
  const size_t worst = out.size() + size + size / 1024 + 1024;
  if (out.capacity() < worst) out.reserve(std::max(worst, 2 * out.capacity()));
  TBitWriter writer(out);
  writer.Start(out.size());
  writer.Reserve(size / 8 + 64);
  std::vector<uint32_t> table(size_t{1} << HashBits, 0);  // position + 1 of the last sighting
  std::vector<TSequence> sequences;

  size_t start = 0;
  do {
    const size_t end = std::min(size, start + BlockInput);
    sequences.clear();
    size_t pos = start;
    size_t anchor = start;  // first byte not yet in a sequence
    size_t misses = 0;
    // Matches are sought while eight bytes can be read; they stop at the block's end.
    const size_t searchEnd = end >= 8 ? end - 7 : 0;
    while (pos < searchEnd) {
      const uint64_t here = Load64(data + pos) << (64 - 8 * MinMatch);  // the next 5 bytes
      const auto hash = static_cast<uint32_t>((here * 0x9E3779B97F4A7C15u) >> (64 - HashBits));
      const uint32_t seen = table[hash];
      table[hash] = static_cast<uint32_t>(pos + 1);
      if (seen != 0 && pos + 1 - seen <= Window &&
          (Load64(data + seen - 1) << (64 - 8 * MinMatch)) == here) {
        const size_t length =
            MatchLength(data + pos, data + seen - 1, std::min<size_t>(MaxMatch, end - pos));
        sequences.push_back({static_cast<uint32_t>(anchor - start),
                             static_cast<uint32_t>(pos - anchor), static_cast<uint16_t>(length),
                             static_cast<uint16_t>(pos + 1 - seen)});
        pos += length;
        anchor = pos;
        misses = 0;
      } else {
        pos += 1 + (misses++ >> SkipShift);
      }
    }
    sequences.push_back(
        {static_cast<uint32_t>(anchor - start), static_cast<uint32_t>(end - anchor), 0, 0});
    WriteBlock(writer, data + start, end - start, sequences, last && end == size);
    start = end;
  } while (start < size);

  if (!last) {
    // An empty stored block ends the piece on a byte boundary without ending the stream.
    writer.Reserve(8);
    writer.Put(0, 3);
    writer.AlignToByte();
    static constexpr uint8_t Empty[4] = {0, 0, 0xFF, 0xFF};
    writer.Bytes(Empty, 4);
  } else {
    writer.AlignToByte();
  }
  writer.Done();
}

}  // namespace tessarin::writers::detail
