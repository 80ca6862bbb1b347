#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/question.h"
#include "app/terminal/commandline.h"
#include "dns/query.h"

// Appends a transcript line as the terminal shows it: as the dialog shows it, with LF for
// each CR LF, the line's own (as in the "Complete:" line, which the dialog thus follows
// with an empty line) and the one that ends it.
void appendTerminalLine(std::string& out, std::string_view line);

// Appends the block of one question's answer to `out` as the terminal prints it, every
// line ended by LF: `notes` are the lines said while it was in flight.
//   Classic: the "Query:" line, the notes, the reply's classic lines and the "Complete:"
//            line with the empty line after it, as the dialog shows them.
//   Full:    the full block (the IDNA line of the name first when it was converted, then
//            the notes) and one empty line.
//   Short:   the data of each answer record, one line each.
//   Json:    one line of JSON.
// Returns the code the question ends with as the presentation judges it: the classic lines'
// code with --classic, the full presentations' otherwise (dns/answertext.h).
int16_t appendAnswerBlock(std::string& out, Presentation presentation, const AskedQuestion& asked,
                          const QueryAnswer& answer, std::span<const std::string> notes);
