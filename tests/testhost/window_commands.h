#pragma once
// Commands that only the test host's window offers, for end-to-end tests and the IPC
// benchmark. The shipping command table has none of them.
#include "lib.h"

namespace sorumika::testhost {

// test_window (sync): what the real window shows: title, sizes and the menu bar.
// test_sleep (async, {ms}): answers null after ms milliseconds.
// test_receive (sync, {bodyBase64}): answers the number of bytes the Base64 text holds.
// test_send (sync, {size}): answers `size` bytes (0, 1, 2, … modulo 251) as Base64.
// test_echo (sync, {bodyBase64}): answers the same text.
// test_reject (sync, {value}): fails with `value` as the error value.
// test_write_file (async, {path, size}): writes `size` bytes ((i·7 + i/2048) mod 256) to `path`
//   the way a save does (replace_file: temporary file, fsync, rename) and answers {"ms"}, the
//   time of that write alone: the baseline of the IPC bytes benchmark.
ExtraCommands window_test_commands();

}  // namespace sorumika::testhost
