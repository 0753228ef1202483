/*
 * Loads an image file for a device, gathers its statistics, hashes and error into a report, and
 * formats that report as one line. A failed load still gives a full report, with the failure in
 * its error text.
 */
#include "batch/file_report.h"

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"
#include "host/escape.h"
#include "log/record_fields.h"

namespace trimlex::batch {

FileReport LoadReport(std::string_view file, int device, ImageFormat format, uint32_t offset) {
  const ImageLoad image = LoadImage(file, device, format, offset);
  FileReport report;
  report.File = std::string(file);
  report.Found = image.Found;
  report.Error = image.Error;
  // Only the device's own ROM size is measured and hashed, not the rest of the image buffer.
  const std::span<const uint8_t> rom =
      std::span<const uint8_t>(image.Rom).first(DeviceTable::Entry(device).RomSize);
  const RomStatistics st = StatisticsOf(rom);
  report.Fill = st.FillPercent;
  report.DefinedBytes = st.DefinedBytes;
  report.Sha256 = image.Sha256;
  if (image.Error.empty())
    report.RomSha256 = prodlog::Sha256Hex({reinterpret_cast<const char*>(rom.data()), rom.size()});
  // The order matters: an image without data shows dashes even if a checksum error was found, and
  // an address is shown only when some data was kept.
  if (!st.HasData)
    report.ChecksumText = "----";
  else if (!image.ChecksumErrorAt.empty())
    report.ChecksumText = "ERROR @ $" + image.ChecksumErrorAt;
  else
    report.ChecksumText = ChecksumText(st.Checksum);
  return report;
}

std::string ReportLine(const FileReport& report) {
  std::string line = EscapeControls(report.File) + "  " + report.ChecksumText + "  " +
                     std::to_string(report.Fill) + "% (" + std::to_string(report.DefinedBytes) +
                     (report.DefinedBytes == 1 ? " byte)" : " bytes)");
  if (!report.RomSha256.empty()) line += "  ROM SHA-256 " + report.RomSha256;
  if (!report.Sha256.empty()) line += "  file SHA-256 " + report.Sha256;
  if (!report.Error.empty()) line += "  " + report.Error;
  return line;
}

}  // namespace trimlex::batch
