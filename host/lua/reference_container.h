#pragma once
// Named references to engine objects, set up in scenes: ObjectReference (one name and object)
// and ReferenceContainer (a list of them that scripts look up by name). Main thread only.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/scene_object.h"

namespace vorlan {

struct ObjectReference {
  std::string name;
  engine::Ref<engine::Object> value;

  // The values are the same object.
  bool Equals(const ObjectReference& other) const { return value.Get() == other.value.Get(); }
  // The name is empty or the value is absent.
  bool IsNone() const { return name.empty() || !value; }
};

class ReferenceContainer : public engine::Behaviour {
 public:
  // Set in the scene: the Lua component of the object injects these references itself.
  bool IsNeedSetValueToLua = false;
  std::vector<ObjectReference> m_objectReference;

  // The object named strName (a later entry of the same name wins), or null.
  engine::Object* GetObjRefByName(std::string_view strName);
  void ClearReference();
  const std::vector<ObjectReference>& ObjReference() const { return m_objectReference; }
  // Scene-editor helpers; nothing to do at run time.
  bool AddObjectReference() { return true; }
  bool ClearNone() { return true; }
  bool PrintAll() { return true; }
  std::string_view TypeName() const override { return "ReferenceContainer"; }

 protected:
  void Awake() override;

 private:
  void RebuildMap();
  std::unordered_map<std::string, engine::Ref<engine::Object>> m_ObjRefDic;
  bool m_bIsInitd = false;
};

}  // namespace vorlan
