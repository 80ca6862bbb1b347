#pragma once

// Opens /dev/null as each of standard input, output and error (descriptors 0, 1 and 2)
// that is closed, so that no file the process opens later takes one of their numbers:
// standard output would write into it, standard input read from it. The first thing a
// program does, before anything else opens a descriptor. A descriptor that cannot be
// opened stays closed.
void openClosedStandardStreams();
