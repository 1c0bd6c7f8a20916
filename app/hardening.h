#pragma once

// The client holds both database passwords and the agent's in memory: a crash must not
// leave them in a core file in the base folder, nor may another process of the same user
// read them through the debugger interface. Called first thing in main. True when both
// took effect.
bool disableCoreDumps();
