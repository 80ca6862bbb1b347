#pragma once

// The process's peak resident set so far (VmHWM of /proc/self/status), in KiB; -1 when
// it cannot be read.
long peakResidentKiB();
