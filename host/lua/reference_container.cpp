/*
 * Copies the scene's list of named references into a map and answers lookups from it, giving null
 * for an empty or unknown name.
 */
#include "host/lua/reference_container.h"

namespace vorlan {

void ReferenceContainer::Awake() {
  if (!IsNeedSetValueToLua) RebuildMap();
}

void ReferenceContainer::RebuildMap() {
  // Emptied first, so names since removed from the list cannot still be found.
  m_ObjRefDic.clear();
  for (const ObjectReference& ref : m_objectReference) m_ObjRefDic[ref.name] = ref.value;
}

engine::Object* ReferenceContainer::GetObjRefByName(std::string_view strName) {
  if (!m_bIsInitd && !IsNeedSetValueToLua) RebuildMap();
  if (strName.empty()) return nullptr;
  auto it = m_ObjRefDic.find(std::string(strName));
  return it == m_ObjRefDic.end() ? nullptr : it->second.Get();
}

void ReferenceContainer::ClearReference() {
  for (ObjectReference& ref : m_objectReference) ref = ObjectReference{};
  m_objectReference.clear();
  m_ObjRefDic.clear();
}

}  // namespace vorlan
