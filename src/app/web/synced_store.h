#pragma once
// The player's store in the browser: the SQLite file lives on a file system kept in the
// page's IndexedDB, and every write is handed on to IndexedDB at once, so progress survives a
// reload and a closed tab.
#include <memory>

#include "engine/backends.h"

namespace kb::web {

class SyncedStore : public StoreBackend {
 public:
  explicit SyncedStore(std::unique_ptr<StoreBackend> inner) : inner_(std::move(inner)) {}
  void setString(const std::string& key, const std::string& value) override;
  std::optional<std::string> getString(const std::string& key) override {
    return inner_->getString(key);
  }
  void setInt(const std::string& key, int32_t value) override;
  std::optional<int32_t> getInt(const std::string& key) override { return inner_->getInt(key); }
  std::vector<Entry> all() override { return inner_->all(); }
  // What the on-screen notice counts: writes that stayed out of the saved progress.
  long unsavedWrites() const override { return inner_->unsavedWrites(); }
  uint64_t version() override { return inner_->version(); }

 private:
  std::unique_ptr<StoreBackend> inner_;
};

}  // namespace kb::web
