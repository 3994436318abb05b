// SOLVE's scratch and failure-mode files: the whole model as SAVE writes it
// and RESTORE reads it, without their messages, which would break up the
// status lines of the factor-of-safety trials.
#include "base/app.h"
#include "base/command.h"
#include "base/file.h"
#include "base/linklist.h"
#include "base/savefile.h"
#include "base/system.h"
#include "mechanics/solve.h"
#include "model/model_interpreter.h"
#include "platform/files.h"

void SaveModelFile(ModelInterpreter& interp, const String& name) {
  ResetRestoreVersions();
  NumberAllLists();
  // Written beside the file under a name of its own and renamed when whole,
  // with its checksum trailer and the permission bits SAVE gives: a file of
  // that name is replaced only by a complete one, and an error names it.
  WriteReplacing(name, File::kBinary, [&interp](File& file) { WriteSaveFile(interp, file); });
}

ScratchFile::ScratchFile(const char* prefix) {
  std::string path;
  const int fd = MakeUniqueFile(".", prefix, path);
  if (fd < 0) throw File::OpenExcept(String(prefix));
  RawClose(fd);
  name_ = String(path.c_str() + 2);  // without the "./"
}

ScratchFile::~ScratchFile() {
  if (!kept_) RemovePath(name_.c_str());
}

void RestoreModelFile(ModelInterpreter& interp, const String& name) {
  RestoreVersionGuard versions;
  File file(name, File::kIn | File::kBinary);
  file.Open();
  SaveHeader header;
  ReadSaveHeader(file, header);
  file.Seek(0);
  const uint64_t sections = CheckSaveTrailer(file, header);
  interp.ClearForRestore();
  try {
    ReadSaveFile(interp, file, sections, true);
    file.Close();
    interp.AfterRestore(true);
    ReleaseIndexArrays();
  } catch (...) {
    // No half-restored model survives a failure.
    ReleaseIndexArrays();
    try {
      interp.ClearForRestore();
    } catch (...) {
    }
    throw;
  }
}
