/*
 * Takes query results from the pool, empties them on their way back and reads single cells from
 * the flat value list.
 */
#include "host/storage/query_data.h"

#include <stdexcept>

namespace SQLiteHelper {

QueryData* QueryData::Create() {
  QueryData* data = Pool().Take();
  data->pooled_ = false;
  return data;
}

void QueryData::Release() {
  if (pooled_) return;
  pooled_ = true;
  Error = 0;
  Rows = 0;
  Names.clear();
  Data.clear();
  // Must come before Give(), which links the object into the free list through Next.
  Next = nullptr;
  Uses.End();
  Pool().Give(this);
}

const SQLiteValue& QueryData::GetData(std::int32_t row, std::int32_t column) const {
  const auto columns = static_cast<std::int64_t>(Names.size());
  if (row < 0 || column < 0 || column >= columns || row >= Rows) throw std::out_of_range("QueryData::GetData");
  // The product is 64-bit, so it cannot overflow. With 3 columns, row 2, column 1 reads index 7.
  return Data.at(static_cast<std::size_t>(row * columns + column));
}

}  // namespace SQLiteHelper
