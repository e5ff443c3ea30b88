/*
 * Keeps a flat list of named handlers and runs those that match a component. Add stores a
 * type-erased entry; Dispatch tests the name, then the cast, then calls through the stored
 * pointer.
 */
#include "engine/core/message.h"

#include <fmt/format.h>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace engine {
namespace {

struct Handler {
  std::string name;
  void* (*caster)(Component&);
  Messages::Invoke invoke;
  std::shared_ptr<const void> method;
};

std::vector<Handler>& Handlers() {
  static std::vector<Handler> handlers;
  return handlers;
}

}  // namespace

void Messages::Add(std::string_view name, void* (*caster)(Component&), Invoke invoke,
                   std::shared_ptr<const void> method) {
  Handlers().push_back(Handler{std::string(name), caster, invoke, std::move(method)});
}

bool Messages::Dispatch(Component& component, std::string_view name, const MessageArg& arg) {
  bool handled = false;
  const std::vector<Handler>& handlers = Handlers();
  // Uses an index, not iterators, because a handler may register another and make the vector
  // reallocate; the new one is then tried in this same pass.
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    const Handler& h = handlers[i];
    if (h.name != name || !h.caster(component)) continue;
    // Only logs if the argument type does not fit, and that still counts as handled.
    h.invoke(component, arg, h.method.get());
    handled = true;
  }
  return handled;
}

void Messages::Mismatch(Component& c, const char* wanted) {
  Log::Error(fmt::format("[Engine] a message handler of {} wants {} argument", c.TypeName(), wanted));
}

}  // namespace engine
