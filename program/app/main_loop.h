// The main loop and its keyboard commands.
#pragma once

#include <string>

// Bytes "a" to "z" to "A" to "Z"; every other byte as it is.
std::string upperCaseKey(const std::string& key);

// The key table: the first entry equal to `key` is carried out.
void dispatchKey(const std::string& key);

// A key that reads as a number above 0 strikes that instrument at once.
void liveHit(const std::string& key);

// One pass: check point, key, live hit, step clock.
void mainLoopPass();

// Passes until Esc; returns after the pass in which it was read.
void mainLoop();
