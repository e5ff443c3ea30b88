#include "apps/vorlan-host/host_app.h"
#include "host/boot/application_manager.h"

namespace vorlan {

void RegisterComponentTypes() {
  RegisterBootComponents();
}

}  // namespace vorlan
