#pragma once
// Process start and process end of the program's module properties.

// Every module property back to its start value (the process start does
// this; so can a test).
void ResetModuleProperties();

// Releases the module properties at process end, in their fixed order.
// Nothing is saved here.
void ReleaseModuleProperties();
