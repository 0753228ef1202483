#pragma once
// The encryption file menu of F6 and the encryption or decryption of the whole buffer.

#include <cstdint>
#include <string>

namespace trimlex {

class Console;
struct BufferContext;
struct BufferState;
struct DeviceEntry;

void ReadFileMenu(const BufferContext& c);
// Encrypts (or decrypts: the transform is its own inverse) the device's ROM bytes of the buffer.
void CryptBuffer(Console& con, BufferState& buf, const DeviceEntry& device);
// The progress of CryptBuffer at `address`: a blank, the percentage in three columns, "%".
std::string CryptProgressText(int32_t address, int32_t romSize);

}  // namespace trimlex
