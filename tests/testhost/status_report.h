#pragma once
// --report-status: for the start-up benchmark, the test host prints one line on standard output
// when the page's status line first gets its text, so the time to a booted page can be taken
// without WebDriver in the way:
//   status-written {"at":EPOCH_MS,"loaded":EPOCH_MS,"late":false,"text":"API: …"}
// "at" is the page's own clock (performance.timeOrigin + performance.now()) at that moment,
// "loaded" the same clock at the page's DOMContentLoaded, "text" the status line written;
// "late" is true when the text was already there when the watch began (the time then says
// nothing). The shipping program has no such switch.

namespace sorumika::testhost {

// Call before the window starts; the watch is added as soon as the event loop runs.
void report_status_written();

}  // namespace sorumika::testhost
