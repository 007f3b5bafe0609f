#pragma once
// Fragmented MP4 files cut short: a crash or a power cut can leave the last fragment half
// written.
#include <string>

// Cuts the file after its last complete top-level box, a fragment counting as complete
// only with its media data, so that players read it to the end without errors. True when
// what remains starts like an MP4 (its header boxes are whole).
bool TrimToCompleteFragments(const std::string& path);
