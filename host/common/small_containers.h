#pragma once
// Small shared containers: a pool of spare lists and a two-level dictionary. Main thread only.
#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorlan {

// Spare lists of one element type, without a size limit. Lists are handed out as shared
// pointers so that a script and the pool can both name one list.
template <typename T>
class ListPool {
 public:
  using List = std::vector<T>;

  // The most recently recycled list, or a new empty one.
  static std::shared_ptr<List> Get() {
    auto& pool = Pool();
    if (pool.empty()) return std::make_shared<List>();
    std::shared_ptr<List> list = std::move(pool.back());
    pool.pop_back();
    return list;
  }
  // Empties the list and keeps it; nothing and a list already kept are ignored.
  static void Recycle(const std::shared_ptr<List>& list) {
    if (!list) return;
    auto& pool = Pool();
    if (std::find(pool.begin(), pool.end(), list) != pool.end()) return;
    list->clear();
    pool.push_back(list);
  }
  static std::size_t spareCount() { return Pool().size(); }
  static void Clear() { Pool().clear(); }

 private:
  static std::vector<std::shared_ptr<List>>& Pool() {
    static std::vector<std::shared_ptr<List>> m_pool;
    return m_pool;
  }
};

// A dictionary from a first key to an inner dictionary from a second key to a value.
template <typename K1, typename K2, typename V>
class MultiKeyDictionary : public std::unordered_map<K1, std::unordered_map<K2, V>> {
 public:
  using Inner = std::unordered_map<K2, V>;
  // Reading a first key creates its inner dictionary when missing (operator[] does).
  bool ContainsKey(const K1& key1, const K2& key2) const {
    auto outer = this->find(key1);
    return outer != this->end() && outer->second.count(key2) != 0;
  }
};

struct StringHelper {
  // MD5 of the text's bytes as 32 lower-case hexadecimal digits.
  static std::string GetMD5(std::string_view text);
};

}  // namespace vorlan
