// PPM compression of one slice with information inheritance and secondary
// escape estimation. Contexts of up to `order` bytes form a tree linked by
// suffix pointers (a context minus its oldest byte); each holds the symbols
// that followed it, most probable first. A byte is coded in the longest
// context that knows it, escaping to shorter ones with the symbols already
// seen excluded; an unknown byte and the end-of-data mark (symbol 256) are
// coded at order -1, where every symbol has the same weight. Contexts with
// one symbol code it with a learnt probability, and escapes from larger
// contexts come from learnt escape rates of similar contexts. A symbol new
// to a context starts with a count taken from its probability in the
// context that coded it. The model starts afresh for each slice and again
// whenever it would outgrow its memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace db::ppmd {

inline constexpr int kMaxOrder = 16;
inline constexpr int kMaxMemoryMB = 256;

// Appends the coded stream of data[0..size) to out: every byte, the
// end-of-data mark and the coder's four flush bytes. order 1..kMaxOrder,
// memoryMB 1..kMaxMemoryMB.
void EncodeStream(const std::uint8_t* data, std::size_t size, int order, int memoryMB,
                  std::vector<std::uint8_t>& out);

// Decodes one stream of exactly `size` bytes, appending the restored bytes
// to out. False when order or memory are out of range, the stream is
// damaged, does not end exactly at its last byte, or would restore more
// than `room` bytes.
bool DecodeStream(const std::uint8_t* data, std::size_t size, int order, int memoryMB, std::size_t room,
                  std::vector<std::uint8_t>& out);

}  // namespace db::ppmd
