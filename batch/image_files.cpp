#include "batch/image_files.h"

#include <sys/mman.h>
#include <unistd.h>

#include <srecord/input/file/binary.h>
#include <srecord/output/file/binary.h>
#include <srecord/quit/exception.h>
#include <srecord/record.h>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <functional>

#include "buffers/hex_load.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "host/file_system.h"

// The Debian package of the library leaves out the headers of its Motorola S-record reader and
// writer; the library itself has both. Their factories are all this program calls.
namespace srecord {
class input_file_motorola : public input_file {
 public:
  static pointer create(const std::string& file_name);
};
class output_file_motorola : public output_file {
 public:
  static pointer create(const std::string& file_name);
};
}  // namespace srecord

namespace trimlex::batch {

namespace {

// The texts of the messages the file reader shows, without their framing blanks.
constexpr std::string_view kNotFound = "File not found";
constexpr std::string_view kNoTerminator = "No Terminator Record Found";
constexpr std::string_view kPastRom = "File Exceeds ROM size.";
constexpr std::string_view kChecksumError = "Checksum Error";
constexpr std::string_view kBadRecord = "Bad record";

std::string UpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The library's error handling that throws instead of ending the process, keeping the last
// message (a warning's too: only one that ends the read becomes the load error).
class ErrorCatcher : public srecord::quit_exception {
 public:
  const std::string& message() const { return message_; }

 protected:
  void message_v(const char* format, va_list args) override {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    message_ = text;
  }

 private:
  std::string message_;
};

// Intel HEX by the file reader's rules: a faulty record first, else a missing end record; data
// past the ROM whatever came before. Only a checksum error within the ROM keeps what was
// loaded, and the status line then shows the record's address field.
void LoadIntelHex(std::string_view text, int32_t romSize, ImageLoad& image) {
  const HexLoad load = LoadHexRecords(text, RomTarget{image.Rom, romSize, {}});
  const bool checksumError = Has(load.Fault.Errors, RecordError::Checksum);
  bool keep = true;
  if (load.Fault.Errors != RecordError::None) {
    image.Error = checksumError ? kChecksumError : kBadRecord;
    keep = checksumError;
  } else if (!load.EndSeen) {
    image.Error = kNoTerminator;
    keep = false;
  }
  if (load.At.End > romSize) {
    image.Error = kPastRom;
    keep = false;
  }
  if (!keep)
    image.Rom.fill(0xFF);
  else if (checksumError)
    image.ChecksumErrorAt = load.Fault.AddressField;
}

// The library reads and writes only named files, and has no error handling but ending the
// process for a file it cannot open. It reads the bytes the program read, from an anonymous
// memory file, and writes into one, which cannot fail for want of room or permission; the bytes
// are then written by the program's own file rules.
class MemoryFile {
 public:
  MemoryFile() : fd_(memfd_create("image", MFD_CLOEXEC)) {}
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  bool open() const { return fd_ >= 0; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd_); }
  bool hold(std::string_view bytes) const {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  std::optional<std::string> content() const {
    std::string bytes;
    char chunk[4096];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fd_, chunk, sizeof chunk, at);
      if (n < 0) return std::nullopt;
      if (n == 0) return bytes;
      bytes.append(chunk, static_cast<size_t>(n));
      at += n;
    }
  }

 private:
  int fd_;
};

// The library's message about the memory file `memory`, naming the file `name` instead.
std::string Naming(std::string message, const std::string& memory, std::string_view name) {
  for (size_t at = message.find(memory); at != std::string::npos;
       at = message.find(memory, at + name.size()))
    message.replace(at, memory.size(), name);
  return message;
}

// S-records or raw binary through the library. Its data records go where their addresses say
// (a binary file's from `offset` on); a byte past the ROM ends the load.
void LoadThroughLibrary(std::string_view bytes, std::string_view name, int32_t romSize,
                        ImageFormat format, uint32_t offset, ImageLoad& image) {
  const MemoryFile file;
  if (!file.open() || !file.hold(bytes)) {
    image.Error = "no memory to load the file in";
    return;
  }
  const std::string path = file.path();
  ErrorCatcher errors;
  const srecord::input::pointer in = format == ImageFormat::Srec
                                         ? srecord::input_file_motorola::create(path)
                                         : srecord::input_file_binary::create(path);
  in->set_quit(errors);
  const uint32_t base = format == ImageFormat::Bin ? offset : 0;
  try {
    for (srecord::record r; image.Error.empty() && in->read(r);) {
      if (r.get_type() != srecord::record::type_data) continue;
      const uint64_t start = uint64_t{r.get_address()} + base;
      if (start + r.get_length() > static_cast<uint64_t>(romSize)) {
        image.Error = kPastRom;
        break;
      }
      std::copy_n(r.get_data(), r.get_length(), image.Rom.begin() + static_cast<ptrdiff_t>(start));
    }
  } catch (const srecord::quit_exception::vomit&) {
    image.Error = EscapeControls(Naming(errors.message(), path, name));
  }
  if (!image.Error.empty()) image.Rom.fill(0xFF);
}

// Calls `run` with each address and length of the bytes to write: every byte, or each run of
// defined ones (an unprogrammed 0xFF ends a run and is skipped), as the hex records take them.
void ForEachRun(std::span<const uint8_t> rom, bool all,
                const std::function<void(size_t, size_t)>& run) {
  if (all) {
    if (!rom.empty()) run(0, rom.size());
    return;
  }
  for (size_t at = 0; at < rom.size();) {
    if (rom[at] == 0xFF) {
      ++at;
      continue;
    }
    size_t end = at;
    while (end < rom.size() && rom[end] != 0xFF)
      ++end;
    run(at, end - at);
    at = end;
  }
}

void WriteRecords(srecord::output& out, std::span<const uint8_t> rom, const SaveHeader& header,
                  const ImageWrite& how) {
  if (how.Format == ImageFormat::Bin) {
    out.write_data(0, rom.data(), rom.size());
    return;
  }
  // Every S-record file begins with its header record (the tools warn of a file without one).
  const std::string text = "Checksum for " +
                           std::string(DeviceTable::Entry(header.Device).DisplayName) + " is  " +
                           header.ChecksumText;
  const srecord::record title(srecord::record::type_header, 0,
                              reinterpret_cast<const srecord::record::data_t*>(text.data()),
                              text.size());
  out.write_header(&title);
  ForEachRun(rom, how.All,
             [&](size_t at, size_t length) { out.write_data(at, rom.data() + at, length); });
  // The ROM runs from address 0 after a reset; the termination record says so.
  const srecord::record start(srecord::record::type_execution_start_address, 0);
  out.write_execution_start_address(&start);
}

std::optional<std::string> LibraryFileBytes(std::span<const uint8_t> rom, const SaveHeader& header,
                                            const ImageWrite& how) {
  const MemoryFile file;
  if (!file.open()) return std::nullopt;
  {
    const srecord::output::pointer out = how.Format == ImageFormat::Srec
                                             ? srecord::output_file_motorola::create(file.path())
                                             : srecord::output_file_binary::create(file.path());
    WriteRecords(*out, rom, header, how);
  }
  return file.content();
}

}  // namespace

std::optional<ImageFormat> FormatNamed(std::string_view word) {
  if (word == "ihex") return ImageFormat::Ihex;
  if (word == "srec") return ImageFormat::Srec;
  if (word == "bin") return ImageFormat::Bin;
  return std::nullopt;
}

ImageFormat FormatOfFile(std::string_view file) {
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos || file.find_first_of("/\\", dot) != std::string_view::npos)
    return ImageFormat::Ihex;
  const std::string extension = UpperCase(file.substr(dot));
  for (std::string_view srec : {".S19", ".S28", ".S37", ".SREC", ".MOT"})
    if (extension == srec) return ImageFormat::Srec;
  return extension == ".BIN" ? ImageFormat::Bin : ImageFormat::Ihex;
}

ImageLoad LoadImageBytes(std::string_view bytes, std::string_view name, int device,
                         ImageFormat format, uint32_t offset) {
  ImageLoad image;
  image.Rom.fill(0xFF);
  image.Found = true;
  image.Sha256 = prodlog::Sha256Hex(bytes);
  const int32_t romSize = DeviceTable::Entry(device).RomSize;
  if (format == ImageFormat::Ihex)
    LoadIntelHex(bytes, romSize, image);
  else
    LoadThroughLibrary(bytes, name, romSize, format, offset, image);
  return image;
}

ImageLoad LoadImage(std::string_view file, int device, ImageFormat format, uint32_t offset) {
  const std::optional<std::string> bytes = files::ReadRegularFile(file, kMaxImageFileBytes);
  if (bytes) return LoadImageBytes(*bytes, files::Resolve(file), device, format, offset);
  ImageLoad image;
  image.Rom.fill(0xFF);
  image.Error = kNotFound;
  return image;
}

std::optional<std::string> ImageFileBytes(std::span<const uint8_t> rom, std::string_view name,
                                          const SaveHeader& header, const ImageWrite& how) {
  if (how.Format == ImageFormat::Ihex)
    return SavedHexText(rom, name, how.Header ? std::optional(header) : std::nullopt,
                        how.All ? RecordBytes::All : RecordBytes::DefinedRuns);
  return LibraryFileBytes(rom, header, how);
}

bool WriteImageFile(std::string_view name, std::span<const uint8_t> rom, const SaveHeader& header,
                    const ImageWrite& how, std::string* reason) {
  if (reason != nullptr) reason->clear();
  const std::optional<std::string> bytes = ImageFileBytes(rom, name, header, how);
  return bytes && files::WriteAtomically(name, *bytes, reason);
}

}  // namespace trimlex::batch
