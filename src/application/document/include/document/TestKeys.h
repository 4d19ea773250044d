#pragma once
// Keys and commands that store test vehicles (CID 1) in the vehicle database work only where the
// installation enables them (setting kTestKeysEntry nonzero); a production line leaves it unset.

namespace document {

inline constexpr const char* kTestKeysEntry = "TestKeysEnabled";

bool TestKeysEnabled();

// TestKeysEnabled; when not, tells the operator why the key did nothing.
bool TestKeyAllowed();
// The same for a test command.
bool TestCommandAllowed();

} // namespace document
