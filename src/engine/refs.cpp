// What references need of the engine: the handle lookup, the record of the field each one
// fills (kept here, so a reference is an id and two small numbers), the errors of a use that
// finds nothing, and the lookup that traces for tests.
#include <vector>

#include "engine/engine_access.h"

namespace kb {

namespace {

// Field records by number; 0 is never handed out. Freed numbers are reused, so the table stays
// as large as the most reference fields alive at once.
struct FieldTable {
  std::vector<EngineAccess::Field> records{1};
  std::vector<uint32_t> free;
};
FieldTable& fields() {
  static auto* t = new FieldTable;  // never destroyed: references may outlive static teardown
  return *t;
}

EngineAccess::RefHook g_hook = nullptr;

GameObject* resolveTraced(ObjectId id, uint32_t field, RefAccess a) {
  GameObject* o = resolveRef(id, field, a);
  if (field && g_hook) {
    const EngineAccess::Field& f = fields().records[field];
    g_hook(f.owner, f.name, f.index, a == RefAccess::Use && !o ? RefAccess::UseEmpty : a);
  }
  return o;
}

}  // namespace

RefCore::Resolver RefCore::resolver_ = &resolveRef;

void RefCore::point(const GameObject* o) {
  id_ = o ? o->id() : ObjectId{};
  place_ = 0;
  if (field_) written();
}

void RefCore::point(const Component* c) {
  id_ = {};
  place_ = 0;
  if (c) {
    const auto& all = c->gameObject().components();
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].get() == c) {
        id_ = c->gameObject().id();
        place_ = static_cast<uint32_t>(i);
        break;
      }
  }
  if (field_) written();
}

void RefCore::nameField(const char* name, const Component* owner, long index) {
  FieldTable& t = fields();
  if (!field_) {
    if (!t.free.empty()) {
      field_ = t.free.back();
      t.free.pop_back();
    } else {
      field_ = static_cast<uint32_t>(t.records.size());
      t.records.emplace_back();
    }
    t.records[field_] = {};
  }
  EngineAccess::Field& f = t.records[field_];
  f.name = name;
  if (owner) f.owner = owner;
  f.index = index;
}

const char* RefCore::name() const {
  return EngineAccess::fieldOf(*this).name;
}

void RefCore::forget() {
  FieldTable& t = fields();
  t.records[field_] = {};
  t.free.push_back(field_);
  field_ = 0;
}

void RefCore::written() const {
  if (g_hook) {
    const EngineAccess::Field& f = fields().records[field_];
    g_hook(f.owner, f.name, f.index, RefAccess::Write);
  }
}

void RefCore::throwUsedEmpty() const {
  EngineAccess::Field f = EngineAccess::fieldOf(*this);
  throwEmpty(f.name, f.owner, f.index);
}

void throwMissingEntry(const char* list, const Component* owner, long index) {
  if (g_hook) g_hook(owner, list, index, RefAccess::UseEmpty);
  throwEmpty(list, owner, index);
}

EngineAccess::Field EngineAccess::fieldOf(uint32_t field) {
  return field ? fields().records[field] : Field{};
}

EngineAccess::Field EngineAccess::fieldOf(const RefCore& r) {
  return fieldOf(r.field_);
}

void EngineAccess::setRefHook(RefHook hook) {
  g_hook = hook;
  RefCore::resolver_ = hook ? &resolveTraced : &resolveRef;
}

EngineAccess::RefHook EngineAccess::refHook() {
  return g_hook;
}

}  // namespace kb
