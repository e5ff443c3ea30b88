#pragma once
// The result of a query: column names and the values row after row. Made by Create() (from the
// pool) and handed to the caller, who gives it back with Release(). Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "host/net/use_counter.h"
#include "host/storage/node_pool.h"
#include "host/storage/sqlite_basic.h"

namespace SQLiteHelper {

class QueryData {
 public:
  static NodePool<QueryData>& Pool() { return NodePool<QueryData>::Instance(); }
  static QueryData* Create();
  // Zeroes Error and Rows, empties both lists and returns the object to the pool; does nothing
  // for an object already in the pool.
  void Release();
  bool IsPooled() const { return pooled_; }

  // Value at row × names + column; throws std::out_of_range outside the result.
  const SQLiteValue& GetData(std::int32_t row, std::int32_t column) const;

  QueryData* Next = nullptr;
  NetLib::UseCounter Uses;
  // A watch on the use counter, which advances when the object goes back to its pool.
  std::weak_ptr<const std::uint64_t> UseWatch() const { return Uses.Watch(); }
  std::int32_t Error = 0;  // error class, 0 when the query succeeded
  std::int32_t Rows = 0;
  std::vector<std::string> Names;
  std::vector<SQLiteValue> Data;

 private:
  bool pooled_ = true;
};

}  // namespace SQLiteHelper
