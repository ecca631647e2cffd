// The option-item callbacks that the plug-in installs in the driver's
// record of each sheet: the document sheet's and the device sheet's.
#pragma once

#include "platform/unidrv/optitem.h"

// The callback's action (CPSUICB_ACTION_*) for the common page's event
// `callbackParam` (a CPSUICBPARAM); an item outside the call's arrays or a
// selection outside its options is ignored with action 0.
LONG DocumentItemCallback(void* callbackParam, OEMCUIPPARAM* param);
LONG DeviceItemCallback(void* callbackParam, OEMCUIPPARAM* param);
