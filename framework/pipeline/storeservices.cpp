// The settings-store services' defaults (storeservices.h).
#include "framework/pipeline/storeservices.h"

GSettingsStoreServices::~GSettingsStoreServices() = default;
