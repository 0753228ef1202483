#pragma once
// Verifying by reading the chip back: READ DEV into a scratch copy, compared with the ROM buffer.
// The programmer's own VERIFY reports only a status line, which names no operation: a VERIFY
// (or a PROGRAM before it) that the programmer never heard leaves the previous operation's
// "Completed" standing, and the step would pass. The chip's contents, read back, are proof.

#include "ops/outcome.h"

namespace trimlex {

struct OpContext;

// READ DEV into a scratch copy (decrypted with the table while encryption is in use), and every
// location the verify setting names (all of them, or the defined runs; all while encrypting, as
// the programmer's comparison does) compared with the ROM buffer; the Verifying stage shows its
// progress. The first difference fails the chip: its address and the byte read are noted. A
// read that did not bring the whole chip proves nothing: a link fault.
Outcome VerifyByReadBack(const OpContext& c);

// The verify step as the settings choose it: the read-back, or the programmer's VERIFY, which a
// gang programmer always gets (READ DEV reads one socket).
Outcome VerifyChip(const OpContext& c);

}  // namespace trimlex
