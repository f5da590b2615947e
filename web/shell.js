// Runs inside the game's module before it starts: the saved progress's file system and its
// flush to IndexedDB.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('kerbside-data');
  FS.syncfs(true, function (err) {
    // Without IndexedDB (some private windows) the store still works, for this visit only.
    if (err) console.warn('kerbside: saved progress could not be read: ' + err);
    removeRunDependency('kerbside-data');
  });
});

// One sync at a time; a write during a sync is written by the next one.
var kerbsideSyncing = false;
var kerbsideAgain = false;
Module.kerbsideSaves = 0;  // syncs completed, for the page and its tests
Module.kerbsideSaved = function () {  // every write so far is in IndexedDB
  return !kerbsideSyncing && !kerbsideAgain;
};
Module.kerbsideFlush = function () {
  if (kerbsideSyncing) {
    kerbsideAgain = true;
    return;
  }
  kerbsideSyncing = true;
  FS.syncfs(false, function (err) {
    kerbsideSyncing = false;
    if (err) console.warn('kerbside: progress could not be saved: ' + err);
    if (kerbsideAgain) {
      kerbsideAgain = false;
      Module.kerbsideFlush();
    } else {
      Module.kerbsideSaves++;
    }
  });
};
