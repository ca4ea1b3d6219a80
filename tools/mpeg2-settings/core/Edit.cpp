#include "Edit.h"

#include <string>

#include "Limits.h"
#include "Model.h"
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

std::vector<Edit> OrderedEdits(PluginHost& host, std::vector<Edit> edits, bool inOrder) {
  if (inOrder || edits.size() < 2) return edits;
  const auto props = host.Properties();
  std::vector<uint32_t> ids;
  for (const auto& e : edits) ids.push_back(ResolveKey(e.key, props, host.EnglishNames()));
  std::vector<Edit> ordered;
  for (size_t i : EditOrder(ids)) ordered.push_back(std::move(edits[i]));
  return ordered;
}

EditResult ApplyEdit(PluginHost& host, const Edit& edit) {
  const auto props = host.Properties();
  EditResult done;
  done.recordBefore = host.Settings().record;
  done.id = ResolveKey(edit.key, props, host.EnglishNames());
  const PropertySnapshot& own = *FindSnapshot(props, done.id);
  const MPEG2VideoSettings record = host.Settings().record;
  done.value = ParseValue(own, edit.value, &done.note,
                          [&](const PropertySnapshot& p, std::optional<double> v) {
                            return WhyRefused(p, v, props, record);
                          });
  const ostrahost::Ref<Quorvel::IVProperty> property(FindOwnProperty(host, done.id));
  done.propertiesBefore = props;
  done.result = StoreValue(property.get(), done.value, true);
  if (done.result != 0) {
    throw PluginFailure(PropertyLabel(done.id, own.name) + ": setting " + edit.value +
                        " failed with result " + ResultText(done.result));
  }
  return done;
}

}  // namespace mpeg2settings
