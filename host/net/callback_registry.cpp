#include "host/net/callback_registry.h"

#include <memory>
#include <mutex>
#include <unordered_map>

namespace NetLib {

namespace {

struct Table {
  std::mutex mutex;
  std::unordered_map<CallbackRegistry::Handle, std::unique_ptr<Registered>> objects;
  CallbackRegistry::Handle next = 1;
};

Table& TheTable() {
  static Table* table = new Table();  // lives for the process: objects may be released during exit
  return *table;
}

}  // namespace

CallbackRegistry::Handle CallbackRegistry::Register(Registered* object) {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  const Handle handle = table.next++;
  table.objects.emplace(handle, std::unique_ptr<Registered>(object));
  return handle;
}

void CallbackRegistry::Release(Handle handle) {
  std::unique_ptr<Registered> released;
  {
    Table& table = TheTable();
    std::lock_guard lock(table.mutex);
    auto it = table.objects.find(handle);
    if (it == table.objects.end()) return;
    released = std::move(it->second);
    table.objects.erase(it);
  }
  // Deleted outside the lock: a destructor may release other registrations.
}

std::size_t CallbackRegistry::Count() {
  Table& table = TheTable();
  std::lock_guard lock(table.mutex);
  return table.objects.size();
}

}  // namespace NetLib
