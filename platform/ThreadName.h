#pragma once

// Names the calling thread for debuggers and `top -H`: "layer/role", at most 15 bytes
// (longer names are cut).
void SetCurrentThreadName(const char* name);
