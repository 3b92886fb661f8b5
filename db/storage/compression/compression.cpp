// dnCompressBuffer / dnDecompressBuffer: zlib for level 1, chunked PPM for
// levels 2 and 3. Output grows with the data actually produced and never
// past the expected size, so damaged input or an absurd expected size
// cannot make these routines allocate more than they restore.
#include "db/storage/compression/compression.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>

#include "db/storage/engine_state.h"
#include "db/storage/compression/ppmd_model.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// Parameters of a PPM level.
struct PpmLevel {
  int Order;
  int MemoryMB;
  std::size_t SliceSize;
};

constexpr std::uint32_t kVariantG = 'G' - 'A';

// Leaves out untouched and returns false for levels that have no PPM settings, clNone and
// clFastest included.
bool PpmLevelOf(TCompressionLevel level, PpmLevel& out) {
  switch (level) {
    case clDefault:
      out = {5, 20, 819200};
      return true;
    case clMax:
      out = {16, 50, 1638400};
      return true;
    default:
      return false;
  }
}

// Order 5 with 20 MB gives 19 << 4 | 4 | 6 << 12 = 0x6134. DecompressPpm unpacks the same fields,
// so the two must change together.
std::uint32_t InfoWord(int order, int memoryMB) {
  return static_cast<std::uint32_t>(memoryMB - 1) << 4 | static_cast<std::uint32_t>(order - 1) | kVariantG << 12;
}

// Writing byte by byte keeps the stored form the same on any host: 0x6134 becomes 34 61 00 00.
void PutLE32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLE32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// One zlib stream at level 1 (the settings compress2 uses), reset for each
// input: its set-up, about 270 KB of working memory that the C library hands
// back to the system when freed, costs milliseconds per call.
bool DeflateWith(z_stream& stream, const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out) {
  if (size > std::numeric_limits<uInt>::max()) return false;
  // The bound covers the worst case for this stream's settings, so a single deflate call with
  // Z_FINISH can complete and any status but Z_STREAM_END counts as failure.
  const uLong bound = deflateBound(&stream, static_cast<uLong>(size));
  if (bound > std::numeric_limits<uInt>::max()) return false;
  out.resize(bound);
  // Also sets total_out back to zero, which the final trim of out relies on when the stream has
  // served earlier inputs.
  if (deflateReset(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(size);
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(bound);
  const int status = deflate(&stream, Z_FINISH);
  // The kept stream outlives both buffers, so it must not go on pointing into them.
  stream.next_in = nullptr;
  stream.next_out = nullptr;
  if (status != Z_STREAM_END) return false;
  out.resize(stream.total_out);
  return true;
}

}  // namespace

struct TDeflateCache {
  z_stream Stream{};
  bool Ready = false;
  TDeflateCache() { Ready = deflateInit(&Stream, 1) == Z_OK; }
  ~TDeflateCache() {
    if (Ready) deflateEnd(&Stream);
  }
  // A copy would share zlib's internal state and end it twice.
  TDeflateCache(const TDeflateCache&) = delete;
  TDeflateCache& operator=(const TDeflateCache&) = delete;
};

namespace {

// The engine's kept stream; a second thread meanwhile uses one of its own.
bool CompressZlib(const std::uint8_t* in, std::size_t size, std::vector<std::uint8_t>& out) {
  EngineState& state = State();
  // The lock is held until the call returns, since the shared stream is in use throughout; a
  // thread that fails to get it does not wait.
  std::unique_lock<std::mutex> hold(state.DeflateCacheLock, std::try_to_lock);
  if (hold.owns_lock()) {
    // A stream whose set-up failed earlier is replaced here, so one failure does not disable the
    // cache for good.
    if (!state.DeflateCache || !state.DeflateCache->Ready) state.DeflateCache = std::make_shared<TDeflateCache>();
    return state.DeflateCache->Ready && DeflateWith(state.DeflateCache->Stream, in, size, out);
  }
  TDeflateCache own;
  return own.Ready && DeflateWith(own.Stream, in, size, out);
}

bool CompressPpm(const std::uint8_t* in, std::size_t size, const PpmLevel& level, std::vector<std::uint8_t>& out) {
  out.reserve(size + size / 20 + 50);
  // At level 2, 2,000,000 bytes become slices of 819,200, 819,200 and 361,600. An empty input runs
  // no pass and leaves out empty.
  for (std::size_t start = 0; start < size; start += level.SliceSize) {
    const std::size_t slice = std::min(level.SliceSize, size - start);
    // Kept as an offset, not a pointer, because EncodeStream appends to out and may move its
    // storage.
    const std::size_t head = out.size();
    out.resize(head + 8);
    PutLE32(out.data() + head + 4, InfoWord(level.Order, level.MemoryMB));
    ppmd::EncodeStream(in + start, slice, level.Order, level.MemoryMB, out);
    // Known only after coding, so the length is filled in last. It leaves out its own 4 bytes: a
    // 100-byte stream gives 104.
    const std::size_t length = out.size() - head - 4;
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    PutLE32(out.data() + head, static_cast<std::uint32_t>(length));
  }
  return true;
}

// Inflates one zlib stream, appending at most `expected` bytes.
bool DecompressZlib(const std::uint8_t* in, std::size_t size, std::size_t expected, std::vector<std::uint8_t>& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  std::array<std::uint8_t, 16384> piece{};
  stream.next_in = const_cast<Bytef*>(in);
  stream.avail_in = static_cast<uInt>(size);
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = piece.data();
    stream.avail_out = static_cast<uInt>(piece.size());
    status = inflate(&stream, Z_NO_FLUSH);
    const std::size_t produced = piece.size() - stream.avail_out;
    // The subtraction cannot wrap, as out starts empty and grows only past this check. With 20,000
    // expected, a first piece of 16,384 leaves 3,616.
    if (produced > expected - out.size()) {
      status = Z_DATA_ERROR;  // more than expected
      break;
    }
    out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(produced));
    if (status == Z_BUF_ERROR || (status == Z_OK && produced == 0 && stream.avail_in == 0)) {
      status = Z_DATA_ERROR;  // input ended inside the stream
    }
  }
  inflateEnd(&stream);
  return status == Z_STREAM_END;
}

bool DecompressPpm(const std::uint8_t* in, std::size_t size, std::size_t expected, std::vector<std::uint8_t>& out) {
  std::size_t pos = 0;
  while (pos < size) {
    if (size - pos < 8) return false;
    const auto length = static_cast<std::int32_t>(GetLE32(in + pos));
    // Read as signed, so a value with the top bit set turns negative and fails. The minimum of 8
    // is the info word plus the 4 bytes DecodeStream requires.
    if (length < 8 || static_cast<std::size_t>(length) > size - pos - 4) return false;
    const std::uint32_t info = GetLE32(in + pos + 4);
    if ((info >> 16) != 0 || (info >> 12 & 0xF) != kVariantG) return false;
    const int order = static_cast<int>(info & 0xF) + 1;
    const int memoryMB = static_cast<int>(info >> 4 & 0xFF) + 1;
    // The room passed is what earlier chunks left over, so the limit holds for their sum.
    // DecodeStream itself refuses an order or memory size outside its range.
    if (!ppmd::DecodeStream(in + pos + 8, static_cast<std::size_t>(length) - 4, order, memoryMB,
                            expected - out.size(), out)) {
      return false;
    }
    pos += 4 + static_cast<std::size_t>(length);
  }
  return true;
}

}  // namespace

bool dnCompressBuffer(const void* inBuf, std::int32_t inSize, std::vector<std::uint8_t>& outBuf,
                      TCompressionLevel level, std::int32_t& outSize) {
  // Thrown before outSize and outBuf are touched, so the caller's values survive.
  if (inBuf == nullptr) throw rtl::Exception("dnCompressBuffer - inBuf = nil");
  outSize = 0;
  outBuf.clear();
  if (inSize < 0) return false;
  const auto* in = static_cast<const std::uint8_t*>(inBuf);
  const auto size = static_cast<std::size_t>(inSize);
  bool ok = false;
  try {
    PpmLevel ppm{};
    if (level == clFastest) {
      ok = CompressZlib(in, size, outBuf);
    } else if (PpmLevelOf(level, ppm)) {
      ok = CompressPpm(in, size, ppm, outBuf);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  } catch (const std::length_error&) {
    ok = false;
  }
  // The size check keeps the cast to int32 below exact; a failure part way also drops the chunks
  // already written.
  if (!ok || outBuf.empty() || outBuf.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    outBuf.clear();
    return false;
  }
  outSize = static_cast<std::int32_t>(outBuf.size());
  return true;
}

bool dnDecompressBuffer(const void* inBuf, std::int32_t inSize, std::vector<std::uint8_t>& outBuf,
                        TCompressionLevel level, std::int32_t& outSize) {
  // outSize carries the expected size in and the result out, so it must be read before it is
  // cleared.
  const std::int32_t expected = outSize;
  outSize = 0;
  outBuf.clear();
  // Ruling out negative sizes here keeps the conversions to size_t below from turning them into
  // huge values.
  if (expected <= 0 || inBuf == nullptr || inSize <= 0) return false;
  const auto* in = static_cast<const std::uint8_t*>(inBuf);
  const auto size = static_cast<std::size_t>(inSize);
  bool ok = false;
  try {
    if (level == clFastest) {
      ok = DecompressZlib(in, size, static_cast<std::size_t>(expected), outBuf);
    } else if (level == clDefault || level == clMax) {
      ok = DecompressPpm(in, size, static_cast<std::size_t>(expected), outBuf);
    }
  } catch (const std::bad_alloc&) {
    ok = false;
  } catch (const std::length_error&) {
    ok = false;
  }
  if (!ok || outBuf.empty()) {
    outBuf.clear();
    return false;
  }
  // May be less than the expected size, which is only an upper limit here; a caller needing an
  // exact match has to compare.
  outSize = static_cast<std::int32_t>(outBuf.size());
  return true;
}

}  // namespace db
