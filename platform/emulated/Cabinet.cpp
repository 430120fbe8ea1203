/*
 * Runs libmspack's cabinet decompressor over memory. MemorySystem supplies the mspack_system
 * callbacks, which accept only two files: "in" reads from the cabinet view and "out" appends to
 * the string that system.output points at during one extraction. Decompressor owns the
 * decompressor and the opened cabinet for one call. ListCabinet walks the cabinet's file list.
 * ExtractCabinet extracts each wanted file into a fresh string, hands it to the sink and stops at
 * the first failure.
 */
#include "platform/emulated/Cabinet.h"

#include <mspack.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace keepora::platform {

namespace {

// libmspack's file access, served from memory: "in" is the cabinet, "out" the file being
// unpacked.
struct MemoryFile {
  // Whether this is the "out" file; pos is this open file's own offset, so separate opens of "in"
  // read independently.
  bool output = false;
  std::size_t pos = 0;
};

struct MemorySystem {
  mspack_system base;  // first, so that libmspack's pointer is ours
  std::string_view input;
  std::string* output = nullptr;
};

// This cast holds because base is the first member, so the mspack_system pointer libmspack passes
// back is the MemorySystem's address.
MemorySystem* SystemOf(mspack_system* self) {
  return reinterpret_cast<MemorySystem*>(self);
}

// Every open file refers back to its system through this table (libmspack passes only the file).
struct OpenFile {
  // libmspack passes only the file to Read, Write, Seek and Tell, so each open file carries its
  // system pointer.
  MemoryFile file;
  MemorySystem* system;
};

// Only "in" for reading and "out" for writing succeed; any other name or mode returns null, which
// libmspack takes as a failed open.
mspack_file* Open(mspack_system* self, const char* filename, int mode) {
  auto* file = new OpenFile{};
  file->system = SystemOf(self);
  if (mode == MSPACK_SYS_OPEN_WRITE && std::strcmp(filename, "out") == 0) {
    file->file.output = true;
    // Opening "out" again empties the target, so a file reopened for output starts from nothing.
    if (file->system->output) file->system->output->clear();
  } else if (mode != MSPACK_SYS_OPEN_READ || std::strcmp(filename, "in") != 0) {
    delete file;
    return nullptr;
  }
  return reinterpret_cast<mspack_file*>(file);
}

OpenFile* FileOf(mspack_file* f) {
  return reinterpret_cast<OpenFile*>(f);
}

void Close(mspack_file* f) {
  delete FileOf(f);
}

// Returns -1 for the output file or a negative count, 0 at the end, and otherwise copies what
// remains up to bytes. With 100 input bytes, pos 90 and bytes 32 it copies 10, pos becomes 100,
// and the next read returns 0.
int Read(mspack_file* f, void* buffer, int bytes) {
  OpenFile* file = FileOf(f);
  if (file->file.output || bytes < 0) return -1;
  std::string_view in = file->system->input;
  if (file->file.pos >= in.size()) return 0;
  std::size_t n =
      std::min<std::size_t>(static_cast<std::size_t>(bytes), in.size() - file->file.pos);
  std::memcpy(buffer, in.data() + file->file.pos, n);
  file->file.pos += n;
  return static_cast<int>(n);
}

// Appends to the target regardless of pos; fails with -1 when no target is set.
int Write(mspack_file* f, void* buffer, int bytes) {
  OpenFile* file = FileOf(f);
  if (!file->file.output || bytes < 0 || !file->system->output) return -1;
  file->system->output->append(static_cast<const char*>(buffer), static_cast<std::size_t>(bytes));
  return bytes;
}

// The new position must lie between 0 and the current size; seeking past the end fails with -1.
// With size 50, SEEK_END and offset -10 give pos 40.
int Seek(mspack_file* f, off_t offset, int mode) {
  OpenFile* file = FileOf(f);
  std::size_t size = file->file.output ? file->system->output->size() : file->system->input.size();
  long long base = 0;
  switch (mode) {
    case MSPACK_SYS_SEEK_START:
      base = 0;
      break;
    case MSPACK_SYS_SEEK_CUR:
      base = static_cast<long long>(file->file.pos);
      break;
    case MSPACK_SYS_SEEK_END:
      base = static_cast<long long>(size);
      break;
    default:
      return -1;
  }
  long long target = base + offset;
  if (target < 0 || target > static_cast<long long>(size)) return -1;
  file->file.pos = static_cast<std::size_t>(target);
  return 0;
}

off_t Tell(mspack_file* f) {
  return static_cast<off_t>(FileOf(f)->file.pos);
}

// libmspack's messages are discarded.
void Message(mspack_file*, const char*, ...) {}

void* Alloc(mspack_system*, size_t bytes) {
  return std::malloc(bytes);
}
void Free(void* p) {
  std::free(p);
}
// libmspack's copy callback gives the source first; memmove also copies overlapping ranges.
void Copy(void* src, void* dest, size_t bytes) {
  std::memmove(dest, src, bytes);
}

// When creating the decompressor or opening "in" fails, opened stays null and callers test it. The
// destructor closes the cabinet before destroying the decompressor that closes it.
struct Decompressor {
  MemorySystem system{};
  mscab_decompressor* cab = nullptr;
  mscabd_cabinet* opened = nullptr;

  explicit Decompressor(std::string_view input) {
    // The callbacks in mspack_system's field order.
    system.base =
        mspack_system{Open, Close, Read, Write, Seek, Tell, Message, Alloc, Free, Copy, nullptr};
    system.input = input;
    cab = mspack_create_cab_decompressor(&system.base);
    // The name "in" sends Open to its input branch; const_cast only meets libmspack's char*
    // parameter.
    if (cab) opened = cab->open(cab, const_cast<char*>("in"));
  }
  ~Decompressor() {
    if (cab && opened) cab->close(cab, opened);
    if (cab) mspack_destroy_cab_decompressor(cab);
  }
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
};

}  // namespace

Result<std::vector<CabinetEntry>> ListCabinet(std::string_view cabinet) {
  Decompressor d(cabinet);
  if (!d.opened) return MakeError(kErrorInvalidData, "not a cabinet file");
  std::vector<CabinetEntry> entries;
  // A null file name is listed as "", and length gives the unpacked size.
  for (mscabd_file* f = d.opened->files; f; f = f->next)
    entries.push_back(CabinetEntry{f->filename ? f->filename : "", f->length});
  return entries;
}

Status ExtractCabinet(std::string_view cabinet, const std::function<bool(const std::string&)>& want,
                      const std::function<Status(const std::string&, std::string)>& sink) {
  Decompressor d(cabinet);
  if (!d.opened) return MakeError(kErrorInvalidData, "not a cabinet file");
  for (mscabd_file* f = d.opened->files; f; f = f->next) {
    std::string name = f->filename ? f->filename : "";
    if (!want(name)) continue;
    std::string data;
    // output points at this file's string only during extract and is cleared afterwards, so a
    // write outside an extraction returns -1.
    d.system.output = &data;
    int err = d.cab->extract(d.cab, f, const_cast<char*>("out"));
    d.system.output = nullptr;
    if (err != MSPACK_ERR_OK)
      return MakeError(kErrorInvalidData,
                       "cannot unpack " + name + " (error " + std::to_string(err) + ")");
    // The data is moved into the sink; a sink failure stops the loop and is returned as it is.
    Status stored = sink(name, std::move(data));
    if (!stored.ok()) return stored;
  }
  return Status::Ok();
}

}  // namespace keepora::platform
