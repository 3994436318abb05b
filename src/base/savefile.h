// The save-file header that begins every save file and the restore versions
// that restore code compares against.
#pragma once

#include <cstddef>
#include <cstdint>

class CommandType;
class File;
class SaveStream;

struct SaveHeader {
  int32_t productCode = 0;
  int32_t formatVersion = 0;
  int32_t programVersion = 0;
  int32_t betaNumber = 0;
  int32_t releaseNumber = 0;
  int32_t identityWord = 0;
  float versionNumber = 0.0f;
};

// Writes the identifying fields of the program, up to the version number.
void WriteSaveHeader(SaveStream& stream);
// Reads the identifying fields as the file's versions gate them and refuses a
// file of another program ("Not %s save file"), of a far older build or of
// a later version. Sets the restore versions to the file's.
void ReadSaveHeader(SaveStream& stream, SaveHeader& header);

// Sets the restore versions back to the program's own when it goes out of
// scope, whatever way the restore ends.
class RestoreVersionGuard {
 public:
  RestoreVersionGuard() = default;
  ~RestoreVersionGuard();
  RestoreVersionGuard(const RestoreVersionGuard&) = delete;
  RestoreVersionGuard& operator=(const RestoreVersionGuard&) = delete;
};

// The CRC-32 (IEEE 802.3, reflected, as zlib computes it) of the bytes,
// continued from `crc` (0 to begin).
uint32_t Crc32(const void* data, size_t count, uint32_t crc = 0);

// The checksum trailer that follows the last section of a save file: the
// marker "TRXCRC32", the number of bytes before the trailer (64 bits) and
// their CRC-32, little-endian like every field. Restore code reads the
// sections as laid out and never reaches it.
constexpr size_t kSaveTrailerBytes = 20;
void WriteSaveTrailer(File& file, uint64_t contentBytes, uint32_t crc);
// A file with a trailer whose checksum does not match what precedes it
// raises the file's read error. A file without a trailer passes when it is
// of an older format (files written before the trailer end with a section);
// one whose header names the program's own format must have it, so that a
// trailer cut away or damaged, or bytes added after it, cannot switch the
// check off. Leaves the file at its start; answers the bytes of the
// sections (those before the trailer).
uint64_t CheckSaveTrailer(File& file, const SaveHeader& header);

// The whole state of the interpreter (CommandType::SaveState) into the open
// file, followed by its checksum trailer.
void WriteSaveFile(CommandType& interp, File& file);
// The whole state of the interpreter (CommandType::RestoreState) from the
// first `bytes` of the open file (the sections), read in large blocks; the
// caller has checked the header and the trailer before clearing the model.
void ReadSaveFile(CommandType& interp, File& file, uint64_t bytes, bool quiet);
