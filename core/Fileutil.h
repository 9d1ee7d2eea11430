// Typed reads from a file descriptor that fall back to zeros, file copies, and path comparisons.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace quillory {

// Reads from descriptor `fd`; the value -1 means "no file", and every read then yields zeros.
// With a descriptor: reads up to `count` bytes and returns the number read (-1 on error; the buffer is
// left as it was beyond what was read). With -1: fills the buffer with zeros and returns `count`.
int32_t ReadBytesFromHandle(int fd, void* buffer, int32_t count);
void ReadByteFromHandle(int fd, uint8_t& value);
void ReadInt32FromHandle(int fd, int32_t& value);
void ReadUInt32FromHandle(int fd, uint32_t& value);
void ReadDoubleFromHandle(int fd, double& value);
// Reads an int32 length n and a text: with bit 15 set, n's low 15 bits are a byte count of UTF-16;
// otherwise n bytes (1..65536) of the system code page. Returns n as adjusted (0 for a refused
// length, with nothing more read and an empty text). The text is UTF-8.
int32_t ReadStringFromHandle(int fd, std::string& text);

// Writes all `count` bytes to descriptor `fd`; false when it takes fewer.
bool WriteBytesToHandle(int fd, const void* data, size_t count);

// Copies the rest of `source` to descriptor `fd` in 256 KB chunks; false as soon as a read fails or a
// write is short.
bool CopyFileToHandle(std::FILE* source, int fd);
// Copies a file, reporting progress when the progress window is shown. The copy is written beside the
// target and replaces it only once complete and on disk: when the source cannot be read, the target is
// held by another open of ours, a write fails or the user presses Cancel, the target is left as it was
// and the result is false.
bool CopyFileWithProgress(const std::string& source, const std::string& target);

// The path without the leading folder that holds the user's documents folder (with its separator);
// unchanged when it does not begin with it.
std::string ShortenUserPath(const std::string& path);
// The path with the extension of its file name (from its last ".") replaced by `ext`; `ext` is
// appended when the name has none.
std::string ReplaceExtension(const std::string& path, const std::string& ext);
// The path without the extension of its file name (from its last "."); unchanged when the name has none.
std::string PathWithoutExtension(const std::string& path);
// The extension of the path's file name with its "."; empty when the name has none.
std::string PathExtension(const std::string& path);
// The folder before the path's last "/"; empty when it has none.
std::string PathFolder(const std::string& path);
// The file name after the path's last "/".
std::string PathFileName(const std::string& path);

}  // namespace quillory
