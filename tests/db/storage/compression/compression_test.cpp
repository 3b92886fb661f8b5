// BLOB compression: round trips of every level, the chunk framing of the PPM
// levels, and the refusal of damaged, truncated, foreign or oversized data
// without over-allocation; the PPM model itself at every order, across
// restarts when its memory runs out, and its compression on typical data.
#include "db/storage/compression/compression.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "db/storage/compression/ppmd_model.h"
#include "rtl/exceptions.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using db::TCompressionLevel;

// Words and separators come from std::mt19937 through a plain remainder, not through a standard
// distribution, whose results may differ between libraries. A seed therefore gives the same bytes
// with every library, which the size limits in CompressionOnTypicalData depend on.
Bytes TextData(std::size_t size, unsigned seed) {
  // The literals are split behind the escape because a hex escape takes in the hex digits that
  // follow: unsplit, the f of the third word would become part of it.
  static const char* const words[] = {"Z\xFC" "nder", "Messwert", "Pr\xFC" "fling", "Strom", "Widerstand",
                                      "der",        "die",      "und",             "mA",    "Ohm",
                                      "Z\xFC" "ndzeit", "\r\n", "Serie", "0815", "Los"};
  std::mt19937 random(seed);
  Bytes out;
  out.reserve(size);
  while (out.size() < size) {
    const std::string word = words[random() % std::size(words)];
    for (char c : word) out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(random() % 7 == 0 ? ';' : ' ');
  }
  out.resize(size);
  return out;
}

// A text block repeated: cheap to code at every level, for tests of framing.
Bytes RepeatedText(std::size_t size) {
  // The period of 4,093 bytes does not divide the chunk sizes: behind a chunk of 819,200 bytes the
  // next one starts 600 bytes into the block (819,200 - 200 * 4,093).
  const Bytes block = TextData(4093, 9);
  Bytes out(size);
  for (std::size_t i = 0; i < size; ++i) out[i] = block[i % block.size()];
  return out;
}

Bytes RandomData(std::size_t size, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (auto& b : out) b = static_cast<std::uint8_t>(random());
  return out;
}

// Text, zeros, records with counters and some noise, in pieces of varying size.
Bytes MixedData(std::size_t size) {
  std::mt19937 random(7);
  Bytes out;
  out.reserve(size);
  std::uint32_t counter = 0;
  while (out.size() < size) {
    const std::size_t piece = 1000 + random() % 60000;
    switch (random() % 4) {
      case 0: {
        const Bytes text = TextData(piece, static_cast<unsigned>(random()));
        out.insert(out.end(), text.begin(), text.end());
        break;
      }
      case 1:
        out.insert(out.end(), piece, 0);
        break;
      case 2:
        for (std::size_t i = 0; i < piece / 8; ++i) {
          ++counter;
          const std::uint8_t record[8] = {static_cast<std::uint8_t>(counter), static_cast<std::uint8_t>(counter >> 8),
                                          0, 0, 0x40, 0x8F, static_cast<std::uint8_t>(random() % 4), 0};
          out.insert(out.end(), record, record + 8);
        }
        break;
      default: {
        // Noise gets an eighth of the piece, at most 7,624 bytes, so that it does not outweigh the
        // compressible kinds; MixedFiveMegabytesRoundTripAtPpmLevels expects the whole to shrink
        // below half.
        const Bytes noise = RandomData(piece / 8, static_cast<unsigned>(random()));
        out.insert(out.end(), noise.begin(), noise.end());
      }
    }
  }
  out.resize(size);
  return out;
}

Bytes Compress(const Bytes& in, TCompressionLevel level) {
  Bytes out;
  // Starts at -1 so that a call which leaves it unset fails the comparison with out.size() below.
  std::int32_t outSize = -1;
  // data() of an empty vector may be null, and a null input raises even with length 0 (see
  // EmptyInputs), so an empty input gets the address of a real byte.
  const std::uint8_t empty = 0;
  EXPECT_TRUE(db::dnCompressBuffer(in.empty() ? &empty : in.data(), static_cast<std::int32_t>(in.size()), out,
                                   level, outSize));
  EXPECT_EQ(static_cast<std::size_t>(outSize), out.size());
  return out;
}

// Decompresses with `expected`; returns the result flag, restored bytes in `out`.
bool Decompress(const Bytes& in, TCompressionLevel level, std::int32_t expected, Bytes& out) {
  // Goes in as the expected length and comes back as the number of bytes restored. The comparison
  // below holds for refused data too, so a failing call must leave size and buffer in agreement.
  std::int32_t size = expected;
  const bool ok = db::dnDecompressBuffer(in.data(), static_cast<std::int32_t>(in.size()), out, level, size);
  EXPECT_EQ(static_cast<std::size_t>(size), out.size());
  return ok;
}

// Needs four bytes from `at` on and does not check for them. Bytes 34 61 00 00 give 0x6134. Each
// byte is widened before its shift, as a top byte of 0x80 or more would not fit a signed int.
std::uint32_t LE32(const Bytes& data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) | static_cast<std::uint32_t>(data[at + 1]) << 8 |
         static_cast<std::uint32_t>(data[at + 2]) << 16 | static_cast<std::uint32_t>(data[at + 3]) << 24;
}

// Offsets of the chunks of a level-2/3 block.
std::vector<std::size_t> Chunks(const Bytes& data) {
  // Each chunk is a 32-bit length, which does not count itself, and then that many bytes: length
  // 100 at offset 0 puts the next chunk at 104. A length pointing past the end stops the walk
  // without complaint, so PpmChunkFraming checks the end of the last chunk itself.
  std::vector<std::size_t> chunks;
  for (std::size_t at = 0; at + 4 <= data.size(); at += 4 + LE32(data, at)) chunks.push_back(at);
  return chunks;
}

TEST(Compression, RoundTripsAtEveryLevel) {
  struct Case {
    const char* name;
    Bytes data;
  };
  const Case cases[] = {
      {"one byte", Bytes{0x41}},
      {"text", TextData(200000, 1)},
      {"random", RandomData(100000, 2)},
      {"all zero", Bytes(300000, 0)},
      {"every byte value", [] {
         Bytes b(256 * 40);
         // 7 and 256 share no factor, so each run of 256 bytes holds every value once, in an order
         // that is not plain counting: index 37 gives 259, stored as 3.
         for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    for (TCompressionLevel level : {db::clFastest, db::clDefault, db::clMax}) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
      const Bytes packed = Compress(c.data, level);
      Bytes restored;
      ASSERT_TRUE(Decompress(packed, level, static_cast<std::int32_t>(c.data.size()), restored));
      EXPECT_TRUE(restored == c.data);
    }
  }
}

// Level 1 keeps one zlib stream between calls: every call, in any order and
// from several threads at once, must give the bytes of a fresh level-1
// stream (what the files hold).
TEST(Compression, FastestGivesTheBytesOfAFreshStreamOnEveryCall) {
  const Bytes inputs[] = {TextData(50000, 3), RandomData(3000, 4), Bytes(70000, 9), Bytes{0x41}};
  std::vector<Bytes> fresh;
  for (const Bytes& in : inputs) {
    uLongf length = compressBound(static_cast<uLong>(in.size()));
    Bytes out(length);
    ASSERT_EQ(compress2(out.data(), &length, in.data(), static_cast<uLong>(in.size()), 1), Z_OK);
    out.resize(length);
    fresh.push_back(out);
  }
  const auto checkAll = [&](int rounds) {
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t i = 0; i < std::size(inputs); ++i) {
        if (Compress(inputs[i], db::clFastest) != fresh[i]) return false;
      }
    }
    return true;
  };
  // The second round also puts the first input behind the last one, an order a single round would
  // not reach.
  EXPECT_TRUE(checkAll(2));
  std::vector<std::future<bool>> threads;
  // std::launch::async forces real threads; with the default policy the library may put the work
  // off until get() and run it in the calling thread.
  for (int t = 0; t < 4; ++t) threads.push_back(std::async(std::launch::async, checkAll, 5));
  for (auto& t : threads) EXPECT_TRUE(t.get());
}

TEST(Compression, MixedFiveMegabytesRoundTripAtPpmLevels) {
  // 5,242,880 bytes span several chunks at both levels, seven of up to 819,200 bytes at level 2
  // and four of up to 1,638,400 at level 3, so restoring must also join chunks in order.
  const Bytes data = MixedData(5 * 1024 * 1024);
  for (TCompressionLevel level : {db::clDefault, db::clMax}) {
    SCOPED_TRACE(level);
    const Bytes packed = Compress(data, level);
    EXPECT_LT(packed.size(), data.size() / 2);
    Bytes restored;
    ASSERT_TRUE(Decompress(packed, level, static_cast<std::int32_t>(data.size()), restored));
    EXPECT_TRUE(restored == data);
  }
}

TEST(Compression, EmptyInputs) {
  const std::uint8_t byte = 0;
  Bytes out;
  std::int32_t outSize = -1;
  // Level 1 makes a short zlib stream that restores nothing (false: nothing restored).
  EXPECT_TRUE(db::dnCompressBuffer(&byte, 0, out, db::clFastest, outSize));
  EXPECT_GT(outSize, 0);
  Bytes restored;
  // The expected size is 10 because a 0 gives false by itself and would hide what the empty stream
  // does.
  EXPECT_FALSE(Decompress(out, db::clFastest, 10, restored));
  // Levels 2 and 3 write no chunk.
  for (TCompressionLevel level : {db::clDefault, db::clMax}) {
    outSize = -1;
    EXPECT_FALSE(db::dnCompressBuffer(&byte, 0, out, level, outSize));
    EXPECT_EQ(outSize, 0);
  }
  // Unknown levels.
  for (int level : {0, 4, 255}) {
    EXPECT_FALSE(db::dnCompressBuffer(&byte, 1, out, static_cast<TCompressionLevel>(level), outSize));
    Bytes packed = Compress(Bytes{1, 2, 3}, db::clFastest);
    EXPECT_FALSE(Decompress(packed, static_cast<TCompressionLevel>(level), 3, restored));
  }
  // A missing input raises; an expected size of 0 or an empty input gives false.
  try {
    db::dnCompressBuffer(nullptr, 0, out, db::clFastest, outSize);
    ADD_FAILURE() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_STREQ(e.what(), "dnCompressBuffer - inBuf = nil");
  }
  const Bytes packed = Compress(Bytes{1, 2, 3}, db::clDefault);
  EXPECT_FALSE(Decompress(packed, db::clDefault, 0, restored));
  EXPECT_FALSE(Decompress(Bytes{}, db::clDefault, 3, restored));
}

TEST(Compression, DamagedOrOversizedZlibDataGivesFalse) {
  const Bytes data = TextData(50000, 3);
  const Bytes packed = Compress(data, db::clFastest);
  struct Case {
    const char* name;
    Bytes input;
    std::int32_t expected;
  };
  Bytes flipped = packed;
  flipped[packed.size() / 2] ^= 0x55;
  Bytes badChecksum = packed;
  // The last byte belongs to the Adler-32 checksum that ends a zlib stream. The deflate data
  // before it stays sound, so the mismatch can show only after all 50,000 bytes are decoded.
  badChecksum.back() ^= 1;
  // Cutting ten bytes removes the four checksum bytes and the last six of the deflate data. The
  // final case is sound data one byte longer than expected, which must be refused and not cut to
  // 49,999.
  const Case cases[] = {
      {"damaged middle", flipped, 50000},
      {"damaged checksum", badChecksum, 50000},
      {"truncated", Bytes(packed.begin(), packed.end() - 10), 50000},
      {"header only", Bytes(packed.begin(), packed.begin() + 2), 50000},
      {"not zlib", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}, 50000},
      {"expected smaller than the data", packed, 49999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes restored;
    EXPECT_FALSE(Decompress(c.input, db::clFastest, c.expected, restored));
    EXPECT_TRUE(restored.empty());
  }
  // A larger expected size restores what is there; the caller compares.
  Bytes restored;
  EXPECT_TRUE(Decompress(packed, db::clFastest, 60000, restored));
  EXPECT_TRUE(restored == data);
}

TEST(Compression, AbsurdExpectedSizeAllocatesOnlyWhatIsDecoded) {
  const Bytes data(1000, 'x');
  const Bytes packed = Compress(data, db::clFastest);
  ASSERT_LE(packed.size(), 20u);
  const std::int32_t twoGigabytes = 2000000000;
  for (TCompressionLevel level : {db::clFastest, db::clDefault}) {
    const Bytes input = level == db::clFastest ? packed : Compress(data, level);
    Bytes restored;
    std::int32_t size = twoGigabytes;
    ASSERT_TRUE(db::dnDecompressBuffer(input.data(), static_cast<std::int32_t>(input.size()), restored, level, size));
    EXPECT_EQ(size, 1000);
    // Capacity, not size, shows what was allocated. 2,000 leaves room for a buffer that doubles as
    // it grows, but not for one sized by the expected two billion.
    EXPECT_LE(restored.capacity(), 2u * 1000u);
  }
}

TEST(Compression, PpmChunkFraming) {
  struct Case {
    TCompressionLevel level;
    std::size_t size;
    std::size_t chunks;
    std::uint32_t info;  // the second word of every chunk
  };
  // By the layout in PpmChunk, 0x6134 means order 5 with 20 MB and 0x631F order 16 with 50 MB.
  // Each pair of sizes sits on a chunk limit: 819,200 bytes fill one chunk at level 2, and one
  // byte more opens a second.
  const Case cases[] = {
      {db::clDefault, 819200, 1, 0x6134},
      {db::clDefault, 819201, 2, 0x6134},
      {db::clMax, 1638400, 1, 0x631F},
      {db::clMax, 1638401, 2, 0x631F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    const Bytes data = RepeatedText(c.size);
    const Bytes packed = Compress(data, c.level);
    const std::vector<std::size_t> chunks = Chunks(packed);
    ASSERT_EQ(chunks.size(), c.chunks);
    EXPECT_EQ(chunks.back() + 4 + LE32(packed, chunks.back()), packed.size());
    for (std::size_t at : chunks) EXPECT_EQ(LE32(packed, at + 4), c.info);
    // Compared as raw bytes as well, 34 61 00 00 at level 2, so the stored byte order does not
    // rest on LE32 alone.
    const std::uint8_t head[4] = {static_cast<std::uint8_t>(c.info), static_cast<std::uint8_t>(c.info >> 8), 0, 0};
    EXPECT_EQ(std::memcmp(packed.data() + 4, head, 4), 0);
    Bytes restored;
    ASSERT_TRUE(Decompress(packed, c.level, static_cast<std::int32_t>(c.size), restored));
    EXPECT_TRUE(restored == data);
  }
  // The second chunk of 819,201 bytes codes exactly one byte: decoding it
  // alone restores that byte.
  const Bytes data = RepeatedText(819201);
  const Bytes packed = Compress(data, db::clDefault);
  const Bytes second(packed.begin() + static_cast<std::ptrdiff_t>(Chunks(packed)[1]), packed.end());
  Bytes restored;
  ASSERT_TRUE(Decompress(second, db::clDefault, 1, restored));
  EXPECT_EQ(restored, Bytes{data.back()});
}

TEST(Compression, ForeignOrDamagedPpmDataGivesFalse) {
  const Bytes data = TextData(100000, 6);
  const Bytes packed = Compress(data, db::clDefault);
  // Overwrites a little-endian word: at 0 the chunk length, at 4 the info word. 100,000 bytes fit
  // one level-2 chunk, so there is just one of each.
  auto withWord = [&](std::size_t at, std::uint32_t value) {
    Bytes b = packed;
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    return b;
  };
  auto flipped = [&](std::size_t at) {
    Bytes b = packed;
    b[at] ^= 0x10;
    return b;
  };
  // Counts the info word and the coded stream, so packed holds length + 4 bytes; one more points
  // past the end, and one less cuts off the stream's last byte.
  const std::uint32_t length = LE32(packed, 0);
  struct Case {
    const char* name;
    Bytes input;
    std::int32_t expected;
  };
  Bytes trailing = packed;
  trailing.push_back(0);
  // 0x7134 and 0x5134 change just the top four bits, from 6 to 7 and 5. Refusal of the three
  // flipped bits is expected for this very text; DamageAnywhereIsRefusedOrRestoresWithinBounds
  // lets a flipped bit decode, so other data may need other offsets.
  const Case cases[] = {
      {"variant letter H", withWord(4, 0x7134), 100000},
      {"variant letter F", withWord(4, 0x5134), 100000},
      {"upper half of the info word set", withWord(4, 0x10006134), 100000},
      {"chunk length beyond the data", withWord(0, length + 1), 100000},
      {"chunk length shorter than the stream", withWord(0, length - 1), 100000},
      {"negative chunk length", withWord(0, 0x80000000u), 100000},
      {"chunk length below the info word", withWord(0, 3), 100000},
      {"truncated chunk", Bytes(packed.begin(), packed.end() - 3), 100000},
      {"only the chunk head", Bytes(packed.begin(), packed.begin() + 8), 100000},
      {"damaged early", flipped(20), 100000},
      {"damaged in the middle", flipped(packed.size() / 2), 100000},
      {"damaged near the end", flipped(packed.size() - 8), 100000},
      {"a stray byte behind the chunk", trailing, 100000},
      {"expected smaller than the data", packed, 99999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes restored;
    EXPECT_FALSE(Decompress(c.input, db::clDefault, c.expected, restored));
    EXPECT_TRUE(restored.empty());
  }
}

TEST(Compression, OrderAndMemoryComeFromTheInfoWord) {
  // Data of level 3 decodes when declared as level 2: the chunk says how.
  const Bytes data = TextData(30000, 8);
  const Bytes packed = Compress(data, db::clMax);
  Bytes restored;
  ASSERT_TRUE(Decompress(packed, db::clDefault, 30000, restored));
  EXPECT_TRUE(restored == data);
}

// One chunk as the framing lays it out, coded with any order and memory.
Bytes PpmChunk(const Bytes& data, int order, int memoryMB) {
  // Eight bytes are kept free for the two head words, since the length is known only once
  // EncodeStream has appended its output.
  Bytes chunk(8);
  db::ppmd::EncodeStream(data.data(), data.size(), order, memoryMB, chunk);
  const std::uint32_t length = static_cast<std::uint32_t>(chunk.size() - 4);
  // order - 1 fills the low four bits and memoryMB - 1 the next eight, so orders 1 to 16 and 1 to
  // 256 MB fit; 257 MB would spill into the variant bits above. Order 5 with 20 MB gives 4 | 0x130
  // | 0x6000 = 0x6134.
  const std::uint32_t info = static_cast<std::uint32_t>(memoryMB - 1) << 4 | static_cast<std::uint32_t>(order - 1) | 6u << 12;
  for (int i = 0; i < 4; ++i) {
    chunk[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
    chunk[4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(info >> (8 * i));
  }
  return chunk;
}

TEST(PpmModel, RoundTripsAtEveryOrderWithTheInfoWordsSettings) {
  // Text with long repeats reaches the deepest contexts of every order.
  Bytes data = TextData(20000, 11);
  const Bytes again(data.begin() + 3000, data.begin() + 9000);
  data.insert(data.end(), again.begin(), again.end());
  for (int order = 1; order <= db::ppmd::kMaxOrder; ++order) {
    // These are the ends of the memory field, stored as 0 and as 255.
    for (int memoryMB : {1, 256}) {
      SCOPED_TRACE("order " + std::to_string(order) + ", " + std::to_string(memoryMB) + " MB");
      const Bytes chunk = PpmChunk(data, order, memoryMB);
      EXPECT_EQ(PpmChunk(data, order, memoryMB), chunk);  // nothing but the input decides the output
      Bytes restored;
      ASSERT_TRUE(Decompress(chunk, db::clDefault, static_cast<std::int32_t>(data.size()), restored));
      EXPECT_TRUE(restored == data);
    }
  }
}

TEST(PpmModel, RoundTripsAcrossRestartsWhenMemoryRunsOut) {
  // 1 MB holds the contexts of a few ten thousand bytes at high orders, so
  // the model restarts many times within the slice.
  const Bytes data = MixedData(600000);
  for (int order : {2, 6, 16}) {
    SCOPED_TRACE(order);
    // PpmChunk writes one chunk whatever the length, so the restarts happen inside one stream and
    // not at chunk limits.
    const Bytes chunk = PpmChunk(data, order, 1);
    Bytes restored;
    ASSERT_TRUE(Decompress(chunk, db::clDefault, static_cast<std::int32_t>(data.size()), restored));
    EXPECT_TRUE(restored == data);
  }
  // Noise followed by a repeat of its start: a model with room still knows
  // the start and codes the repeat in little; one that restarted on the way
  // pays for it in full.
  Bytes noise = RandomData(100000, 14);
  noise.insert(noise.end(), noise.begin(), noise.begin() + 20000);
  // Data and order are the same, so the memory is what separates the two sizes. Of the 120,000
  // bytes put in, roomy must save more than 15,000, while tight must come out larger than it went
  // in.
  const Bytes roomy = PpmChunk(noise, 16, 64);
  const Bytes tight = PpmChunk(noise, 16, 1);
  EXPECT_LT(roomy.size(), 100000u + 5000u);
  EXPECT_GT(tight.size(), 120000u);
  for (const Bytes* chunk : {&roomy, &tight}) {
    Bytes restored;
    ASSERT_TRUE(Decompress(*chunk, db::clDefault, static_cast<std::int32_t>(noise.size()), restored));
    EXPECT_TRUE(restored == noise);
  }
}

TEST(PpmModel, CompressionOnTypicalData) {
  struct Case {
    const char* name;
    Bytes data;
    TCompressionLevel level;
    std::size_t limit;  // largest acceptable output
  };
  const std::string unit = "Z\xFC" "nder 4711;";
  Bytes period(100000);
  for (std::size_t i = 0; i < period.size(); ++i) period[i] = static_cast<std::uint8_t>(unit[i % unit.size()]);
  // The limits are ceilings, not exact sizes. Level 3 is allowed more than level 2 on the word
  // text, 29,000 against 22,000: the words follow each other at random, so contexts longer than a
  // word predict little.
  const Case cases[] = {
      {"word text, level 2", TextData(200000, 1), db::clDefault, 22000},
      {"word text, level 3", TextData(200000, 1), db::clMax, 29000},
      {"one byte repeated", Bytes(1000000, 'a'), db::clDefault, 1000},
      {"one byte repeated, level 3", Bytes(1000000, 'a'), db::clMax, 1000},
      {"a short period", period, db::clMax, 500},
      // Random data grows by little more than the escapes cost and still
      // fits a block of InSize + InSize div 20 + 50 bytes.
      {"random, level 2", RandomData(200000, 12), db::clDefault, 200000 + 10000 + 50},
      {"random, level 3", RandomData(200000, 12), db::clMax, 200000 + 10000 + 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes packed = Compress(c.data, c.level);
    EXPECT_LE(packed.size(), c.limit);
    Bytes restored;
    ASSERT_TRUE(Decompress(packed, c.level, static_cast<std::int32_t>(c.data.size()), restored));
    EXPECT_TRUE(restored == c.data);
  }
}

TEST(PpmModel, DamageAnywhereIsRefusedOrRestoresWithinBounds) {
  const Bytes data = TextData(20000, 13);
  for (TCompressionLevel level : {db::clDefault, db::clMax}) {
    const Bytes packed = Compress(data, level);
    // Starts behind the two head words, whose damage ForeignOrDamagedPpmDataGivesFalse covers. The
    // step spreads at most 97 positions over the block: 2,910 bytes give a step of 31 and 94
    // positions.
    for (std::size_t at = 8; at < packed.size(); at += packed.size() / 97 + 1) {
      SCOPED_TRACE(at);
      Bytes damaged = packed;
      damaged[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
      Bytes restored;
      std::int32_t size = static_cast<std::int32_t>(data.size());
      const bool ok = db::dnDecompressBuffer(damaged.data(), static_cast<std::int32_t>(damaged.size()), restored,
                                             level, size);
      EXPECT_EQ(static_cast<std::size_t>(size), restored.size());
      // A changed stream may still decode, to other bytes than data, so the contents are not
      // compared; the expected size is the bound it must keep.
      EXPECT_LE(restored.size(), data.size());
      if (!ok) {
        EXPECT_TRUE(restored.empty());
      }
    }
  }
}

}  // namespace
