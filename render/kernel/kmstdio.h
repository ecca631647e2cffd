// KM stdio: the C library's file functions over mapped files, in a
// namespace of their own (never the C library's symbols).
#pragma once

#include <cstddef>
#include <cstdint>

struct KMMapFile;

struct KMStdioFile {
  KMMapFile* file = nullptr;
  int32_t* position = nullptr;  // separately allocated, as last seen
  uint32_t flags = 0;
};

inline constexpr uint32_t kStdioEof = 0x10;
inline constexpr uint32_t kStdioError = 0x20;

namespace km {

// Parses the mode into open flags; false for a mode that opens nothing.
bool ParseOpenMode(const char* mode, int* flags);

KMStdioFile* fopen(const char* path, const char* mode);
int fclose(KMStdioFile* stream);
size_t fread(void* buffer, size_t size, size_t count, KMStdioFile* stream);
size_t fwrite(const void* buffer, size_t size, size_t count, KMStdioFile* stream);
int fgetc(KMStdioFile* stream);
int getc(KMStdioFile* stream);
int ungetc(int character, KMStdioFile* stream);
int fseek(KMStdioFile* stream, long offset, int origin);
long ftell(KMStdioFile* stream);
int fflush(KMStdioFile* stream);
int feof(KMStdioFile* stream);
int ferror(KMStdioFile* stream);
void clearerr(KMStdioFile* stream);
int remove(const char* path);

}  // namespace km
