// Test helper: redirects this program's calls of one DLL function, to count handles where the
// system cannot (Wine has no GetGuiResources).
#pragma once

// Replaces the entry for `function` of `dll` in this program's import address table with
// `replacement`. Calls made from this program's own code (statically linked libraries included)
// then go there. Returns the original address, or nullptr when the program does not import it.
void* replace_import(const char* dll, const char* function, void* replacement);
