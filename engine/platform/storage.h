#pragma once
// Where the data folder's files last. On the desktop a flushed file is on the
// disk; in the browser the folder lives in memory and is copied to IndexedDB,
// so that settings, language files and replays survive a reload.
namespace qv {

// After a write that must last: nothing more on the desktop; in the browser,
// starts copying the data folder to IndexedDB (writes close together share
// one copy).
void flushStorage();

}  // namespace qv
