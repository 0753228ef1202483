/*
 * Loads an image and condenses it to a checksum text, a fill and an error.
 */
#include "batch/file_report.h"

#include "buffers/rom_buffer.h"
#include "devices/device_table.h"

namespace trimlex::batch {

FileReport LoadReport(std::string_view file, int device, ImageFormat format, uint32_t offset) {
  const ImageLoad image = LoadImage(file, device, format, offset);
  FileReport report;
  report.File = std::string(file);
  report.Found = image.Found;
  report.Error = image.Error;
  // The image array fits the largest device, so only this device's ROM is counted.
  const RomStatistics st =
      StatisticsOf(std::span<const uint8_t>(image.Rom).first(DeviceTable::Entry(device).RomSize));
  report.Fill = st.FillPercent;
  // Tested first, so a checksum error with no data kept still shows dashes.
  if (!st.HasData)
    report.ChecksumText = "----";
  else if (!image.ChecksumErrorAt.empty())
    report.ChecksumText = "ERROR @ $" + image.ChecksumErrorAt;
  else
    report.ChecksumText = ChecksumText(st.Checksum);
  return report;
}

}  // namespace trimlex::batch
