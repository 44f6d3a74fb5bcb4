#pragma once

// The release profile of the running program. Each program's main sets it once;
// tests switch it freely.
enum class Profile { V1_22, V1_15 };

Profile currentProfile();
void setProfile(Profile profile);
inline bool isProfile115() { return currentProfile() == Profile::V1_15; }
