// Registration of the settings model's classes.
#include "framework/object/settings/settingsregistry.h"

#include "framework/object/persist/registry.h"
#include "framework/object/settings/association.h"
#include "framework/object/settings/attribute.h"
#include "framework/object/settings/attributecomposite.h"
#include "framework/object/settings/binarydata.h"
#include "framework/object/settings/configuration.h"
#include "framework/object/settings/displaystring.h"
#include "framework/object/settings/pmdversioninfo.h"
#include "framework/object/settings/resourcemapping.h"

// Enters the persistent classes of the settings model in the class registry, one macro call for
// each, from binary data and attributes to resource mappings and their list. A new class of this
// kind needs its own line here and its header among the includes. GProvider is not entered: it is
// abstract, since GetCapabilities is pure, so no object of it could be created.
void RegisterSettingsClasses() {
  KV_REGISTER_CLASS(GBinaryData);
  KV_REGISTER_CLASS(GAttributeComposite);
  KV_REGISTER_CLASS(GConfiguration);
  KV_REGISTER_CLASS(GRangeAttribute);
  KV_REGISTER_CLASS(GValueAttribute);
  KV_REGISTER_CLASS(GEnumAttribute);
  KV_REGISTER_CLASS(MPersistentAssociation);
  KV_REGISTER_CLASS(MAssociationList);
  KV_REGISTER_CLASS(GStringAttribute);
  KV_REGISTER_CLASS(GDisplayString);
  KV_REGISTER_CLASS(GDisplayStringAttribute);
  KV_REGISTER_CLASS(GValue32Attribute);
  KV_REGISTER_CLASS(GCapabilities);
  KV_REGISTER_CLASS(GResourceMapping);
  KV_REGISTER_CLASS(GResourceMappingList);
  KV_REGISTER_CLASS(GSelectionString);
  KV_REGISTER_CLASS(GPMDVersionInfo);
}
