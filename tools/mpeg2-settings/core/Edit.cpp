#include "Edit.h"

#include <string>

#include "Text.h"
#include "ToolError.h"
#include "ostrahost/Ref.h"

namespace mpeg2settings {

Quorvel::IVProperty* FindOwnProperty(PluginHost& host, uint32_t id) {
  Quorvel::IVProperty* p = nullptr;
  if (host.Vault()->FindByID(id, &p) != 0 || p == nullptr) {
    throw PluginFailure("property " + std::to_string(id) + " vanished from the plug-in's vault");
  }
  return p;
}

EditResult ApplyEdit(PluginHost& host, const Edit& edit) {
  const auto props = host.Properties();
  EditResult done;
  done.id = ResolveKey(edit.key, props, host.EnglishNames());
  const PropertySnapshot& own = *FindSnapshot(props, done.id);
  done.value = ParseValue(own, edit.value, &done.note);
  const ostrahost::Ref<Quorvel::IVProperty> property(FindOwnProperty(host, done.id));
  done.result = StoreValue(property.get(), done.value, true);
  if (done.result != 0) {
    throw PluginFailure(PropertyLabel(done.id, own.name) + ": setting " + edit.value +
                        " failed with result " + ResultText(done.result));
  }
  return done;
}

}  // namespace mpeg2settings
