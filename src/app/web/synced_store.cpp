#include "app/web/synced_store.h"

#include <emscripten.h>

namespace kb::web {

namespace {
// The page's flush (web/shell.js) writes the data directory to IndexedDB, one write at a time.
void flush() {
  EM_ASM({
    if (Module.kerbsideFlush) Module.kerbsideFlush();
  });
}
}  // namespace

void SyncedStore::setString(const std::string& key, const std::string& value) {
  inner_->setString(key, value);
  flush();
}

void SyncedStore::setInt(const std::string& key, int32_t value) {
  inner_->setInt(key, value);
  flush();
}

}  // namespace kb::web
