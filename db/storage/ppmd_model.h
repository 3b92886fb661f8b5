// PPM compression of one slice: a context model of bounded order over the
// bytes seen so far, driving the range coder. Contexts form a tree linked
// by suffix pointers (a context minus its oldest byte); each holds the
// symbols that followed it with their counts. A byte is coded in the
// longest context that knows it, escaping to shorter ones with symbols
// already excluded; an unknown byte and the end-of-data mark (symbol 256)
// are coded at order -1, where every symbol has the same weight. The model
// starts afresh for each slice and again whenever it outgrows its memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace db::ppmd {

inline constexpr int kMaxOrder = 16;
inline constexpr int kMaxMemoryMB = 256;

// Appends the coded stream of data[0..size) to out: every byte, the
// end-of-data mark and the coder's four flush bytes.
void EncodeStream(const std::uint8_t* data, std::size_t size, int order, int memoryMB,
                  std::vector<std::uint8_t>& out);

// Decodes one stream of exactly `size` bytes, appending the restored bytes
// to out. False when the stream is damaged, does not end exactly at its
// last byte, or would restore more than `room` bytes.
bool DecodeStream(const std::uint8_t* data, std::size_t size, int order, int memoryMB, std::size_t room,
                  std::vector<std::uint8_t>& out);

}  // namespace db::ppmd
