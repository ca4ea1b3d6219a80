// Creation of the property tree: four groups and thirty-seven properties, in order.
#pragma once

#include <cstdint>
#include <vector>

#include "host/PropertyVault.h"
#include "host/Services.h"
#include "settings/Contexts.h"

namespace mpeg2codec {

struct CatalogueTarget {
  Quorvel::CVPropertyVault* vault;
  Quorvel::IVServicesManager* servicesManager;
  Quorvel::IVStringService* stringService;
  Quorvel::IVPropertyChangeRegistry* changeRegistry;  // may be null: nothing registered
  MPEG2CallbackContext* callbackContext;              // user data of every registration
  const MPEG2VideoSettings* settings;                 // frame size for the aspect labels
  bool standaloneHost;
  std::vector<uint32_t>* callbackCookies;  // one cookie appended per property
};

// Creates every entry in catalogue order, adds it to the vault and registers the
// change callback for each property (not the groups). May throw std::bad_alloc;
// whatever was created before stays in the vault.
void BuildCatalogue(const CatalogueTarget& target);

}  // namespace mpeg2codec
