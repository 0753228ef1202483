/*
 * Holds the wording of the help pop-ups and looks it up by topic number. A topic is an array of
 * rows, and kHelpTopics turns the arrays into spans, so rows can be added or removed without a
 * count to update. WriteHelpTopic prints entry n on row n of the window and does no centring or
 * fitting, so the text must suit the frame chosen in help.cpp: 45 columns by 9 rows, or 77 by 15
 * for the adaptor list. An array is reachable only through its place in kHelpTopics, where the
 * index must equal the topic number.
 */
#include "ui/help_texts.h"

#include <array>

namespace trimlex {
namespace {

// Each topic's lines in order. Leading blanks centre a line by eye in the 45-column text area
// (77 columns for the adaptor list); they and trailing blanks are part of the text.
// clang-format off
constexpr std::string_view kTopic1[] = {
    "",
    "   Press the <space bar> until the desired",
    "      communication port is highlighted.",
    "",
    "",
    "",
    "         Press <Return> to choose port.",
};
// Two rows end in blanks. These print as empty cells in the cleared window but still count towards
// the 45 columns.
constexpr std::string_view kTopic2[] = {
    "",
    "    Press the <space bar> or cursor keys  ",
    "         until the device you wish to  ",
    "            program is highlighted.",
    "",
    "",
    "       Press <Return> to choose device.",
};
// The escape \x10 is a single character, the right-pointing triangle of the PC character set,
// which makes an arrow with the dash before it. It has to end its literal: a hex escape takes in
// all hex digits that follow, so a letter such as "a" directly after it would change the code.
constexpr std::string_view kTopic3[] = {
    "     List of Hex files in this directory -\x10",
    "Press <tab> to select from list or",
    "type Name of hex file to load.",
    "Extension of \".HEX\" is assumed.",
    "Path may be specified.",
    "",
    "Press <return> on blank line for no file",
};
// The example ties F5 to the Auto function, so it must follow any change of keys. kTopic36 and
// kTopic37 do the same with F2 for Flush and F3 for Configuration.
constexpr std::string_view kTopic4[] = {
    "",
    "      Type <Alt - Fx> for specific help.",
    "",
    "   eg. Holding down <Alt> and pressing <F5>",
    "        will describe the Auto function.",
    "",
    "      LEDs show result of last operation.",
};
// A title in row 1 and a blank row 2 leave seven of the nine rows for text; this topic uses six of
// them.
constexpr std::string_view kTopic5[] = {
    "BLANK ",
    "",
    " The programmer checks every location of the",
    "    device for \"FF\" hex, indicating that",
    "   the device is suitable for programming.",
    "",
    "  If the operation FAILs, the address of the",
    "      first non-blank location is shown.",
};
// kTopic53 is the counterpart that adds the encryption array, so a change in how programming works
// may concern both texts.
constexpr std::string_view kTopic6[] = {
    "PROGRAM",
    "",
    "     Device is programmed with current ",
    "             buffer contents.",
    "",
    "      Operation can be halted with \"ESC\".",
    "",
    "     Address is shown if operation FAILS.",
};
// From row 5 down the text equals kTopic6: both operations promise to stop on ESC and to show the
// address of a failure.
constexpr std::string_view kTopic7[] = {
    "VERIFY",
    "",
    "     Device is verified against current ",
    "               buffer contents.",
    "",
    "      Operation can be halted with \"ESC\".",
    "",
    "     Address is shown if operation FAILS.",
};
// Three topics carry the title SECURITY: this one on bit #2, kTopic75 on the security byte of
// EEPROM devices and kTopic67 on the commands for encryption and security bits. The two longest
// rows here have 44 characters, which leaves one column to spare.
constexpr std::string_view kTopic8[] = {
    "SECURITY",
    "",
    "Programs Security bit #2 of selected device.",
    "",
    "Security bit #2 prevents any data from being",
    "read out of the device.",
    "",
    " See data book for more details.",
};
// Equal to kTopic69 except for the last row, where that topic announces the programming of the
// encryption array instead of the halt on an error.
constexpr std::string_view kTopic9[] = {
    "AUTO",
    "",
    "   Automatically does programming sequence.",
    "",
    "  Blank checks, Programs and Verifies device",
    "   and if selected, will also Secure device.",
    "",
    "         Sequence halts on any Error.",
};
// Cleared means all "FF" here, as kTopic14 and kTopic33 put it.
constexpr std::string_view kTopic10[] = {
    "READ FILE",
    "",
    "      Read a new Hex file into buffer.",
    "",
    "         Buffer is cleared first.",
    "",
    " Press <return> on blank line for no file",
};
// The four empty strings in a row hold rows 4 to 7 open. Since rows are counted by entries,
// removing one would move the closing note up.
constexpr std::string_view kTopic11[] = {
    "READ ROM",
    "",
    "   Reads ROM contents of device in socket.",
    "",
    "",
    "",
    "",
    "          Buffer is cleared first.",
};
// Equal to kTopic70 except for the last row, which names the commands reached from the buffer
// screen. A correction to the shared rows belongs in both.
constexpr std::string_view kTopic12[] = {
    "BUFFER",
    "",
    " Displays contents of buffer in Hex & ASCII",
    "",
    "    \"FF\" locations shown as \"..\" and non ",
    "        printable ASCII is shown as \".\"",
    "",
    "Access to Save File & Flush Buffer commands",
};
// A short topic needs no padding at its end: rows 6 to 9 stay as OpenWindow cleared them.
constexpr std::string_view kTopic13[] = {
    "SAVE TO FILE",
    "",
    "     Saves buffer in Intel Hex format.",
    "",
    "  Allows user to specify a new File Name.",
};
// "FF" is also what kTopic5 calls blank and what kTopic72 says an erased device holds, so a
// flushed buffer matches an empty device.
constexpr std::string_view kTopic14[] = {
    "FLUSH BUFFER",
    "",
    "   Returns all locations of buffer to \"FF\".",
    "",
    "       Buffer contents are not saved.",
};
// Shares the title QUIT with kTopic20, which leaves the program instead of returning to the Main
// Menu; a title alone does not identify a topic.
constexpr std::string_view kTopic15[] = {
    "QUIT",
    "",
    "",
    "         Returns you to Main Menu",
};
constexpr std::string_view kTopic16[] = {
    "SET UP",
    "",
    "             Invokes Setup Menu",
    "",
    "   For changing Comm. Port or Device type.",
    "",
    "     Access to the Configuration Menu",
};
// Numbers 17 and 18 have no text. Their {} entries in kHelpTopics keep this array at index 19 and
// the later ones at theirs.
constexpr std::string_view kTopic19[] = {
    "CONFIGURATION",
    "    Allows setting of startup parameters.",
    "",
    "    Allows setting of Exit Comm settings.",
    "",
    "    Allows setting of Verification method.",
    "",
    "    Allows enterance Encryption Mode.",
};
// The prompt mentioned in the last rows is itself a setting, described in kTopic27.
constexpr std::string_view kTopic20[] = {
    "QUIT",
    "",
    "    Terminate program and return to DOS.",
    "",
    " Alternative keys - \"F10\", \"ESC\", \"Q\", \"X\"",
    "",
    "Answering \"No\" at prompt will re-initialise",
    "          the TRIMLEX8 programmer.",
};
// Help keys are letters here, not function keys as in kTopic4. The example "F" has to agree with
// kTopic26, which names F as the key for the verify setting.
constexpr std::string_view kTopic21[] = {
    "      Type <Alt - x> for specific help.",
    "",
    "  eg. Holding down <Alt> and pressing \"F\"",
    "     will describe the Verify setup.",
    "",
    "",
    "    Press appropriate key for function.",
};
constexpr std::string_view kTopic22[] = {
    "SELECT COMM PORT",
    "",
    "     Selects Comm Port that TRIMLEX8 is ",
    "           always connected to.",
    "",
    "    Pressing the \"A\" key toggles between",
    "        Com 1, Com 2, Select at Start",
};
// Besides the devices, the cycle includes "Select at Start", the same way out of a fixed choice
// that kTopic22 offers for the port.
constexpr std::string_view kTopic23[] = {
    "SELECT DEVICE",
    "",
    "  Sets TRIMLEX8 to this device at Startup.",
    "",
    "   Pressing the \"B\" key toggles between",
    "       each Device & Select at Start",
};
// Two separating rows are strings of blanks, not empty strings; both kinds look the same in a
// freshly cleared window.
constexpr std::string_view kTopic24[] = {
    "SELECT HEX FILE",
    "",
    "   Program will load this File on Startup.",
    "       ",
    "  Useful for limited production runs using",
    "          the same file each time.",
    "        ",
    "   Press the \"D\" key to enter a file name.",
};
// 4800,8,N,1 is the usual serial notation for 4800 baud, 8 data bits, no parity and 1 stop bit.
constexpr std::string_view kTopic25[] = {
    "EXIT PARAMS",
    "  Program will reset the parameters of the",
    "       Comm Port to these settings.",
    "",
    "           Default is 4800,8,N,1.",
    "",
    "  Pressing the \"E\" key toggles through the",
    "             available settings.",
};
// Takes up all nine rows of the text area, so a new row has to replace an existing one.
constexpr std::string_view kTopic26[] = {
    "VERIFY",
    "",
    "Choose between sending all locations to",
    "the TRIMLEX8 to verify the ROM, or",
    "only defined (Non \"FF\") locations.",
    "Note that with encryption enabled the",
    "program is forced to verify all locations.",
    "",
    "         Press the \"F\" key to choose.",
};
constexpr std::string_view kTopic27[] = {
    "PROMPT ON EXIT",
    "",
    "    Do you wish to be given the choice of",
    "       returning to the program after",
    "       pressing the \"F10\" key to Quit",
    "                   to DOS.",
    "",
    "          Press the \"J\" key to choose.",
};
constexpr std::string_view kTopic28[] = {
    " The information entered is saved to the",
    " file \"TRIMLEX9.CFG\".",
    " The file may be deleted to return to the",
    " default options. The \"/c\" command line",
    " paramater overrides the configuration file",
    " to allow COM port, device and hex file to",
    " be selected at startup.",
    "",
    "     Press the \"S\" key to save the file.",
};
// Also nine rows deep; the blank ones are the only room left for more text.
constexpr std::string_view kTopic29[] = {
    "",
    "Check that the TRIMLEX8 is plugged in and",
    "powered correctly.",
    "",
    "Check that the RS232 cable is connected",
    "and the RS232 jumpers have the correct",
    "orientation.",
    "",
    "Check that the correct COM port was chosen.",
};
// kTopic56 has the same rows under another number, so an edit here has to be repeated there if the
// two are to stay alike.
constexpr std::string_view kTopic31[] = {
    "",
    " The TRIMLEX8 will program the Security bit",
    "       of each device if all previous ",
    "           tasks were successful.",
};
constexpr std::string_view kTopic32[] = {
    "",
    "",
    "   Programmer is ready to program the next",
    "                   device.",
    "",
    "        Place next device in socket.",
};
// kTopic52 repeats these six rows and adds that the encryption buffer is cleared as well.
constexpr std::string_view kTopic33[] = {
    "",
    "    The contents of the buffer can not",
    "       be guaranteed to be complete.",
    "",
    "  Buffer can be cleared to all \"FF\" to ",
    "              avoid errors.",
};
// ShowHelp leaves the key that closes the window unread, so that one key press can also serve the
// caller as the answer to the choice given here, halt or continue.
constexpr std::string_view kTopic34[] = {
    "    Reading contents of ROM to buffer.",
    "",
    "          Press ESCape to halt.",
    "",
    "       Any other key to continue.",
    "",
    "",
    "    NB. Transfer is presently paused.",
};
constexpr std::string_view kTopic36[] = {
    "",
    "     Type <Alt - Fx> for specific help.",
    "",
    "  eg. Holding down <Alt> and pressing <F2>",
    "      will describe the Flush function.",
    "",
    "     Move around buffer with cursor keys.",
};
constexpr std::string_view kTopic37[] = {
    "",
    "     Type <Alt - Fx> for specific help.",
    "",
    "  eg. Holding down <Alt> and pressing <F3>",
    "        will describe Configuration.",
};
// Two empty strings put the only sentence on row 3; kTopic39 is built the same way for the device.
constexpr std::string_view kTopic38[] = {
    "",
    "",
    "  Allows user to change current comm port.",
};
constexpr std::string_view kTopic39[] = {
    "",
    "",
    " Allows user to change the selected device",
};
constexpr std::string_view kTopic41[] = {
    "",
    "      The programmer has detected a     ",
    "       signature byte other than a",
    "        Norvane or Vestronix part.      ",
    "",
    "   Successful Programming may, or may NOT",
    "     be possible with untested devices.",
};
// Concerns the package of the part about to be programmed, while kTopic43 covers the package set
// at startup. Only this text warns of damage, so the two must not trade places in the table.
constexpr std::string_view kTopic42[] = {
    "",
    "     Press the <space bar> to select the  ",
    "        correct package type to be ",
    "                programmed.",
    "",
    "    Incorrect choice may damage the part.",
    "",
    "      Press <Return> to choose device.",
};
constexpr std::string_view kTopic43[] = {
    "          Select Package type.",
    "",
    " Sets TRIMLEX8 to this package at Startup.",
    "",
    "   Pressing the \"C\" key toggles between",
    "         40 pin DIL and 44 pin PLCC.",
};
// kTopic71 opens with the same row but reports another finding. Here the socket may be empty or
// the part secured; there the signature byte points to a faulty or reversed part.
constexpr std::string_view kTopic44[] = {
    "     No part was detected in the socket.",
    "",
    "  Check that the part is correctly placed",
    "               in the socket.",
    "",
    "",
    "A SECURE device will return this condition.",
};
// Paired with kTopic46, which has the same layout: G switches the question before programming, H
// the one before the security bit.
constexpr std::string_view kTopic45[] = {
    "",
    "",
    "   Asks you to confirm that you wish to",
    "           program the device",
    "",
    "",
    "      Press the \"G\" key to choose.",
};
constexpr std::string_view kTopic46[] = {
    "",
    "",
    "   Asks you to confirm that you wish to",
    "        program the security bit.",
    "",
    "",
    "      Press the \"H\" key to choose.",
};
// The terminator is the end-of-file record of Intel Hex, type 01, usually written :00000001FF.
// Without it a file that was cut off cannot be told from a complete one.
constexpr std::string_view kTopic48[] = {
    "",
    "",
    "   The end of the file was reached     ",
    "     without a terminator record",
    "            being found.",
    "",
    "    Check that the file conforms",
    "       to the Intel Hex format.",
};
// Concerns a file that cannot be created; kTopic57 is for one that cannot be found.
constexpr std::string_view kTopic49[] = {
    "",
    "    The operating system is unable to",
    "      successfully create this file.",
    "",
    "",
    "   This may be due to write protection,",
    "    invalid file name, disk full, etc.",
};
// Describes what ErrorPause does: an ErrorDisplayTime of 0 waits for a key, and other values run
// in steps that a key press cuts short.
constexpr std::string_view kTopic50[] = {
    "      You may set the time that error",
    "   messages remain on the screen. These",
    "    may be one of 2, 5 or 10 seconds or",
    "  until a key is pressed. Timed messages",
    "   can be overridden by pressing a key.",
    "",
    "     Pressing the \"I\" key will cycle",
    "         through the options",
};
// Variant of kTopic34 that adds the note on unencrypted data. The blank row between the two key
// hints is dropped for it, so both texts end on row 8.
constexpr std::string_view kTopic51[] = {
    "    Reading contents of ROM to buffer.",
    "",
    "          Press ESCape to halt.",
    "       Any other key to continue.",
    "",
    "    Assumes data is NOT Encrypted",
    "",
    "    NB. Transfer is presently paused.",
};
constexpr std::string_view kTopic52[] = {
    "",
    "    The contents of the buffer can not",
    "       be guaranteed to be complete.",
    "",
    "  Buffer can be cleared to all \"FF\" to ",
    "              avoid errors.",
    "",
    " The Encryption buffer is also cleared",
};
// States a fixed order, code ROM first and encryption array second, with no key press between.
// Unlike kTopic6 it offers no ESC.
constexpr std::string_view kTopic53[] = {
    "PROGRAM",
    "",
    " The code ROM of the device is programmed",
    " with the data in the buffer and then the",
    " encryption array is programmed.",
    "",
    " The two operations are completed as one",
    " with no intervening keystrokes.",
};
// The comparison goes through the encryption buffer without rewriting the data buffer; the command
// that does change the data is the one in kTopic66.
constexpr std::string_view kTopic54[] = {
    "VERIFY",
    "",
    " Device is verified against the current ",
    " buffer contents via the encryption",
    " buffer.",
    "",
    " Buffer contents remain unaltered. ",
};
// F6 and F7 stand for the commands explained in kTopic10 and kTopic11, so this text depends on
// their keys.
constexpr std::string_view kTopic55[] = {
    "",
    "",
    " No data has been loaded into the ",
    " buffer.",
    "",
    " Press F6. to read from disk or",
    " F7. to read from a master device. ",
};
constexpr std::string_view kTopic56[] = {
    "",
    " The TRIMLEX8 will program the Security bit",
    "       of each device if all previous ",
    "           tasks were successful.",
};
constexpr std::string_view kTopic57[] = {
    "",
    " The file as specified, could not be found.",
    "",
    " If the file is not in the current",
    " directory, a suitable path should be ",
    " included.",
};
// kTopic59 is the counterpart for ".ENC" files. The address limit here is the ROM size of the
// selected device, so a file can suit one device and be too large for another.
constexpr std::string_view kTopic58[] = {
    "",
    " A file to be read into the data buffer",
    " must have an extension of \".HEX\" and ",
    " conform to the Intel Hex format with ",
    " no addresses exceeding the internal ",
    " rom size of the selected device.",
};
constexpr std::string_view kTopic59[] = {
    "",
    " A file to be read into the encryption",
    " buffer must have an extension of \".ENC\"",
    " and conform to the Intel Hex format with ",
    " no addresses exceeding the $20 hex. ",
};
// kTopic61 is the shorter form of this text, without the F1 choice.
constexpr std::string_view kTopic60[] = {
    "",
    " F1. Read a .HEX file into the ROM buffer",
    "",
    " F2. Read a .ENC file into the encryption ",
    "     buffer. ",
    "",
    " Encryption functions are not functional",
    " until there is data in both buffers.",
};
constexpr std::string_view kTopic61[] = {
    "",
    " Read a .ENC file into the encryption ",
    " buffer. ",
    "",
    " Encryption functions are not functional",
    " until there is data in both buffers.",
};
// F1 and F2 are explained further in kTopic63 and kTopic64, and F3 sets the bit described in
// kTopic8. By these texts bit #1 blocks further programming of the encryption array too, so F1 has
// to come before F2.
constexpr std::string_view kTopic62[] = {
    "",
    " F1. Program the Encryption array with the",
    "     contents of the encryption buffer. ",
    " F2. Program Security bit #1 to prevent any",
    "     further programming of the device.",
    " F3. Program Security bit #2 to prevent any",
    "     reading of the ROM data.",
};
constexpr std::string_view kTopic63[] = {
    "PROGRAM ENCRYPTION ",
    "",
    " The encryption array of the current device",
    " is programmed with the contents of the ",
    " encryption array. ",
    "",
    " See data book for further details.",
};
constexpr std::string_view kTopic64[] = {
    "SECURE ENCRYPTION ",
    "",
    " Programs Security bit #1, preventing any",
    " further programming of either the ROM or",
    " the encryption array. ",
    "",
    " See data book for further details.",
};
// The red in the last row matches the menu bar test, which expects light red at six positions and
// light cyan at four once encryption is on.
constexpr std::string_view kTopic65[] = {
    "ENABLE ENCRYPTION ",
    "",
    " Additional programming functions are",
    " available to support the encryption array",
    " feature of the devices.",
    "",
    " Menu options that differ when this option",
    " is enabled are shown in red.",
};
constexpr std::string_view kTopic66[] = {
    "ENCRYPT BUFFER",
    " Applies the encryption algorithm to ",
    " the contents of the buffer.",
    "",
    " NOTE: No check is kept on this function.",
    " It is the user's responsibility to",
    " determine when use of this command is ",
    " appropriate.",
};
constexpr std::string_view kTopic67[] = {
    "SECURITY",
    "",
    "Access to commands to program encryption",
    "array and security bits.",
};
// Here the data passes through the encryption buffer on its way in, whereas kTopic51 assumes that
// it is not encrypted.
constexpr std::string_view kTopic68[] = {
    "READ ROM",
    "",
    "Reads ROM contents of device in socket.",
    "",
    "NOTE: The incoming data is read through the",
    " encryption buffer so that the displayed",
    " data matches the contents of the chip ROM.",
    " See user manual for further explanation.",
};
constexpr std::string_view kTopic69[] = {
    "AUTO",
    "",
    "   Automatically does programming sequence.",
    "",
    "  Blank checks, Programs and Verifies device",
    "   and if selected, will also Secure device.",
    "",
    "The encryption array will be programmed.",
};
constexpr std::string_view kTopic70[] = {
    "BUFFER",
    "",
    " Displays contents of buffer in Hex & ASCII",
    "",
    "    \"FF\" locations shown as \"..\" and non ",
    "        printable ASCII is shown as \".\"",
    "",
    "Access to Buffer Encryption facilities.",
};
constexpr std::string_view kTopic71[] = {
    "     No part was detected in the socket.",
    "",
    "  The signature byte check indicates that",
    "  there is a faulty device in the socket.",
    "",
    "A device inserted backwards will return this",
    "                  error.",
};
// The second step is the check from kTopic5, which looks for the same "FF" that erasing leaves.
constexpr std::string_view kTopic72[] = {
    "ERASE",
    "",
    " The programmer clears every location of the",
    "    device to \"FF\" hex ready to accept ",
    "            a new program.",
    "",
    "  A blank check is then performed on all",
    "         addresses in the ROM.",
};
// Needs the wide frame: it has 14 rows, the longest 73 characters. The table columns start at 2,
// 14 and 43 and are aligned by blanks alone, so a longer code or name means spacing the other rows
// again.
constexpr std::string_view kTopic74[] = {
    "                     ADAPTORS FOR THE 40 PIN DIL SOCKET",
    "",
    " Order code  Adaptor                      Fits",
    " TLP-80Q     QFP80 package adaptor        80 pin QFP socket",
    " TLP-68P     PLCC68 package adaptor       68 pin PLCC socket",
    " TLA-9X400   9X400 device adaptor         QM9X400, with TLP-80Q",
    " TLA-9X490   9X490 device adaptor         QM9X490, with TLP-80Q",
    " TLA-3660    3660 device adaptor          QM3660, with TLP-68P or TLP-80Q",
    " TLA-3690    3690 device adaptor          QM3690, with TLP-68P or TLP-80Q",
    " TLA-3X690   3X690 single piece adaptor   QM3X690, 44 pin QFP socket",
    "",
    " A two piece adaptor is a package adaptor piggybacked onto",
    " a device adaptor, which in turn is inserted into the",
    " TRIMLEX8 40 pin DIL socket.",
};
constexpr std::string_view kTopic75[] = {
    "SECURITY",
    "",
    "Programs Security byte into the last address",
    "location of the selected EEPROM device.",
    "The Security Byte prevents any data from",
    "being read out of the device.",
    "",
    "See data book for more details.",
};
// Same rows as kTopic3 for the other kind of file, including the arrow character that must end its
// literal.
constexpr std::string_view kTopic76[] = {
    "     List of Enc files in this directory -\x10",
    "Press <tab> to select from list or",
    "type Name of Enc file to load.",
    "Extension of \".ENC\" is assumed.",
    "Path may be specified.",
    "",
    "Press <return> on blank line for no file",
};
// Tab has two roles: it opens the list in kTopic3 and kTopic76 and, by this text, leaves it again
// without a choice.
constexpr std::string_view kTopic77[] = {
    "Use the up/down cursor keys to highlight a",
    "filename and then select it by pressing",
    "<Enter>.",
    "The <PgUp>, <PgDn>, <Home> and <End> keys",
    "may also be used to move around the list.",
    "",
    "Press <tab> or <esc> to abort selection.",
};
// clang-format on

// Indexed by topic number; index 0 and the numbers without text are empty.
constexpr std::array<std::span<const std::string_view>, kLastHelpTopic + 1> kHelpTopics = {{
    {},       kTopic1,  kTopic2,  kTopic3,  kTopic4,  kTopic5,  kTopic6,  kTopic7,  kTopic8,
    kTopic9,  kTopic10, kTopic11, kTopic12, kTopic13, kTopic14, kTopic15, kTopic16, {},
    {},       kTopic19, kTopic20, kTopic21, kTopic22, kTopic23, kTopic24, kTopic25, kTopic26,
    kTopic27, kTopic28, kTopic29, {},       kTopic31, kTopic32, kTopic33, kTopic34, {},
    kTopic36, kTopic37, kTopic38, kTopic39, {},       kTopic41, kTopic42, kTopic43, kTopic44,
    kTopic45, kTopic46, {},       kTopic48, kTopic49, kTopic50, kTopic51, kTopic52, kTopic53,
    kTopic54, kTopic55, kTopic56, kTopic57, kTopic58, kTopic59, kTopic60, kTopic61, kTopic62,
    kTopic63, kTopic64, kTopic65, kTopic66, kTopic67, kTopic68, kTopic69, kTopic70, kTopic71,
    kTopic72, {},       kTopic74, kTopic75, kTopic76, kTopic77,
}};

}  // namespace

// The span points into constant tables that last for the whole run, so a caller may keep it. A
// number without text gives an empty span, over which WriteHelpTopic loops zero times: the pop-up
// still opens and waits for a key, with a blank interior.
std::span<const std::string_view> HelpTopicLines(int topic) {
  // Stops numbers outside the table before the cast, which would turn -1 into a huge index. A gap
  // such as 30 passes and gets its empty entry from the table, so the caller sees no difference
  // between the two.
  if (topic < kFirstHelpTopic || topic > kLastHelpTopic) return {};
  return kHelpTopics[static_cast<size_t>(topic)];
}

}  // namespace trimlex
