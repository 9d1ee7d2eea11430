// The board window's and the programs' calls into the run engine, kept in a unit without Qt headers (the
// engine's header uses names Qt reserves as macros).
#pragma once

namespace quillory {

class TObj;

// Starts running `document` when the run engine exists.
void StartDocumentRun(TObj& document);
// Ends the run of `document`, if it runs: a stop request and the tick that carries it out, or the stop
// itself when the busy guards hold that tick back.
void StopDocumentRun(TObj& document);
// Stops the run for a document switch: the timer goes off and the board does not end. The stop holds
// message pumping back; the caller releases it after the next run has started.
void StopRunKeepingBoard();
// One tick of the run engine while its timer is enabled.
void RunTimerTick();

// --- Board window: display list ---
// The run engine's pointer record lets go of its part when that lies in `part`'s subtree.
void ForgetRunPointerPart(const TObj& part);

}  // namespace quillory
