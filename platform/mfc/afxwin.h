// The application framework as the information-page tool uses it.
#pragma once

#include "platform/mfc/collect.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/dialog.h"
#include "platform/mfc/gdiwrap.h"
#include "platform/mfc/winapp.h"
