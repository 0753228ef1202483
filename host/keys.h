#pragma once
// PC key codes as the program reads them: a plain key is its character code; an extended key
// reads as 0 followed by its scan code.

#include <cstdint>

namespace trimlex::key {

inline constexpr uint8_t kExtended = 0x00;
inline constexpr uint8_t kBackspace = 0x08;
inline constexpr uint8_t kTab = 0x09;
inline constexpr uint8_t kEnter = 0x0D;
inline constexpr uint8_t kEsc = 0x1B;
inline constexpr uint8_t kSpace = 0x20;

// Scan codes (the byte after kExtended).
inline constexpr uint8_t kF1 = 0x3B;
inline constexpr uint8_t kF2 = 0x3C;
inline constexpr uint8_t kF3 = 0x3D;
inline constexpr uint8_t kF4 = 0x3E;
inline constexpr uint8_t kF5 = 0x3F;
inline constexpr uint8_t kF6 = 0x40;
inline constexpr uint8_t kF7 = 0x41;
inline constexpr uint8_t kF8 = 0x42;
inline constexpr uint8_t kF9 = 0x43;
inline constexpr uint8_t kF10 = 0x44;
inline constexpr uint8_t kAltF1 = 0x68;  // Alt+F1 .. Alt+F10 are 0x68 .. 0x71
inline constexpr uint8_t kAltF10 = 0x71;
inline constexpr uint8_t kHome = 0x47;
inline constexpr uint8_t kUp = 0x48;
inline constexpr uint8_t kPgUp = 0x49;
inline constexpr uint8_t kLeft = 0x4B;
inline constexpr uint8_t kRight = 0x4D;
inline constexpr uint8_t kEnd = 0x4F;
inline constexpr uint8_t kDown = 0x50;
inline constexpr uint8_t kPgDn = 0x51;

// Alt+letter scan codes.
inline constexpr uint8_t kAltQ = 0x10;
inline constexpr uint8_t kAltE = 0x12;
inline constexpr uint8_t kAltI = 0x17;
inline constexpr uint8_t kAltA = 0x1E;
inline constexpr uint8_t kAltS = 0x1F;
inline constexpr uint8_t kAltD = 0x20;
inline constexpr uint8_t kAltF = 0x21;
inline constexpr uint8_t kAltG = 0x22;
inline constexpr uint8_t kAltH = 0x23;
inline constexpr uint8_t kAltJ = 0x24;
inline constexpr uint8_t kAltK = 0x25;
inline constexpr uint8_t kAltX = 0x2D;
inline constexpr uint8_t kAltC = 0x2E;
inline constexpr uint8_t kAltB = 0x30;

// Scan code of Alt+letter for 'A'..'Z' (0 where the letter has none here).
constexpr uint8_t AltLetterScan(char upper) {
  constexpr uint8_t kRowQ[] = {0x10, 0x11, 0x12, 0x13, 0x14,
                               0x15, 0x16, 0x17, 0x18, 0x19};                          // QWERTYUIOP
  constexpr uint8_t kRowA[] = {0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26};  // ASDFGHJKL
  constexpr uint8_t kRowZ[] = {0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};              // ZXCVBNM
  constexpr char kQ[] = "QWERTYUIOP";
  constexpr char kA[] = "ASDFGHJKL";
  constexpr char kZ[] = "ZXCVBNM";
  for (int i = 0; i < 10; ++i)
    if (kQ[i] == upper) return kRowQ[i];
  for (int i = 0; i < 9; ++i)
    if (kA[i] == upper) return kRowA[i];
  for (int i = 0; i < 7; ++i)
    if (kZ[i] == upper) return kRowZ[i];
  return 0;
}

}  // namespace trimlex::key
