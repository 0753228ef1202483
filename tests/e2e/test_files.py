"""A person at a first start with no settings and no arguments: port, device and package chosen on
screen, a hex file picked from the list of the current directory, the buffer looked at page by
page and saved under a new name, which then names the buffer."""

import os
import unittest

from rig import IMAGE_4K, Session, as_image, read_hex, write_hex

# The 4 KB image with one more run that starts in the middle of the second page's first line.
IMAGE = {**IMAGE_4K, 0x0128: b"Second page"}
HEADER_LINES = 10
LIST_ROW = 5       # the first name of the file list
LIST_COLUMN = 67
EDIT_COLUMN = 20   # the typed name and the highlighted file's path on row 22
VIEWER_HELP_COLUMN = 32


class Files(Session):
    def first_start_up_to_the_file_prompt(self):
        s = self.start()
        s.wait_for("Select a Port with Space Bar and Enter", row=21)
        s.send_keys("Enter")  # COM1
        s.wait_for("Select a Device with Cursor Keys and Enter", row=21)
        s.send_keys("Enter")  # the first device, QM310
        s.wait_for("Select a Package with Space Bar and Enter", row=21)
        s.send_keys("Enter")  # 40 pin
        s.wait_for(" Enter File Name :", row=22, col=1)
        return s

    def assert_highlighted(self, s, screen, row, name):
        line = screen.display[row - 1]
        self.assertEqual(line[LIST_COLUMN - 1:].rstrip(), name, s.dump(screen))
        cell = screen.buffer[row - 1][LIST_COLUMN - 1]
        self.assertEqual((cell.fg, cell.bg), ("black", "white"), s.dump(screen))
        self.assertEqual(screen.display[21][EDIT_COLUMN - 1:].rstrip(),
                         os.path.join(os.path.realpath(self.dir.name), name), s.dump(screen))

    def test_pick_from_the_list_view_and_save_a_copy_that_names_the_buffer(self):
        write_hex(self.path("ALPHA.HEX"), {0x0000: b"\x02\x00\x30"})
        write_hex(self.path("IMAGE.HEX"), IMAGE)
        write_hex(self.path("ZETA.hex"), {0x0100: b"zeta"})
        with open(self.path("NOTES.TXT"), "w") as f:
            f.write("not a hex file\n")

        s = self.first_start_up_to_the_file_prompt()
        s.send_keys("Tab")
        screen = s.wait_for("HEX Files", row=2, col=68)
        self.assertEqual([screen.display[row - 1][LIST_COLUMN - 1:].rstrip()
                          for row in range(LIST_ROW, LIST_ROW + 4)],
                         ["ALPHA.HEX", "IMAGE.HEX", "ZETA.hex", ""], s.dump(screen))
        self.assert_highlighted(s, screen, LIST_ROW, "ALPHA.HEX")
        s.send_keys("Down")
        screen = s.wait_for("IMAGE.HEX", row=22)
        self.assert_highlighted(s, screen, LIST_ROW + 1, "IMAGE.HEX")
        self.assertEqual(screen.buffer[LIST_ROW - 1][LIST_COLUMN - 1].bg, "black", s.dump(screen))
        s.send_keys("Enter")

        self.wait_lamp_test(s)
        self.wait_ready(s)
        s.wait_for("Buffer Contains : IMAGE.HEX", row=25)
        checksum = s.row(25).split("CheckSum : ")[1].split()[0]

        s.press_until("F8", " Type ? for Help ", row=1, col=VIEWER_HELP_COLUMN)
        screen = s.wait_for("0000   00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", row=2, col=4)
        self.assertEqual(screen.display[18][3:7], "0110", s.dump(screen))  # 18 lines a page
        s.send_keys("PgDn")
        screen = s.wait_for("0120   .. .. .. .. .. .. .. .. 53 65 63 6F 6E 64 20 70   ........Second p",
                            row=2, col=4)
        self.assertEqual(screen.display[2][3:39], "0130   61 67 65 .. .. .. .. .. .. ..", s.dump(screen))

        s.send_keys("F1")
        s.wait_for(" Enter File Name :", row=22, col=1)
        s.send_keys("COPY", literal=True)
        s.wait_for("COPY", row=22, col=EDIT_COLUMN)
        s.send_keys("Enter")
        # Saved: the copy names the buffer, and the viewer stays on its page.
        screen = s.wait_for("Buffer Contains : COPY.HEX", row=25)
        self.assertEqual(screen.display[1][3:7], "0120", s.dump(screen))
        s.wait_for("F1. Save To File", row=23, col=1)
        s.send_keys("Escape")
        self.wait_menu(s)
        screen = s.wait_for("Buffer Contains : COPY.HEX", row=25)
        self.assertIn("CheckSum : " + checksum, screen.display[24], s.dump(screen))
        self.quit(s)

        self.assertEqual(read_hex(self.path("COPY.HEX"), header_lines=HEADER_LINES), as_image(IMAGE))
        with open(self.path("COPY.HEX"), newline="") as f:
            header = [f.readline() for _ in range(HEADER_LINES)]
        self.assertTrue(all(line.endswith("\r\n") for line in header), header)
        self.assertEqual([line.strip() for line in header[:5]],
                         ["", "", "Hex file from Norvane Trimline Programmer - TRIMLEX8", "",
                          os.path.join(os.path.realpath(self.dir.name), "COPY.HEX")])
        self.assertEqual(header[5].strip(), "Checksum for QM310 is  " + checksum)
        self.assertEqual(read_hex(self.path("IMAGE.HEX")), as_image(IMAGE))  # the original stays


if __name__ == "__main__":
    unittest.main()
