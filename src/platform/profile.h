#pragma once

// The release profile of the running program. Each program's main sets it once;
// tests switch it freely. A thread that serves a controller of its own profile
// (the MQTT service) overrides it for itself with a UseProfile.
enum class Profile { V1_22, V1_15 };

Profile currentProfile();
void setProfile(Profile profile);
inline bool isProfile115() { return currentProfile() == Profile::V1_15; }

// The profile of the calling thread for the lifetime of the object.
class UseProfile {
public:
    explicit UseProfile(Profile profile);
    ~UseProfile();
    UseProfile(const UseProfile &) = delete;
    UseProfile &operator=(const UseProfile &) = delete;

private:
    const Profile *previous_;
    Profile profile_;
};
