#pragma once

#include <cstddef>
#include <string>

// Reads from the descriptor `fd` and appends to `bytes` until the end of its data or
// until `bytes` holds more than `limit` bytes (at most limit + 1 are ever taken), so the
// caller can tell a file that goes on beyond its bound. Returns 0, or the errno of a read
// that failed (what came before it stays in `bytes`). Room reserved in `bytes` beforehand
// is filled first; beyond it, `bytes` grows by doubling but never past limit + 1 bytes, so
// an endless stream (a pipe, a device) costs no more memory than its bound.
int readAtMost(int fd, std::size_t limit, std::string& bytes);
