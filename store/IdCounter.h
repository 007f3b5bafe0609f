#pragma once

// The id after lastId. Stored ids only grow; a file that already holds the largest int
// wraps to negative ids (still never handed out before) instead of overflowing.
inline int NextId(int lastId) { return static_cast<int>(static_cast<unsigned>(lastId) + 1u); }
