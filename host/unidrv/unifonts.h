// The host's font installer commands.
#pragma once

#include <string>

#include "host/script/scriptwords.h"

class KvUniSheet;

// "fontinst STEP...": the driver runs the plug-in's font installer on the
// open sheet; each step is one action of the user inside the dialog
// (folder:PATH typed and Enter, browse, add:NAME, remove:NAME with "*" for
// every entry, ok, cancel), shown with the message boxes it brought and
// the two lists after it. False for an unknown step or a name not listed.
bool RunFontInstaller(KvUniSheet* sheet, const Words& w);
// "browse FOLDER": the next folder dialog answers FOLDER.
void QueueBrowseAnswer(const std::string& folder);
