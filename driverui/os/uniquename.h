// Unique file names from a template ('&' stands for a random letter or
// digit), shared by both OS factories.
#pragma once

#include <string>

#include "platform/rw/wstring.h"

class GOSFactory;

// Claims a candidate path by creating it exclusively: 1 created, 0 taken
// (another candidate may do), -1 the folder cannot hold it.
using GNameClaim = int (*)(const std::u16string& path);

// A name in the folder that no file has (create 0) or a new empty file
// made under it (create 1); empty when none was found.
RWWString MakeUniqueName(GOSFactory& factory, const RWWString& folder, const RWWString& name,
                         int create, GNameClaim claim);
